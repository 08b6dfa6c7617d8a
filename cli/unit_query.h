#pragma once
// What the commands that ask one unit something share: the UNIT argument
// with --json and --wait, finding the unit on the network, and asking.
#include "cli_parser.h"
#include "unit_message.h"
#include "unit_session.h"

#include <QCommandLineParser>
#include <QJsonObject>
#include <optional>

namespace UnitQuery {

struct Options {
    explicit Options(QString name) : command(std::move(name)) {}
    QString command;
    QByteArray unitId;
    bool json = false;
    int waitMs = 5000;
    PortUse portUse = PortUse::Shared; // Own for a programming run
};

// Adds UNIT, --json and --wait to the parser and reads them; an exit code
// when the command should end there.
std::optional<int> parse(Cli::Parser &parser, Options &options, const QString &description,
                         const QStringList &args);

// Hears until the unit's heartbeat arrives (its interface is then known and
// commands leave through it), at most the --wait time. False when it
// stays silent; commands then go out on every interface.
bool findUnit(UnitSession &session, const Options &options);

// A reply of that kind naming the unit.
UnitSession::Test replyOf(UnitMessage::ReplyKind kind, const QByteArray &unitId);

// Sends the command and returns the first reply of that kind naming the
// unit, waiting at most ms after the send's pause.
std::optional<QByteArray> ask(UnitSession &session, const Options &options, const QByteArray &commandText,
                              UnitMessage::ReplyKind kind, int ms = 3000);

// Prints the "not heard" error and returns its exit code.
int notHeard(const Options &options, const QString &what);

// Runs the body with an open session; turns link errors into exit code 1.
int withSession(const Options &options, const std::function<int(UnitSession &)> &body);

} // namespace UnitQuery
