// veltra doctor: the interfaces, their addresses and routes, whether unit
// heartbeats arrive on each through the socket and through the capture, and
// what to fix when no unit shows.
#include "cli_command.h"
#include "cli_output.h"
#include "heartbeat_capture.h"
#include "link_diagnosis.h"
#include "local_interfaces.h"
#include "reply_parsing.h"
#include "unit_message.h"
#include "unit_session.h"
#include "veltra_error.h"
#include "wait_note.h"

#include <QFile>
#include <QJsonArray>
#include <QSet>
#include <bit>

namespace {

// Interface names with a default route, from the kernel's IPv4 routing table.
QSet<QByteArray> defaultRouteInterfaces()
{
    // An unreadable routing table gives an empty set, so no interface is marked as having the
    // default route.
    QSet<QByteArray> names;
    QFile routes(QStringLiteral("/proc/net/route"));
    if (!routes.open(QIODevice::ReadOnly))
        return names;
    routes.readLine(); // the column names
    while (!routes.atEnd()) {
        // simplified() folds runs of whitespace into single spaces, so splitting on one space
        // yields the table's columns.
        const QList<QByteArray> cells = routes.readLine().simplified().split(' ');
        // Iface Destination Gateway Flags RefCnt Use Metric Mask ...
        if (cells.size() >= 8 && cells[1] == "00000000" && cells[7] == "00000000")
            names.insert(cells[0]);
    }
    return names;
}

int prefixLength(quint32 netmask)
{
    return std::popcount(netmask);
}

// Each finding with its fix lines apart, ready to run.
QJsonArray adviceJson(const QList<DiagnosisFinding> &findings)
{
    QJsonArray list;
    for (const DiagnosisFinding &f : findings)
        list.append(QJsonObject{{QStringLiteral("text"), f.text}, {QStringLiteral("fix"), QJsonArray::fromStringList(f.fix)}});
    return list;
}

int runDoctor(const QStringList &args)
{
    const QString name = QStringLiteral("doctor");
    Cli::Parser parser;
    const QCommandLineOption seconds(QStringLiteral("seconds"),
                                     QStringLiteral("Listen this long for heartbeats (default 10)."),
                                     QStringLiteral("N"), QStringLiteral("10"));
    const QCommandLineOption json(QStringLiteral("json"), QStringLiteral("Print one JSON object."));
    parser.addOptions({seconds, json});
    if (auto done = Cli::parseArguments(
            parser, name,
            QStringLiteral("Tells which interfaces this PC listens on, whether unit heartbeats arrive on each "
                           "(through the program's socket and on the wire), and what to fix when no unit shows."),
            args))
        return *done;
    // Listening is capped at 600 seconds.
    const std::optional<double> listenSeconds = Cli::secondsValue(parser, seconds, name, 600);
    if (!listenSeconds)
        return Cli::Usage;

    try {
        UnitSession session;
        LinkDiagnosis diagnosis;
        std::unique_ptr<HeartbeatCapture> capture;
        QHash<int, QSet<QByteArray>> onWire;
        if (Cli::demoMode()) {
            // In demo mode no capture runs; the diagnosis records capture as unavailable, with
            // "demo mode" as the reason.
            diagnosis.setCaptureState(false, QStringLiteral("demo mode"));
        } else {
            capture = std::make_unique<HeartbeatCapture>();
            diagnosis.setCaptureState(capture->available(), capture->problem(), capture->lacksRight());
            // Heartbeats seen by the capture are counted per interface index, apart from those the
            // socket hears, so the two columns can differ.
            capture->onHeartbeat = [&](const CapturedHeartbeat &h) {
                diagnosis.seenOnWire(h.interfaceIndex, h.unitId, h.sourceAddress);
                onWire[h.interfaceIndex].insert(h.unitId);
            };
        }
        QHash<int, QSet<QByteArray>> bySocket;
        {
            // The braces end the hearing handle and the wait note as soon as listening is over,
            // before the report is built.
            const auto hearing = session.hearEach([&](const HeardDatagram &d) {
                // Only heartbeats count; any other datagram is ignored.
                if (UnitMessage::classify(d.bytes) != UnitMessage::Heartbeat)
                    return;
                diagnosis.heardByProgram(d.origin.interfaceIndex);
                bySocket[d.origin.interfaceIndex].insert(ReplyParsing::unitIdFromHeartbeat(d.bytes));
            });
            const Cli::WaitNote note(QStringLiteral("listening for unit heartbeats"), qint64(*listenSeconds * 1000));
            session.listen(int(*listenSeconds * 1000));
        }

        QList<LocalInterface> interfaces = LocalInterfaces::list();
        if (Cli::demoMode()) {
            LocalInterface demo; // the simulated units' link inside the program
            demo.name = "demo";
            demo.up = demo.running = true;
            interfaces << demo;
        }
        const QSet<QByteArray> defaults = defaultRouteInterfaces();
        // The "all" setting is printed once, beside each interface's own value.
        const int rpAll = LinkDiagnosis::reversePathFilter("all");
        // Ids as the wire carried them: escaped on a terminal, as bytes in JSON.
        auto units = [](const QSet<QByteArray> &ids, bool json = false) {
            QStringList list;
            for (const QByteArray &id : ids)
                list << (json ? QString::fromLatin1(id) : Cli::unitText(id));
            list.sort();
            return list;
        };
        const QList<DiagnosisFinding> findings = diagnosis.findings(interfaces);
        bool anyHeard = false;
        // Only ids heard by the socket count here, so a unit seen only on the wire still makes the
        // exit code NotHeard.
        for (const auto &ids : bySocket)
            anyHeard = anyHeard || !ids.isEmpty();

        if (parser.isSet(json)) {
            QJsonArray list;
            for (const LocalInterface &i : interfaces) {
                list.append(QJsonObject{
                    {QStringLiteral("name"), QString::fromLocal8Bit(i.name)},
                    {QStringLiteral("address"), QStringLiteral("%1/%2").arg(LocalInterfaces::dottedAddress(i.address)).arg(prefixLength(i.netmask))},
                    {QStringLiteral("up"), i.up},
                    {QStringLiteral("broadcast"), i.carriesBroadcasts()},
                    {QStringLiteral("default_route"), defaults.contains(i.name)},
                    {QStringLiteral("rp_filter"), LinkDiagnosis::reversePathFilter(i.name)},
                    {QStringLiteral("units_heard"), QJsonArray::fromStringList(units(bySocket.value(i.index), true))},
                    {QStringLiteral("units_on_wire"), capture && capture->available()
                                                          ? QJsonValue(QJsonArray::fromStringList(units(onWire.value(i.index), true)))
                                                          : QJsonValue()},
                });
            }
            Cli::printJson({{QStringLiteral("interfaces"), list},
                            {QStringLiteral("rp_filter_all"), rpAll},
                            {QStringLiteral("capture"), capture && capture->available()
                                                            ? QStringLiteral("available")
                                                            : (capture ? capture->problem() : QStringLiteral("demo mode"))},
                            {QStringLiteral("advice"), adviceJson(findings)}});
        } else {
            QList<QStringList> rows;
            for (const LocalInterface &i : interfaces) {
                const bool seeing = capture && capture->available();
                rows << QStringList{
                    QString::fromLocal8Bit(i.name),
                    QStringLiteral("%1/%2").arg(LocalInterfaces::dottedAddress(i.address)).arg(prefixLength(i.netmask)),
                    i.loopback ? QStringLiteral("loopback") : (i.up ? QStringLiteral("up") : QStringLiteral("down")),
                    defaults.contains(i.name) ? QStringLiteral("default") : QString(),
                    QString::number(LinkDiagnosis::reversePathFilter(i.name)),
                    units(bySocket.value(i.index)).join(QLatin1Char(' ')),
                    seeing ? units(onWire.value(i.index)).join(QLatin1Char(' ')) : QStringLiteral("(no capture)"),
                };
            }
            Cli::printTable({QStringLiteral("INTERFACE"), QStringLiteral("ADDRESS"), QStringLiteral("STATE"),
                             QStringLiteral("ROUTE"), QStringLiteral("RP_FILTER"), QStringLiteral("UNITS HEARD"),
                             QStringLiteral("UNITS ON THE WIRE")},
                            rows);
            Cli::out() << "rp_filter for all interfaces: " << rpAll << " (the larger of an interface's and this counts)\n";
            if (!(capture && capture->available()))
                Cli::out() << "Capture: " << (capture ? capture->problem() : QStringLiteral("demo mode")) << "\n";
            Cli::out() << "\n";
            for (const QString &line : LinkDiagnosis::lines(findings))
                Cli::out() << line << "\n";
            Cli::out().flush();
        }
        return anyHeard ? int(Cli::Success) : int(Cli::NotHeard);
    } catch (const VeltraError &e) {
        // A VeltraError anywhere above ends the command with its system text and Failed.
        return Cli::fail(name, e.systemText(), Cli::Failed);
    }
}

// The command is registered through a Cli::Registration object built at program start.
const Cli::Registration reg({QStringLiteral("doctor"), QStringLiteral("why no unit shows: interfaces, heartbeats, fixes"),
                             runDoctor});

} // namespace
