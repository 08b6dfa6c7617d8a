// veltra: the command line of Veltra Programmer, on the same core as the
// window: find units, read them, program them one by one or from a plan,
// decode captures, and tell why no unit shows.
#include "cli_command.h"
#include "cli_docs.h"
#include "core_dumps.h"
#include "time_base.h"

#include <QCoreApplication>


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
        Cli::printOverview(Cli::err());
        return Cli::Usage;
    }
    const QString first = args.first();
    if (first == QLatin1String("--help") || first == QLatin1String("-h")) {
        Cli::printOverview(Cli::out());
        return Cli::Success;
    }
    // The build writes the manual page and the shell completions with this,
    // from the same tables as --help.
    if (first == QLatin1String("--docs"))
        return CliDocs::print(args.value(1), args.value(2));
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
