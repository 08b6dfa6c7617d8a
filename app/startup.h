#pragma once
#include <QStringList>
#include <memory>

class UnitTransport;

// Creates the main window and runs the message loop; returns the exit code.
// A window that can't be created (port 50000 held) shows its error and
// returns 1 without running the loop.
int runVeltraProgrammer(std::unique_ptr<UnitTransport> transport, const QStringList &restartArguments = {});

// Application-wide set-up: title, fonts standing in for the Windows ones.
void prepareApplication();
