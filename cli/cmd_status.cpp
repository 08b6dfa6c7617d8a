// veltra status UNIT: the unit's association state, signal and access point.
#include "cli_command.h"
#include "cli_output.h"
#include "program_validation.h"
#include "reply_parsing.h"
#include "str_functions.h"
#include "unit_query.h"

namespace {

// Asks one unit for ",#STATUS" and splits the reply's payload into a state, a signal level in dBm
// and an access point field, then prints them as JSON or as labelled fields.
int runStatus(const QStringList &args)
{
    UnitQuery::Options options(QStringLiteral("status"));
    Cli::Parser parser;
    if (auto done = UnitQuery::parse(parser, options,
                                     QStringLiteral("Asks a unit for its link state, signal level and access point."),
                                     args))
        return *done;
    return UnitQuery::withSession(options, [&](UnitSession &session) {
        // The search result is not checked; whether ask brings back a reply decides if the unit
        // counts as heard.
        UnitQuery::findUnit(session, options);
        const auto reply = UnitQuery::ask(session, options, ",#STATUS", UnitMessage::Status);
        if (!reply)
            return UnitQuery::notHeard(options, QStringLiteral("a status request"));
        // The payload is split on commas, and GetField positions 1, 2 and 3 give the state, the
        // level and the access point field.
        const QByteArray payload = ReplyParsing::statusPayload(*reply);
        const QByteArray state = GetField(payload, ",", 1);
        const QByteArray levelText = GetField(payload, ",", 2);
        const QByteArray apField = GetField(payload, ",", 3);
        // A level that is not a whole number leaves both the level and the signal picture empty,
        // so the signal is derived only from a parsed level.
        const std::optional<int> level = ReplyParsing::wholeNumber(levelText);
        std::optional<int> signal;
        if (level)
            signal = ReplyParsing::signalPictureForLevel(*level);
        QByteArray ap = ReplyParsing::accessPointMac(apField);
        // An all-zero MAC means no access point, which is shown as N/A in text and as null in
        // JSON.
        if (ap.contains("00:00:00:00:00:00"))
            ap.clear();
        if (options.json) {
            QJsonObject o{{QStringLiteral("unit"), QString::fromLatin1(options.unitId)},
                          {QStringLiteral("state"), QString::fromLatin1(state)},
                          {QStringLiteral("access_point"), ap.isEmpty() ? QJsonValue() : QString::fromLatin1(ap)}};
            // Missing values become JSON null, so the keys level_dbm and signal are always
            // present.
            o.insert(QStringLiteral("level_dbm"), level ? QJsonValue(*level) : QJsonValue());
            o.insert(QStringLiteral("signal"), signal ? QJsonValue(*signal) : QJsonValue());
            Cli::printJson(o);
        } else {
            // A missing level or signal prints as an empty value; a signal of 3 prints as "3 of
            // 4".
            Cli::printFields({{QStringLiteral("Unit"), UnitIdDisplay(options.unitId)},
                              {QStringLiteral("State"), Cli::unitText(state)},
                              {QStringLiteral("Level"), level ? QStringLiteral("%1 dBm").arg(*level) : QString()},
                              {QStringLiteral("Signal"), signal ? QStringLiteral("%1 of 4").arg(*signal) : QString()},
                              {QStringLiteral("AP MAC"), ap.isEmpty() ? QStringLiteral("N/A") : Cli::unitText(ap)}});
        }
        // A reply with unparsable fields still ends in success.
        return int(Cli::Success);
    });
}

const Cli::Registration reg({QStringLiteral("status"), QStringLiteral("a unit's link state, signal and access point"),
                             runStatus});

} // namespace
