// veltra info UNIT: a unit's diagnostic information, as the window copies it.
#include "cli_command.h"
#include "cli_output.h"
#include "unit_query.h"

namespace {

int runInfo(const QStringList &args)
{
    UnitQuery::Options options(QStringLiteral("info"));
    Cli::Parser parser;
    if (auto done = UnitQuery::parse(parser, options, QStringLiteral("Asks a unit for its diagnostic information."),
                                     args))
        return *done;
    return UnitQuery::withSession(options, [&](UnitSession &session) {
        UnitQuery::findUnit(session, options);
        const auto reply = UnitQuery::ask(session, options, ",#GETINFO", UnitMessage::Info);
        if (!reply)
            return UnitQuery::notHeard(options, QStringLiteral("an info request"));
        // The whole reply as received, like the window's clipboard copy; on a
        // terminal its lines stay lines, every other control byte is escaped.
        if (options.json) {
            Cli::printJson({{QStringLiteral("unit"), QString::fromLatin1(options.unitId)},
                            {QStringLiteral("info"), QString::fromLatin1(*reply)}});
        } else {
            QList<QByteArray> lines = reply->split('\n');
            if (lines.size() > 1 && lines.last().isEmpty())
                lines.removeLast();
            for (const QByteArray &line : lines)
                Cli::out() << Cli::unitText(line) << "\n";
            Cli::out().flush();
        }
        return int(Cli::Success);
    });
}

const Cli::Registration reg({QStringLiteral("info"), QStringLiteral("a unit's diagnostic information"), runInfo});

} // namespace
