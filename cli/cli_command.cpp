/*
 * Keeps the table of veltra commands and the helpers each command uses to parse its line and
 * report errors. Each command's static Registration appends it to a list built on first use.
 * commands() returns that list sorted by name, and findCommand() searches it. parseArguments()
 * adds --help, then either parses the line or, while describe() has set g_describing, copies the
 * parser's tables into a CommandDoc and returns Success before anything is parsed. Errors go
 * through fail() to the shared stderr stream as "veltra <command>: message".
 */
#include "cli_command.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstdio>

namespace Cli {

namespace {

// A function-local static is constructed on first use, so Registrations running in other files'
// static initialisers find the list ready whatever order those files initialise in.
QList<Command> &registry()
{
    static QList<Command> list;
    return list;
}

bool g_demo = false;
// Set while describe() runs a command: its parser is read, not used.
CommandDoc *g_describing = nullptr;

} // namespace

Registration::Registration(Command command)
{
    registry().append(std::move(command));
}

QList<Command> commands()
{
    // Sorts a copy, so the registry itself keeps the order in which commands registered.
    QList<Command> sorted = registry();
    std::sort(sorted.begin(), sorted.end(), [](const Command &a, const Command &b) { return a.name < b.name; });
    return sorted;
}

const Command *findCommand(const QString &name)
{
    for (const Command &c : registry())
        if (c.name == name)
            return &c;
    return nullptr;
}

bool demoMode()
{
    return g_demo;
}

void setDemoMode(bool on)
{
    g_demo = on;
}

QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

QTextStream &err()
{
    static QTextStream stream(stderr);
    return stream;
}

std::optional<int> parseArguments(Parser &parser, const QString &command, const QString &description,
                                  const QStringList &args)
{
    parser.setApplicationDescription(description);
    // In this mode a word such as -help is read as --help rather than as the single letters -h -e
    // -l -p.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Shows this help."));
    parser.addOption(help);
    if (g_describing) {
        *g_describing = {description, parser.optionTable(), parser.argumentTable()};
        return Success;
    }
    QStringList line = args;
    // QCommandLineParser takes the first entry as the program's name, so that place is given to
    // the command's name.
    line.prepend(QStringLiteral("veltra ") + command);
    if (!parser.parse(line)) {
        err() << "veltra " << command << ": " << parser.errorText() << "\n"
              << "Run 'veltra " << command << " --help' for its options.\n";
        err().flush();
        return Usage;
    }
    if (parser.isSet(help)) {
        // Qt names the program by the path it was started with: name the command.
        QString text = parser.helpText();
        const qsizetype firstLineEnd = text.indexOf(QLatin1Char('\n'));
        const QString positional = text.left(firstLineEnd).section(QStringLiteral("[options]"), 1);
        text.replace(0, firstLineEnd, QStringLiteral("Usage: veltra %1 [options]%2").arg(command, positional));
        out() << text;
        out().flush();
        return Success;
    }
    return std::nullopt;
}

std::optional<double> secondsValue(const QCommandLineParser &parser, const QCommandLineOption &option,
                                   const QString &command, double max)
{
    bool ok = false;
    const double seconds = parser.value(option).toDouble(&ok);
    if (ok && seconds >= 0 && seconds <= max)
        return seconds;
    // The message names the option by the last of its names.
    fail(command, QStringLiteral("--%1 takes a number of seconds from 0 to %2.").arg(option.names().constLast()).arg(max),
         Usage);
    return std::nullopt;
}

CommandDoc describe(const Command &command)
{
    CommandDoc doc;
    // The command runs with no arguments; parseArguments() sees g_describing, fills doc and
    // returns Success. The pointer is cleared afterwards so later real runs parse normally.
    g_describing = &doc;
    command.run({});
    g_describing = nullptr;
    return doc;
}

int fail(const QString &command, const QString &message, int code)
{
    err() << "veltra " << command << ": " << message << "\n";
    err().flush();
    return code;
}

} // namespace Cli
