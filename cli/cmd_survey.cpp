// veltra survey UNIT: the wireless networks a unit hears.
#include "cli_command.h"
#include "cli_output.h"
#include "program_validation.h"
#include "reply_parsing.h"
#include "str_functions.h"
#include "time_base.h"
#include "unit_query.h"
#include "wait_note.h"

#include <QJsonArray>

namespace {

// Sends ",#SITESURVEY" once, collects every site survey reply from the unit for --seconds, and
// turns each valid entry into an SSID plus the rest of its text.
int runSurvey(const QStringList &args)
{
    UnitQuery::Options options(QStringLiteral("survey"));
    Cli::Parser parser;
    const QCommandLineOption seconds(QStringLiteral("seconds"),
                                     QStringLiteral("Collect answers this long after asking (default 3)."),
                                     QStringLiteral("N"), QStringLiteral("3"));
    parser.addOption(seconds);
    if (auto done = UnitQuery::parse(parser, options, QStringLiteral("Asks a unit for the networks it hears."), args))
        return *done;
    // The collecting time may not go above 600 seconds; a refused value ends the run with the
    // usage exit code.
    const std::optional<double> collect = Cli::secondsValue(parser, seconds, options.command, 600);
    if (!collect)
        return Cli::Usage;
    return UnitQuery::withSession(options, [&](UnitSession &session) {
        UnitQuery::findUnit(session, options);
        // A unit answers with one line per network it hears: a few dozen.
        const UnitSession::Catch answers(session, UnitQuery::replyOf(UnitMessage::SiteSurvey, options.unitId), 1000);
        // The note's duration is the collecting time plus TimeBase::scaled(TickMs) times
        // PauseTicks; with the default 3 s that is 3000 ms plus that pause.
        const Cli::WaitNote note(QStringLiteral("collecting the networks unit %1 hears").arg(Cli::unitIdText(options.unitId)),
                                 qint64(*collect * 1000) + qint64(TimeBase::scaled(UnitMessage::TickMs)) * UnitMessage::PauseTicks);
        session.send(options.unitId, ",#SITESURVEY");
        // Listening starts only after the send, so --seconds counts from the request.
        session.listen(int(*collect * 1000));
        const QList<QByteArray> &replies = answers.caught();
        // No reply at all is reported as not heard, while replies that all fail to parse still
        // print an empty list.
        if (replies.isEmpty())
            return UnitQuery::notHeard(options, QStringLiteral("a site survey"));
        QJsonArray networks;
        QList<QStringList> rows;
        for (const QByteArray &reply : replies) {
            const auto entry = ReplyParsing::siteEntry(reply);
            // Replies that siteEntry does not accept are skipped silently.
            if (!entry)
                continue;
            // The payload drops the entry's first and last byte; with an SSID of k bytes, rest
            // starts at byte k + 1, past the SSID and one separator.
            const QByteArray payload = entry->mid(1, entry->size() - 2);
            const QByteArray ssid = ReplyParsing::ssidFromSiteEntry(*entry);
            const QByteArray rest = payload.mid(ssid.size() + 1);
            // Both the JSON array and the table rows are built for every entry, but only the form
            // chosen by --json is printed.
            networks.append(QJsonObject{{QStringLiteral("ssid"), QString::fromLatin1(ssid)},
                                        {QStringLiteral("details"), QString::fromLatin1(rest)}});
            rows << QStringList{Cli::unitText(ssid), Cli::unitText(rest)};
        }
        if (options.json)
            Cli::printJson({{QStringLiteral("unit"), QString::fromLatin1(options.unitId)},
                            {QStringLiteral("networks"), networks}});
        else
            Cli::printTable({QStringLiteral("SSID"), QStringLiteral("DETAILS")}, rows);
        return int(Cli::Success);
    });
}

const Cli::Registration reg({QStringLiteral("survey"), QStringLiteral("the wireless networks a unit hears"),
                             runSurvey});

} // namespace
