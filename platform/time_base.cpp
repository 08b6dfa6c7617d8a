/*
 * Holds the timer factor in one global; a non-positive factor falls back to 1, and scaled rounds.
 */
#include "time_base.h"
#include <algorithm>
#include <cmath>

namespace {
double g_factor = 1.0;
}

double TimeBase::factor() { return g_factor; }
void TimeBase::setFactor(double f) { g_factor = f > 0 ? f : 1.0; }
int TimeBase::scaled(int milliseconds)
{
    return std::max(1, int(std::lround(milliseconds * g_factor)));
}
