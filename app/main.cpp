// Veltra Programmer: finds Veltra units on the local segment and programs them.
#include "core_dumps.h"
#include "startup.h"
#include "demo_transport.h"
#include "sim_defaults.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char *argv[])
{
    keepSecretsOutOfCoreDumps();
    // Read before QApplication exists: --help, --version and a bad option
    // print and end without needing a display.
    QStringList words;
    for (int i = 0; i < argc; ++i)
        words << QString::fromLocal8Bit(argv[i]);
    const ProgrammerCommandLine line = parseProgrammerCommandLine(words);
    switch (line.action) {
    case ProgrammerCommandLine::ShowHelp:
        std::fputs(programmerHelpText().toLocal8Bit().constData(), stdout);
        return 0;
    case ProgrammerCommandLine::ShowVersion:
        std::fputs(programmerVersionText().toLocal8Bit().constData(), stdout);
        return 0;
    case ProgrammerCommandLine::BadUsage:
        std::fprintf(stderr, "veltra-programmer: %s\nTry 'veltra-programmer --help' for more information.\n",
                     line.error.toLocal8Bit().constData());
        return 2;
    case ProgrammerCommandLine::Run:
        break;
    }

    QApplication app(argc, argv); // takes Qt's own options
    prepareApplication();
    // --demo runs simulated units inside the program; nothing goes on any network.
    if (line.demo) {
        auto demo = std::make_unique<DemoTransport>();
        SimDefaults::liven(demo->host());
        return runVeltraProgrammer(std::move(demo), {QStringLiteral("--demo")});
    }
    return runVeltraProgrammer(nullptr);
}
