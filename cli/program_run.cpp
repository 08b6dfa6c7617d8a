/*
 * Programs one unit and turns the outcome into a record row and an exit code. ProgramUnit asks for
 * the firmware version and sends each set-command in order. From the last command on, it feeds
 * every heard datagram to a RunConfirmation and polls it until there is an outcome. On Confirmed
 * or Returned it then waits for the link with WaitForLink. The other functions format that row:
 * messages for a partial run or the link, the record append, the exit code, and the fields as text
 * or JSON.
 */
#include "program_run.h"

#include "cli_command.h"
#include "cli_output.h"
#include "interrupt.h"
#include "link_wait.h"
#include "program_validation.h"
#include "unit_query.h"
#include "reply_parsing.h"
#include "run_confirmation.h"
#include "settings_path.h"
#include "time_base.h"
#include "unit_message.h"
#include "veltra_error.h"
#include "wait_note.h"

#include <QElapsedTimer>

namespace {

// The window's progress bar: 38 ticks of its 800 ms timer.
constexpr qint64 BarFullMs = 38 * 800;

// Tells the confirmation what the unit says, as it is heard.
void feed(RunConfirmation &confirmation, const QByteArray &unitId, const QByteArray &d, qint64 nowMs)
{
    // Any datagram's first 12 characters are taken as a sender id. Heartbeats count as a unit
    // heard. Only status replies from unitId count as an answer. Settings replies go to the
    // settings check with their sender.
    const QByteArray from = ReplyParsing::unitIdFromHeartbeat(d); // the first 12 characters
    switch (UnitMessage::classify(d)) {
    case UnitMessage::Heartbeat: confirmation.heard(from, false, nowMs); break;
    case UnitMessage::Status:
        if (UnitMessage::isReplyFrom(unitId, d))
            confirmation.heard(unitId, true, nowMs);
        break;
    case UnitMessage::Settings: confirmation.settingsReply(from, d, nowMs); break;
    default: break;
    }
}

} // namespace

