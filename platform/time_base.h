#pragma once
// One factor that scales every timer interval of the program. It is 1 in
// normal use; tests set it lower to run timed behaviour fast.
namespace TimeBase {
double factor();
void setFactor(double f);
// An interval in milliseconds after scaling, never below 1.
int scaled(int milliseconds);
}
