#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class UnitTransport;
class TForm1;

// What the command line asks of the window program. Read before the
// application object exists, so that --help, --version and a bad option
// need no display.
struct ProgrammerCommandLine {
    enum Action { Run, ShowHelp, ShowVersion, BadUsage };
    Action action = Run;
    bool demo = false;
    QString error; // BadUsage: what was wrong, one line
};

// `arguments` holds the program name first, as argv does. Qt's own options
// (-platform, -style, -geometry, ...) are let through for QApplication.
ProgrammerCommandLine parseProgrammerCommandLine(const QStringList &arguments);
QString programmerHelpText();
QString programmerVersionText();

// Creates the main window and runs the message loop; returns the exit code.
// A window that can't be created (port 50000 held) shows its error and
// returns 1 without running the loop.
// `prepare` (tests) may adjust the window before it is shown.
int runVeltraProgrammer(std::unique_ptr<UnitTransport> transport, const QStringList &restartArguments = {},
                        const std::function<void(TForm1 &)> &prepare = {});

// Application-wide set-up: title, fonts standing in for the Windows ones.
void prepareApplication();