ProgramRun ProgramUnit(UnitSession &session, const QByteArray &unitId, const ProgramEntries &entries,
                       const std::function<void(const QString &)> &progress, qint64 linkWaitMs)
{
    // The total and the row's settings columns come from the same command list, so the record
    // shows the intended settings even when the run stops early.
    const QList<QByteArray> commands = BuildProgramCommands(entries);
    ProgramRun run;
    run.total = commands.size();
    run.row = RecordRowFromCommands(commands);
    run.row.unit = unitId;
    QList<QByteArray> sent;
    // Stamps the time and the interface the unit was found on, and sets sent to the number of
    // commands actually sent; every return below goes through it.
    auto finish = [&](RunResult result, const QString &detail) {
        run.row.time = QDateTime::currentDateTime();
        if (const auto place = session.directory().find(unitId))
            run.row.interface = place->origin.interfaceName;
        run.row.result = result;
        run.row.detail = detail;
        run.sent = sent.size();
        return run;
    };
    // The detail names the signal and compares the commands sent with the full list.
    auto interrupted = [&] {
        return finish(RunResult::Interrupted,
                      InterruptedRunDetail(QStringLiteral("interrupted by ") + Interrupt::signalName(), sent,
                                           commands.size()));
    };
    // Times in the program's own (unscaled) milliseconds.
    QElapsedTimer clock;
    clock.start();
    auto now = [&] { return qint64(double(clock.elapsed()) / TimeBase::factor()); };

    // Stays 0 when the version gets no reply or no number.
    quint32 firmwareNumber = 0;
    try {
        progress(QStringLiteral("asking the firmware version"));
        const auto reply = session.request(unitId, ",#VERSION", UnitQuery::replyOf(UnitMessage::Version, unitId),
                                           TimeBase::scaled(2000));
        if (reply) {
            run.row.firmware = ReplyParsing::versionText(*reply).trimmed();
            firmwareNumber = ReplyParsing::versionNumber(run.row.firmware).value_or(0);
        }
        // From here now() counts from the first set-command, which BarFullMs and the
        // confirmation's times are measured against.
        clock.restart(); // the run starts with its first set-command
        std::optional<RunConfirmation> confirmation;
        UnitSession::Listening hearing;
        for (int i = 0; i < commands.size(); ++i) {
            // A signal is checked only before each send, between commands.
            if (Interrupt::stopNow())
                return interrupted();
            progress(QStringLiteral("sending %1/%2 %3")
                         .arg(i + 1)
                         .arg(commands.size())
                         .arg(QString::fromLatin1(CommandKeyword(commands[i]))));
            // The confirmation and its listening start before the last command is sent, so a unit
            // that is back during that command's pause is already heard.
            if (i + 1 == commands.size()) {
                // The unit may be back already while the apply command's pause runs.
                confirmation.emplace(unitId, commands, firmwareNumber, now());
                hearing = session.hearEach(
                    [&](const HeardDatagram &d) { feed(*confirmation, unitId, d.bytes, now()); });
            }
            session.send(unitId, commands[i]);
            // Appended only after send returns; a throwing send leaves it out of the count.
            sent.append(commands[i]); // out, even when a stop cut its pause short
        }

        progress(QStringLiteral("confirming"));
        // At most until the bar would be full and the extra wait after it.
        const qint64 lastMs = BarFullMs + RunConfirmation::ExtraWaitMs;
        const QString unitText = Cli::unitIdText(unitId);
        Cli::WaitNote note(QStringLiteral("confirming: waiting for unit %1 to come back").arg(unitText), [&] {
            return qint64(double(lastMs - now()) * TimeBase::factor());
        });
        // Each round checks for a stop and lets tick choose between asking for settings, asking
        // for status, or listening 50 ms. Its second argument turns true once 30400 ms have
        // passed.
        while (confirmation && !confirmation->outcome()) {
            if (confirmation->unitHeardAgain())
                note.setWhat(confirmation->asksSettings()
                                 ? QStringLiteral("confirming: checking unit %1's settings").arg(unitText)
                                 : QStringLiteral("confirming: checking that unit %1 answers").arg(unitText));
            if (Interrupt::stopNow())
                return interrupted();
            const auto request = confirmation->tick(now(), now() >= BarFullMs);
            try {
                if (request == RunConfirmation::Request::Settings)
                    session.send(unitId, ",#GETSETTINGS");
                else if (request == RunConfirmation::Request::Status)
                    session.send(unitId, ",#STATUS");
                else
                    session.listen(TimeBase::scaled(50));
            } catch (const VeltraError &e) {
                // A failed request is handed to the confirmation instead of ending the run, since
                // the settings are already sent.
                confirmation->requestFailed(e.systemText());
            }
        }
        // Stays empty only when there were no commands, since it is made at the last one.
        if (!confirmation)
            return finish(RunResult::NotConfirmed, QStringLiteral("the run sent no command"));
        const RunOutcome outcome = *confirmation->outcome();
        // The link is checked only for Confirmed or Returned; other results leave the link fields
        // empty.
        if (outcome.result == RunResult::Confirmed || outcome.result == RunResult::Returned) {
            // The unit took the settings; whether it reaches its access point
            // with them is the next question.
            const LinkCheck check = WaitForLink(session, unitId, linkWaitMs, progress);
            run.link = check.status();
            run.row.link = check.recordWord();
            // The signal column is filled only when the check left a link word.
            if (!run.row.link.isEmpty())
                run.row.signalDbm = LinkCheckText::signalField(check.status());
        }
        return finish(outcome.result, outcome.detail);
    } catch (const VeltraError &e) {
        // Any VeltraError from the version request, a send or the link wait ends as SendFailed,
        // with the count sent so far.
        return finish(RunResult::SendFailed, e.systemText());
    }
}

QString PartlyProgrammedMessage(const ProgramRun &run)
{
    return QStringLiteral("unit %1 may be partly programmed: %2 of %3 commands sent; program it again")
        .arg(Cli::unitIdText(run.row.unit))
        .arg(run.sent)
        .arg(run.total);
}

ProgrammingRecordRow UnseenUnitRow(const QByteArray &unitId, const ProgramEntries &entries, const QString &detail)
{
    ProgrammingRecordRow row = RecordRowFromCommands(BuildProgramCommands(entries));
    row.time = QDateTime::currentDateTime();
    row.unit = unitId;
    row.result = RunResult::NotSeen;
    row.detail = detail;
    return row;
}

