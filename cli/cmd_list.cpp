// veltra list: the units heard on the network.
#include "cli_command.h"
#include "cli_output.h"
#include "local_interfaces.h"
#include "program_validation.h"
#include "reply_parsing.h"
#include "unit_message.h"
#include "unit_query.h"
#include "veltra_error.h"
#include "wait_note.h"

#include <QJsonArray>
#include <net/if.h>

namespace {

// Listens for heartbeats for --seconds, keeps only units heard on --interface when one is given,
// and with --probe asks each kept unit for its firmware one at a time. It then prints a JSON
// object, a table, or a note on standard error when nothing was heard.
int runList(const QStringList &args)
{
    const QString name = QStringLiteral("list");
    Cli::Parser parser;
    const QCommandLineOption seconds(QStringLiteral("seconds"),
                                     QStringLiteral("Listen this long for heartbeats (default 3)."),
                                     QStringLiteral("N"), QStringLiteral("3"));
    const QCommandLineOption interface(QStringLiteral("interface"),
                                       QStringLiteral("Only units heard on this interface."), QStringLiteral("IF"));
    const QCommandLineOption json(QStringLiteral("json"), QStringLiteral("Print one JSON object."));
    const QCommandLineOption probe(QStringLiteral("probe"), QStringLiteral("Ask every unit for its firmware version."));
    parser.addOption(seconds);
    parser.addOption(interface, Cli::Completion::interface());
    parser.addOptions({json, probe});
    if (auto done = Cli::parseArguments(parser, name,
                                        QStringLiteral("Lists the Veltra units whose heartbeats arrive."), args))
        return *done;
    // The value may not go above 3600 seconds; an empty result ends the run with the usage exit
    // code.
    const std::optional<double> listenSeconds = Cli::secondsValue(parser, seconds, name, 3600);
    if (!listenSeconds)
        return Cli::Usage;
    // list takes no positional arguments, so the first stray one is named in the error.
    if (!parser.positionalArguments().isEmpty())
        return Cli::fail(name, QStringLiteral("unexpected argument '%1'.").arg(parser.positionalArguments().first()),
                         Cli::Usage);
    // The name is compared as local 8-bit bytes against each unit's interfaceName and passed to
    // if_nametoindex, which returns 0 for a name this PC lacks; in demo mode only "demo" is
    // accepted.
    const QByteArray onlyInterface = parser.value(interface).toLocal8Bit();
    // The simulated units of --demo are heard on "demo".
    if (!onlyInterface.isEmpty() && !(Cli::demoMode() ? onlyInterface == "demo" : if_nametoindex(onlyInterface.constData()) != 0))
        return Cli::fail(name, QStringLiteral("--interface: this PC has no interface '%1'.").arg(parser.value(interface)),
                         Cli::Usage);

    // Any VeltraError thrown while opening the session, listening or probing becomes exit code 1
    // with the error's system text.
    try {
        UnitSession session;
        {
            // The braces limit the wait note to the listen itself, so it is gone before any
            // probing or printing starts; 2.5 seconds gives 2500 ms.
            const Cli::WaitNote note(QStringLiteral("listening for unit heartbeats"), qint64(*listenSeconds * 1000));
            // Fractions of a millisecond are dropped by the int conversion, so 0.0004 s listens
            // for 0 ms.
            session.listen(int(*listenSeconds * 1000));
        }
        QList<UnitPlace> units;
        // An empty --interface keeps every unit in the directory.
        for (const UnitPlace &u : session.directory().units())
            if (onlyInterface.isEmpty() || u.origin.interfaceName == onlyInterface)
                units << u;
        // Holds firmware text by unit id, only for units that answered; a unit that stays silent
        // simply has no entry.
        QHash<QByteArray, QByteArray> firmware;
        if (parser.isSet(probe)) {
            for (const UnitPlace &u : units) {
                const auto reply = session.request(u.unitId, ",#VERSION",
                                                   UnitQuery::replyOf(UnitMessage::Version, u.unitId), 2000);
                if (reply)
                    firmware.insert(u.unitId, ReplyParsing::versionText(*reply).trimmed());
            }
        }
        // An address of 0 gives an empty source rather than a dotted 0.0.0.0.
        auto source = [](const UnitPlace &u) {
            return u.origin.sourceAddress ? LocalInterfaces::dottedAddress(u.origin.sourceAddress) : QString();
        };
        if (parser.isSet(json)) {
            QJsonArray array;
            for (const UnitPlace &u : units) {
                QJsonObject o{{QStringLiteral("unit"), QString::fromLatin1(u.unitId)},
                              {QStringLiteral("interface"), QString::fromLocal8Bit(u.origin.interfaceName)},
                              {QStringLiteral("source"), source(u)},
                              {QStringLiteral("last_heard"), Cli::jsonTime(u.lastHeard)}};
                // With --probe the key is always present and is null for a unit that did not
                // answer; without --probe it is absent, so a reader can tell "not asked" from "no
                // answer".
                if (parser.isSet(probe))
                    o.insert(QStringLiteral("firmware"),
                             firmware.contains(u.unitId) ? QJsonValue(QString::fromLatin1(firmware.value(u.unitId)))
                                                         : QJsonValue());
                array.append(o);
            }
            Cli::printJson({{QStringLiteral("units"), array}});
        } else if (units.isEmpty()) {
            // Only the text output reports an empty result here, and the exit code is still
            // success; JSON prints an empty "units" array instead.
            Cli::err() << "No unit heard in " << *listenSeconds << " s. 'veltra doctor' tells why.\n";
            Cli::err().flush();
        } else {
            QList<QStringList> rows;
            // Without --probe, or for a silent unit, value() gives an empty byte array, so the
            // FIRMWARE cell is blank.
            for (const UnitPlace &u : units)
                rows << QStringList{Cli::unitIdText(u.unitId), QString::fromLocal8Bit(u.origin.interfaceName),
                                    source(u), Cli::unitText(firmware.value(u.unitId)),
                                    u.lastHeard.toLocalTime().toString(QStringLiteral("HH:mm:ss"))};
            Cli::printTable({QStringLiteral("UNIT"), QStringLiteral("INTERFACE"), QStringLiteral("SOURCE"),
                             QStringLiteral("FIRMWARE"), QStringLiteral("LAST HEARD")},
                            rows);
        }
        // Reached in every output form, including when no unit was heard.
        return int(Cli::Success);
    } catch (const VeltraError &e) {
        return Cli::fail(name, e.systemText(), Cli::Failed);
    }
}

const Cli::Registration reg({QStringLiteral("list"), QStringLiteral("list the units heard on the network"), runList});

} // namespace
