// veltra read UNIT: the settings a unit holds (firmware 2.5.0 and later).
#include "cli_command.h"
#include "cli_output.h"
#include "program_fields.h"
#include "program_validation.h"
#include "run_confirmation.h"
#include "unit_query.h"

namespace {

bool isSecret(const QString &field)
{
    return field == QLatin1String("pass phrase")
        || (field.startsWith(QLatin1String("WEP key ")) && field != QLatin1String("WEP key selection"));
}

// The JSON name of a field: the plan's column names where there is one.
QString jsonName(const QString &field)
{
    if (field == QLatin1String("pass phrase"))
        return QStringLiteral("passphrase");
    if (field == QLatin1String("WEP key selection"))
        return QStringLiteral("key_index");
    if (field == QLatin1String("network mode"))
        return QStringLiteral("mode");
    QString name = field.toLower();
    return name.replace(QLatin1Char(' '), QLatin1Char('_'));
}

// Indexes as the reply gives them, in the words of the programming record;
// the unit's text through text (as JSON takes it, or escaped for a terminal).
QString shown(const QString &field, const QByteArray &value, QString (*text)(const QByteArray &))
{
    if (field == QLatin1String("security"))
        if (const QByteArray word = SecurityText(value.toInt()); !word.isEmpty())
            return QString::fromLatin1(word);
    if (field == QLatin1String("network mode"))
        if (const QByteArray word = ModeText(value.toInt()); !word.isEmpty())
            return QString::fromLatin1(word);
    return text(value);
}

// What a terminal shows of a secret that stays hidden.
QString hiddenSecret(const QByteArray &value)
{
    return value.isEmpty() ? QStringLiteral("(empty)") : QStringLiteral("(set, %1 characters)").arg(value.size());
}

QString jsonText(const QByteArray &value)
{
    return QString::fromLatin1(value);
}

int runRead(const QStringList &args)
{
    UnitQuery::Options options(QStringLiteral("read"));
    Cli::Parser parser;
    const QCommandLineOption secrets(QStringLiteral("show-secrets"),
                                     QStringLiteral("Also print the pass phrase and WEP keys (hidden by default)."));
    parser.addOption(secrets);
    if (auto done = UnitQuery::parse(parser, options,
                                     QStringLiteral("Asks a unit for the settings it holds (firmware 2.5.0 and later)."),
                                     args))
        return *done;
    return UnitQuery::withSession(options, [&](UnitSession &session) {
        UnitQuery::findUnit(session, options);
        const auto reply = UnitQuery::ask(session, options, ",#GETSETTINGS", UnitMessage::Settings);
        if (!reply)
            return UnitQuery::notHeard(options, QStringLiteral("a settings request (firmware before 2.5.0 never does)"));
        const auto fields = ReportedSettings(*reply);
        if (options.json) {
            // A hidden secret gives its length under a name of its own, never
            // a stand-in text in the secret's field.
            QJsonObject settings;
            for (const auto &[field, value] : fields) {
                if (isSecret(field) && !parser.isSet(secrets))
                    settings.insert(jsonName(field) + QStringLiteral("_length"), int(value.size()));
                else
                    settings.insert(jsonName(field), shown(field, value, jsonText));
            }
            Cli::printJson({{QStringLiteral("unit"), QString::fromLatin1(options.unitId)},
                            {QStringLiteral("settings"), settings}});
        } else {
            QList<std::pair<QString, QString>> rows{{QStringLiteral("Unit"), UnitIdDisplay(options.unitId)}};
            for (const auto &[field, value] : fields)
                rows.append({field, isSecret(field) && !parser.isSet(secrets) ? hiddenSecret(value)
                                                                              : shown(field, value, Cli::unitText)});
            Cli::printFields(rows);
        }
        return int(Cli::Success);
    });
}

const Cli::Registration reg({QStringLiteral("read"), QStringLiteral("the settings a unit holds"), runRead});

} // namespace
