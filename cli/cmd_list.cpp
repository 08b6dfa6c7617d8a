// veltra list: the units heard on the network.
#include "cli_command.h"
#include "cli_output.h"
#include "reply_parsing.h"
#include "unit_message.h"
#include "unit_session.h"
#include "veltra_error.h"

#include <QJsonArray>
#include <QMap>

namespace {

struct ListedUnit {
    QByteArray id;
    QDateTime lastHeard;
    QString firmware;
};

int runList(const QStringList &args)
{
    const QString name = QStringLiteral("list");
    QCommandLineParser parser;
    const QCommandLineOption seconds(QStringLiteral("seconds"),
                                     QStringLiteral("Listen this long for heartbeats (default 3)."),
                                     QStringLiteral("N"), QStringLiteral("3"));
    const QCommandLineOption json(QStringLiteral("json"), QStringLiteral("Print one JSON object."));
    const QCommandLineOption probe(QStringLiteral("probe"), QStringLiteral("Ask every unit for its firmware version."));
    parser.addOptions({seconds, json, probe});
    if (auto done = Cli::parseArguments(parser, name,
                                        QStringLiteral("Lists the Veltra units whose heartbeats arrive."), args))
        return *done;
    bool ok = false;
    const double listenSeconds = parser.value(seconds).toDouble(&ok);
    if (!ok || listenSeconds < 0 || listenSeconds > 3600)
        return Cli::fail(name, QStringLiteral("--seconds takes a number of seconds from 0 to 3600."), Cli::Usage);
    if (!parser.positionalArguments().isEmpty())
        return Cli::fail(name, QStringLiteral("unexpected argument '%1'.").arg(parser.positionalArguments().first()),
                         Cli::Usage);

    try {
        UnitSession session;
        session.listen(int(listenSeconds * 1000));
        QMap<QByteArray, ListedUnit> units;
        QList<QByteArray> order;
        for (const HeardDatagram &d : session.heard()) {
            if (UnitMessage::classify(d.bytes) != UnitMessage::Heartbeat)
                continue;
            const QByteArray id = ReplyParsing::unitIdFromHeartbeat(d.bytes);
            if (!units.contains(id))
                order << id;
            ListedUnit &u = units[id];
            u.id = id;
            u.lastHeard = d.at;
        }
        if (parser.isSet(probe)) {
            for (const QByteArray &id : order) {
                const qsizetype from = session.mark();
                session.send(id, ",#VERSION");
                const auto reply = session.waitFor(
                    [&](const QByteArray &d) {
                        return UnitMessage::classify(d) == UnitMessage::Version && d.toUpper().contains(id);
                    },
                    2000, from);
                if (reply)
                    units[id].firmware = QString::fromLatin1(ReplyParsing::versionText(*reply)).trimmed();
            }
        }
        if (parser.isSet(json)) {
            QJsonArray array;
            for (const QByteArray &id : order) {
                const ListedUnit &u = units[id];
                QJsonObject o{{QStringLiteral("unit"), QString::fromLatin1(u.id)},
                              {QStringLiteral("last_heard"), u.lastHeard.toString(Qt::ISODateWithMs)}};
                if (parser.isSet(probe))
                    o.insert(QStringLiteral("firmware"), u.firmware);
                array.append(o);
            }
            Cli::printJson({{QStringLiteral("units"), array}});
        } else {
            QList<QStringList> rows;
            for (const QByteArray &id : order) {
                const ListedUnit &u = units[id];
                rows << QStringList{QString::fromLatin1(u.id), u.firmware, u.lastHeard.toString(Qt::ISODate)};
            }
            if (rows.isEmpty())
                Cli::out() << "No unit heard in " << listenSeconds << " s. 'veltra doctor' tells why.\n";
            else
                Cli::printTable({QStringLiteral("UNIT"), QStringLiteral("FIRMWARE"), QStringLiteral("LAST HEARD")},
                                rows);
        }
        return Cli::Success;
    } catch (const VeltraError &e) {
        return Cli::fail(name, e.text(), Cli::Failed);
    }
}

const Cli::Registration reg({QStringLiteral("list"), QStringLiteral("list the units heard on the network"), runList});

} // namespace
