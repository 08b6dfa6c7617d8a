// veltra version UNIT: a unit's firmware version.
#include "cli_command.h"
#include "cli_output.h"
#include "program_validation.h"
#include "reply_parsing.h"
#include "unit_query.h"

namespace {

// Asks one unit for ",#VERSION" and reports the firmware text, its parsed number, and whether that
// number is at least ReplyParsing::SettingsReadableFrom, the point from which 'veltra read' can
// work.
int runVersion(const QStringList &args)
{
    UnitQuery::Options options(QStringLiteral("version"));
    Cli::Parser parser;
    if (auto done = UnitQuery::parse(parser, options, QStringLiteral("Asks a unit for its firmware version."), args))
        return *done;
    return UnitQuery::withSession(options, [&](UnitSession &session) {
        UnitQuery::findUnit(session, options);
        const auto reply = UnitQuery::ask(session, options, ",#VERSION", UnitMessage::Version);
        if (!reply)
            return UnitQuery::notHeard(options, QStringLiteral("a version request"));
        // versionNumber may fail on the trimmed text; readable is then false and the JSON "number"
        // is null, while the text itself is still shown.
        const QByteArray text = ReplyParsing::versionText(*reply).trimmed();
        const std::optional<quint32> number = ReplyParsing::versionNumber(text);
        const bool readable = number && *number >= ReplyParsing::SettingsReadableFrom;
        if (options.json) {
            QJsonObject o{{QStringLiteral("unit"), QString::fromLatin1(options.unitId)},
                          {QStringLiteral("firmware"), QString::fromLatin1(text)},
                          {QStringLiteral("settings_readable"), readable}};
            // The number is stored as qint64 so that a quint32 above the int range keeps its value
            // in JSON.
            o.insert(QStringLiteral("number"), number ? QJsonValue(qint64(*number)) : QJsonValue());
            Cli::printJson(o);
        } else {
            Cli::printFields({{QStringLiteral("Unit"), UnitIdDisplay(options.unitId)},
                              {QStringLiteral("Firmware"), Cli::unitText(text)},
                              {QStringLiteral("Settings readable"), readable ? QStringLiteral("yes") : QStringLiteral("no (needs 2.5.0 or later)")}});
        }
        // An unparsable version still ends in success.
        return int(Cli::Success);
    });
}

const Cli::Registration reg({QStringLiteral("version"), QStringLiteral("a unit's firmware version"), runVersion});

} // namespace
