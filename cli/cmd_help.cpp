// veltra help [COMMAND]: the overview, or a command's own --help.
#include "cli_command.h"

namespace {

// With no COMMAND this prints the overview; with exactly one it hands that command a lone
// "--help"; with two or more it is a usage error.
int runHelp(const QStringList &args)
{
    const QString name = QStringLiteral("help");
    Cli::Parser parser;
    parser.addPositionalArgument(QStringLiteral("COMMAND"), QStringLiteral("The command to explain."),
                                 QStringLiteral("[COMMAND]"), Cli::Completion::command());
    // When parseArguments yields a value, the run ends with that exit code; an empty result means
    // the arguments are fine and help goes on.
    if (auto done = Cli::parseArguments(
            parser, name, QStringLiteral("Explains veltra, or one command as 'veltra COMMAND --help' does."), args))
        return *done;
    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty()) {
        Cli::printOverview(Cli::out());
        return Cli::Success;
    }
    // "veltra help list read" lands here and ends with the usage exit code rather than explaining
    // only the first name.
    if (positional.size() > 1)
        return Cli::fail(name, QStringLiteral("name one command."), Cli::Usage);
    const Cli::Command *command = Cli::findCommand(positional.first());
    if (!command)
        return Cli::fail(name,
                         QStringLiteral("unknown command '%1'. Run 'veltra --help' for the list.").arg(positional.first()),
                         Cli::Usage);
    // The named command parses a single "--help" argument itself, so the text is whatever that
    // command's own parser prints, and its exit code is returned unchanged.
    return command->run({QStringLiteral("--help")});
}

// A namespace-scope object, built during static initialization before main runs, holding the
// command name, the summary that printOverview lists beside it, and the run function.
const Cli::Registration reg({QStringLiteral("help"), QStringLiteral("explain veltra, or one command"), runHelp});

} // namespace

namespace Cli {

// Each entry pairs an option with an empty second member; printOverview reads only the option's
// last name and its description.
QList<OptionEntry> globalOptions()
{
    return {
        {QCommandLineOption(QStringLiteral("demo"),
                            QStringLiteral("Work with simulated units inside the program (nothing is sent on any "
                                           "network).")),
         {}},
        {QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")},
                            QStringLiteral("Show this overview; 'veltra help COMMAND' explains a command.")),
         {}},
        {QCommandLineOption(QStringLiteral("version"), QStringLiteral("Show the version.")), {}},
    };
}

void printOverview(QTextStream &out)
{
    out << "Usage: veltra [--demo] COMMAND [OPTIONS]\n"
           "\n"
           "Finds and programs Veltra units (Wi-Fi client bridges) on the local network,\n"
           "on the same core as the Veltra Programmer window.\n"
           "\n"
           "Commands:\n";
    // leftJustified(10) pads a short name to ten characters but does not cut a longer one, which
    // then pushes its summary to the right.
    for (const Command &c : commands())
        out << "  " << c.name.leftJustified(10) << c.summary << "\n";
    out << "\n"
           "Options:\n";
    // constLast() picks the long name, so the help option, named {"h", "help"}, prints as
    // "--help"; the padded name is followed by one more space.
    for (const OptionEntry &o : globalOptions())
        out << "  " << (QStringLiteral("--") + o.option.names().constLast()).leftJustified(10) << " "
            << o.option.description() << "\n";
    out << "\n"
           "Exit codes: 0 success (settings read back and matching, or on firmware before 2.5.0,\n"
           "which can't report them, the unit came back unchecked); 1 the unit answered but the\n"
           "result is wrong, a send failed, or the record or report could not be written; 2 bad\n"
           "usage or a bad plan or file; 3 the unit was not heard or did not confirm; 130/143\n"
           "stopped by Ctrl+C/SIGTERM (a unit it was programming may be partly programmed).\n";
    // Flushing writes the buffered overview out now, so it is complete before the caller returns
    // an exit code.
    out.flush();
}

} // namespace Cli
