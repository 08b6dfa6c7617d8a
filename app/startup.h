#pragma once
#include <QStringList>
#include <functional>
#include <memory>

class UnitTransport;
class TForm1;

// Creates the main window and runs the message loop; returns the exit code.
// A window that can't be created (port 50000 held) shows its error and
// returns 1 without running the loop.
// `prepare` (tests) may adjust the window before it is shown.
int runVeltraProgrammer(std::unique_ptr<UnitTransport> transport, const QStringList &restartArguments = {},
                        const std::function<void(TForm1 &)> &prepare = {});

// Application-wide set-up: title, fonts standing in for the Windows ones.
void prepareApplication();
