/*
 * Shared steps for the commands that ask one unit something. parse fills Options (unitId, json,
 * waitMs) and must run first, since findUnit, ask and notHeard read them. withSession opens a
 * UnitSession for one body call and turns a VeltraError into exit code Failed. findUnit waits for
 * the unit's heartbeat so commands leave through its interface. ask sends a command and waits for
 * a reply of one kind from that unit.
 */
#include "unit_query.h"

#include "cli_command.h"
#include "cli_output.h"
#include "program_validation.h"
#include "reply_parsing.h"
#include "time_base.h"
#include "veltra_error.h"
#include "wait_note.h"

namespace UnitQuery {

std::optional<int> parse(Cli::Parser &parser, Options &options, const QString &description,
                         const QStringList &args)
{
    const QCommandLineOption json(QStringLiteral("json"), QStringLiteral("Print one JSON object."));
    const QCommandLineOption wait(QStringLiteral("wait"),
                                  QStringLiteral("Wait this long for the unit's heartbeat (default 5)."),
                                  QStringLiteral("S"), QStringLiteral("5"));
    parser.addOptions({json, wait});
    parser.addPositionalArgument(QStringLiteral("UNIT"),
                                 QStringLiteral("The unit id: 12 hexadecimal digits, with or without ':' between pairs."));
    // A value from parseArguments means the command ends here with that exit code, passed straight
    // on.
    if (auto done = Cli::parseArguments(parser, options.command, description, args))
        return done;
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 1)
        return Cli::fail(options.command, QStringLiteral("name exactly one unit id."), Cli::Usage);
    const auto id = ParseUnitId(positional.first());
    if (!id)
        return Cli::fail(options.command,
                         QStringLiteral("'%1' is not a unit id (12 hexadecimal digits, e.g. 00:11:AA:BB:CC:DD).")
                             .arg(positional.first()),
                         Cli::Usage);
    const std::optional<double> seconds = Cli::secondsValue(parser, wait, options.command, 3600);
    if (!seconds)
        return Cli::Usage;
    options.unitId = *id;
    options.json = parser.isSet(json);
    // Seconds become whole milliseconds, truncated toward zero: --wait 2.5 gives 2500, and 0.0004
    // gives 0.
    options.waitMs = int(*seconds * 1000);
    return std::nullopt;
}

bool findUnit(UnitSession &session, const Options &options)
{
    // A unit already in the directory from an earlier heartbeat needs no wait. Other units'
    // heartbeats go into the directory through the session itself, not through this Catch.
    if (session.directory().find(options.unitId))
        return true;
    // The Catch is registered before waiting, so a heartbeat arriving at any point in the wait is
    // kept; its default limit keeps only the first.
    const UnitSession::Catch heartbeat(session, [&](const QByteArray &d) {
        return UnitMessage::classify(d) == UnitMessage::Heartbeat
            && ReplyParsing::unitIdFromHeartbeat(d) == options.unitId;
    });
    // The note lives until the function returns, so its countdown shows only for the wait.
    const Cli::WaitNote note(QStringLiteral("unit %1 not heard yet, waiting for its heartbeat").arg(Cli::unitIdText(options.unitId)),
                             options.waitMs);
    // waitFor also returns early when a signal asks to stop; with nothing caught, that reads as
    // silence and gives false.
    return session.waitFor(heartbeat, options.waitMs).has_value();
}

UnitSession::Test replyOf(UnitMessage::ReplyKind kind, const QByteArray &unitId)
{
    return [kind, unitId](const QByteArray &d) {
        // The unit's own id at the front: a reply that merely mentions it
        // is someone else's.
        return UnitMessage::classify(d) == kind && UnitMessage::isReplyFrom(unitId, d);
    };
}

std::optional<QByteArray> ask(UnitSession &session, const Options &options, const QByteArray &commandText,
                              UnitMessage::ReplyKind kind, int ms)
{
    // The send's pause, then the wait for the answer.
    const int tick = TimeBase::scaled(UnitMessage::TickMs);
    // The countdown covers both the pause send keeps after the command and the reply wait. With
    // five ticks of 250 ms and the default 3000 ms, that is 4250 ms. send's own pause is half a
    // tick shorter (1125 ms), so the note ends slightly late, never early.
    const Cli::WaitNote note(QStringLiteral("waiting for unit %1 to answer").arg(Cli::unitIdText(options.unitId)),
                             qint64(tick) * UnitMessage::PauseTicks + ms);
    // request registers its Catch before sending, so a reply arriving during the send's pause is
    // not missed.
    return session.request(options.unitId, commandText, replyOf(kind, options.unitId), ms);
}

int notHeard(const Options &options, const QString &what)
{
    return Cli::fail(options.command,
                     QStringLiteral("unit %1 did not answer %2. Is it powered and on this network? "
                                    "'veltra doctor' tells what this PC hears.")
                         .arg(Cli::unitIdText(options.unitId), what),
                     Cli::NotHeard);
}

int withSession(const Options &options, const std::function<int(UnitSession &)> &body)
{
    try {
        // The session, and its open endpoints, exist only for the body's call. Both a failure to
        // open and a failed send inside the body arrive here as VeltraError; other exceptions pass
        // through.
        UnitSession session(options.portUse);
        return body(session);
    } catch (const VeltraError &e) {
        return Cli::fail(options.command, e.systemText(), Cli::Failed);
    }
}

} // namespace UnitQuery
