#pragma once
// One command of the veltra program: its name, a one-line summary for the
// overview, and the function that runs it. Each command lives in its own
// cmd_<name>.cpp and registers itself there with a static Registration.
#include "cli_parser.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <functional>
#include <optional>

namespace Cli {

// Exit codes shared by every command.
enum Exit {
    Success = 0,   // done, and the unit confirmed what was asked
    Failed = 1,    // the unit answered but the result is wrong, or a send failed
    Usage = 2,     // bad usage, or a bad plan or file
    NotHeard = 3,  // the unit was not heard, or did not confirm
};

struct Command {
    QString name;
    QString summary;
    // Everything after the command's name; returns the exit code.
    std::function<int(const QStringList &args)> run;
};

struct Registration {
    explicit Registration(Command command);
};

// In the order of the overview (alphabetical).
QList<Command> commands();
const Command *findCommand(const QString &name);

// --demo anywhere on the line: simulated units inside the process, nothing
// is sent on any network.
bool demoMode();
void setDemoMode(bool on);

QTextStream &out();
QTextStream &err();

// Parses a command's arguments. --help prints the command's help; a bad
// option prints why. Returns an exit code when the command should end
// there (Success after --help, Usage after an error), nothing otherwise.
std::optional<int> parseArguments(Parser &parser, const QString &command, const QString &description,
                                  const QStringList &args);

// A number of seconds from 0 to max given with the option; nothing, after
// saying why, when it is anything else.
std::optional<double> secondsValue(const QCommandLineParser &parser, const QCommandLineOption &option,
                                   const QString &command, double max);

// What a command takes, as its --help tells it.
struct CommandDoc {
    QString description;
    QList<OptionEntry> options;    // --help among them
    QList<ArgumentEntry> arguments;
};
// Runs the command only as far as its parser is set up (nothing is read,
// opened or sent) and returns that parser's tables.
CommandDoc describe(const Command &command);

// The options veltra takes before (or beside) any command.
QList<OptionEntry> globalOptions();

// The overview of every command; to stderr after a usage error.
void printOverview(QTextStream &stream);

// "veltra <command>: <message>" on stderr; returns code.
int fail(const QString &command, const QString &message, int code);

} // namespace Cli
