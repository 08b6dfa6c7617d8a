// veltra: the command line of Veltra Programmer, on the same core as the
// window: find units, read them, program them one by one or from a plan,
// decode captures, and tell why no unit shows.
#include "cli_command.h"
#include "core_dumps.h"
#include "time_base.h"

#include <QCoreApplication>

namespace {

void printOverview()
{
    QTextStream &out = Cli::out();
    out << "Usage: veltra [--demo] COMMAND [OPTIONS]\n"
           "\n"
           "Finds and programs Veltra units (Wi-Fi client bridges) on the local network,\n"
           "on the same core as the Veltra Programmer window.\n"
           "\n"
           "Commands:\n";
    for (const Cli::Command &c : Cli::commands())
        out << "  " << c.name.leftJustified(10) << c.summary << "\n";
    out << "\n"
           "Options:\n"
           "  --demo     work with simulated units inside the program (nothing is sent on any network)\n"
           "  --help     show this overview; 'veltra COMMAND --help' explains a command\n"
           "  --version  show the version\n"
           "\n"
           "Exit codes: 0 success (settings read back and matching, or on firmware before 2.5.0,\n"
           "which can't report them, the unit came back unchecked); 1 the unit answered but the\n"
           "result is wrong, a send failed, or the record or report could not be written; 2 bad\n"
           "usage or a bad plan or file; 3 the unit was not heard or did not confirm; 130/143\n"
           "stopped by Ctrl+C/SIGTERM (a unit it was programming may be partly programmed).\n";
    out.flush();
}

} // namespace

int main(int argc, char *argv[])
{
    keepSecretsOutOfCoreDumps();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("veltra"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELTRA_VERSION));

    // Tests run the program's timing faster; never set in normal use.
    if (const double factor = qEnvironmentVariable("VELTRA_TIME_FACTOR").toDouble(); factor > 0)
        TimeBase::setFactor(factor);

    QStringList args = QCoreApplication::arguments().mid(1);
    Cli::setDemoMode(args.removeAll(QStringLiteral("--demo")) > 0);

    if (args.isEmpty()) {
        printOverview();
        return Cli::Usage;
    }
    const QString first = args.first();
    if (first == QLatin1String("--help") || first == QLatin1String("-h") || first == QLatin1String("help")) {
        printOverview();
        return Cli::Success;
    }
    if (first == QLatin1String("--version")) {
        Cli::out() << "veltra " << QCoreApplication::applicationVersion() << "\n";
        Cli::out().flush();
        return Cli::Success;
    }
    const Cli::Command *command = Cli::findCommand(first);
    if (!command) {
        Cli::err() << "veltra: unknown command '" << first << "'. Run 'veltra --help' for the list.\n";
        Cli::err().flush();
        return Cli::Usage;
    }
    return command->run(args.mid(1));
}