QString AppendToRecord(const ProgrammingRecordRow &row)
{
    // Demo runs write nothing. Otherwise the append's message is returned, or empty text when
    // there is none.
    if (Cli::demoMode())
        return {};
    return AppendProgrammingRecord(RecordFilePath(), row).value_or(QString());
}

// Interrupted gives 128 plus the signal number: 130 for SIGINT, 143 for SIGTERM. The last return
// covers a value outside the listed cases.
int ExitCodeFor(RunResult result)
{
    switch (result) {
    case RunResult::Confirmed:
    case RunResult::Returned: return Cli::Success;
    case RunResult::Different:
    case RunResult::SendFailed: return Cli::Failed;
    case RunResult::NotConfirmed:
    case RunResult::NotSeen: return Cli::NotHeard;
    case RunResult::Interrupted: return Interrupt::exitCode();
    }
    return Cli::Failed;
}

// A successful run can still fail on its link. Associated always gives Failed. NotInRange gives
// NotHeard only with requireLink. An empty link word keeps Success.
int ExitCodeFor(const ProgrammingRecordRow &row, bool requireLink)
{
    const int code = ExitCodeFor(row.result);
    if (code != Cli::Success)
        return code;
    if (row.link == LinkStateWord(LinkState::Associated))
        return Cli::Failed;
    if (requireLink && row.link == LinkStateWord(LinkState::NotInRange))
        return Cli::NotHeard;
    return code;
}

// Empty text when no link was checked or the word matches none of the three states.
QString LinkMessage(const ProgramRun &run, qint64 linkWaitMs)
{
    if (run.row.link == LinkStateWord(LinkState::Authenticated))
        return Cli::unitText(LinkCheckText::authenticatedLine(run.link).toLatin1());
    if (run.row.link == LinkStateWord(LinkState::Associated))
        return LinkCheckText::passPhraseRefused(Cli::unitIdText(run.row.unit));
    if (run.row.link == LinkStateWord(LinkState::NotInRange))
        return LinkCheckText::notInRangeNote(linkWaitMs);
    return {};
}

namespace {

// The record's fields, each text given through text().
QList<std::pair<QString, QString>> rowFields(const ProgrammingRecordRow &row,
                                             const std::function<QString(const QByteArray &)> &text)
{
    return {
        {QStringLiteral("Time"), Cli::jsonTime(row.time)},
        {QStringLiteral("Unit"), text(row.unit)},
        {QStringLiteral("Interface"), QString::fromLocal8Bit(row.interface)},
        {QStringLiteral("Firmware"), text(row.firmware)},
        {QStringLiteral("SSID"), text(row.ssid)},
        {QStringLiteral("Security"), QString::fromLatin1(row.security)},
        {QStringLiteral("Mode"), QString::fromLatin1(row.mode)},
        {QStringLiteral("WLAN IP"), text(row.wlanIp)},
        {QStringLiteral("DVR IP"), text(row.dvrIp)},
        {QStringLiteral("Result"), QString::fromLatin1(RunResultWord(row.result))},
        {QStringLiteral("Detail"), row.detail},
        {QStringLiteral("Link"), QString::fromLatin1(row.link)},
        {QStringLiteral("Signal"), row.signalDbm.isEmpty() ? QString() : QString::fromLatin1(row.signalDbm + " dBm")},
    };
}

} // namespace

// Byte fields go through Cli::unitText for people; RecordRowJson uses plain Latin-1 instead.
QList<std::pair<QString, QString>> RecordRowFields(const ProgrammingRecordRow &row)
{
    return rowFields(row, Cli::unitText);
}

QJsonObject RecordRowJson(const ProgrammingRecordRow &row)
{
    QJsonObject o;
    // Keys come from the record's header line and are paired by position with rowFields, so both
    // must list the columns in the same order. Extras on either side are dropped.
    const QStringList keys = QString::fromLatin1(ProgrammingRecordHeader()).trimmed().split(QLatin1Char(','));
    const auto fields = rowFields(row, [](const QByteArray &bytes) { return QString::fromLatin1(bytes); });
    for (int i = 0; i < keys.size() && i < fields.size(); ++i)
        o.insert(keys[i], fields[i].second);
    // The level as a number, as programs read it.
    o.insert(QStringLiteral("signal_dbm"),
             row.signalDbm.isEmpty() ? QJsonValue() : QJsonValue(row.signalDbm.toInt()));
    return o;
}
