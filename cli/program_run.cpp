#include "program_run.h"

#include "cli_command.h"
#include "cli_output.h"
#include "reply_parsing.h"
#include "run_confirmation.h"
#include "settings_path.h"
#include "time_base.h"
#include "unit_message.h"
#include "veltra_error.h"

#include <QElapsedTimer>

namespace {

// The window's progress bar: 38 ticks of its 800 ms timer.
constexpr qint64 BarFullMs = 38 * 800;

QString keyword(const QByteArray &commandText)
{
    // ",#SETSSID,HomeNet" -> "SETSSID": the arguments may hold a secret.
    return QString::fromLatin1(commandText.mid(2).split(',').first());
}

QString firstLine(const QString &text)
{
    return text.section(QLatin1Char('\r'), 0, 0).section(QLatin1Char('\n'), 0, 0);
}

} // namespace

ProgrammingRecordRow ProgramUnit(UnitSession &session, const QByteArray &unitId, const ProgramEntries &entries,
                                 const std::function<void(const QString &)> &progress)
{
    const QList<QByteArray> commands = BuildProgramCommands(entries);
    ProgrammingRecordRow row = RecordRowFromCommands(commands);
    row.unit = unitId;
    auto finish = [&](RunResult result, const QString &detail) {
        row.time = QDateTime::currentDateTime();
        if (const auto place = session.directory().find(unitId))
            row.interface = place->origin.interfaceName;
        row.result = result;
        row.detail = detail;
        return row;
    };
    // Times in the program's own (unscaled) milliseconds.
    QElapsedTimer clock;
    clock.start();
    auto now = [&] { return qint64(double(clock.elapsed()) / TimeBase::factor()); };

    quint32 firmwareNumber = 0;
    try {
        progress(QStringLiteral("asking the firmware version"));
        const qsizetype from = session.mark();
        session.send(unitId, ",#VERSION");
        const auto reply = session.waitFor(
            [&](const QByteArray &d) {
                return UnitMessage::classify(d) == UnitMessage::Version && UnitMessage::isReplyFrom(unitId, d);
            },
            TimeBase::scaled(2000), from);
        if (reply) {
            row.firmware = ReplyParsing::versionText(*reply).trimmed();
            firmwareNumber = ReplyParsing::versionNumber(row.firmware).value_or(0);
        }
        clock.restart(); // the run starts with its first set-command
        qsizetype applyMark = session.mark();
        for (int i = 0; i < commands.size(); ++i) {
            progress(QStringLiteral("sending %1/%2 %3").arg(i + 1).arg(commands.size()).arg(keyword(commands[i])));
            if (i + 1 == commands.size())
                applyMark = session.mark();
            session.send(unitId, commands[i]);
        }

        progress(QStringLiteral("confirming"));
        RunConfirmation confirmation(unitId, commands, firmwareNumber, now());
        qsizetype cursor = applyMark;
        while (!confirmation.outcome()) {
            for (; cursor < session.heard().size(); ++cursor) {
                const QByteArray &d = session.heard()[cursor].bytes;
                const QByteArray from = ReplyParsing::unitIdFromHeartbeat(d); // the first 12 characters
                switch (UnitMessage::classify(d)) {
                case UnitMessage::Heartbeat: confirmation.heard(from, false, now()); break;
                case UnitMessage::Status:
                    if (UnitMessage::isReplyFrom(unitId, d))
                        confirmation.heard(unitId, true, now());
                    break;
                case UnitMessage::Settings: confirmation.settingsReply(from, d, now()); break;
                default: break;
                }
            }
            const auto request = confirmation.tick(now(), now() >= BarFullMs);
            try {
                if (request == RunConfirmation::Request::Settings)
                    session.send(unitId, ",#GETSETTINGS");
                else if (request == RunConfirmation::Request::Status)
                    session.send(unitId, ",#STATUS");
                else
                    session.listen(TimeBase::scaled(50));
            } catch (const VeltraError &e) {
                confirmation.requestFailed(firstLine(e.text()));
            }
        }
        const RunOutcome &outcome = *confirmation.outcome();
        return finish(outcome.result, outcome.detail);
    } catch (const VeltraError &e) {
        return finish(RunResult::SendFailed, firstLine(e.text()));
    }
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
    return AppendProgrammingRecord(RecordFilePath(), row).value_or(QString());
}

int ExitCodeFor(RunResult result)
{
    switch (result) {
    case RunResult::Confirmed:
    case RunResult::Returned: return Cli::Success;
    case RunResult::Different:
    case RunResult::SendFailed: return Cli::Failed;
    case RunResult::NotConfirmed:
    case RunResult::NotSeen: return Cli::NotHeard;
    }
    return Cli::Failed;
}

namespace {

// The record's fields, each text given through text().
QList<std::pair<QString, QString>> rowFields(const ProgrammingRecordRow &row,
                                             const std::function<QString(const QByteArray &)> &text)
{
    return {
        {QStringLiteral("Time"), row.time.toString(Qt::ISODate)},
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
    };
}

} // namespace

QList<std::pair<QString, QString>> RecordRowFields(const ProgrammingRecordRow &row)
{
    return rowFields(row, Cli::unitText);
}

QJsonObject RecordRowJson(const ProgrammingRecordRow &row)
{
    QJsonObject o;
    const QStringList keys = QString::fromLatin1(ProgrammingRecordHeader()).trimmed().split(QLatin1Char(','));
    const auto fields = rowFields(row, [](const QByteArray &bytes) { return QString::fromLatin1(bytes); });
    for (int i = 0; i < keys.size() && i < fields.size(); ++i)
        o.insert(keys[i], fields[i].second);
    return o;
}
