// veltra-unit-sim: simulated Veltra units on UDP port 50000, for trying the
// programmer without hardware. It broadcasts, so run it only on an isolated
// network (for example inside a network namespace of its own).
#include "reply_parsing.h"
#include "sim_defaults.h"
#include "sim_host.h"
#include "sim_options.h"
#include "sim_protocol.h"
#include "unit_message.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QNetworkDatagram>
#include <QSocketNotifier>
#include <QUdpSocket>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Self-pipe for signals: the handler writes to end 1, and a QSocketNotifier on end 0 wakes the
// event loop. Both ends stay -1 until socketpair in main fills them.
int g_signalPipe[2] = {-1, -1};

// Runs in signal context, so it does nothing but write one byte. The byte's value is never looked
// at; only its arrival counts.
void onSignal(int)
{
    const char byte = 1;
    // The count written is not checked.
    [[maybe_unused]] const auto n = ::write(g_signalPipe[1], &byte, 1);
}

void printLine(std::FILE *stream, const QByteArray &line)
{
    std::fprintf(stream, "%s\n", line.constData());
    // Flushing after every line lets a reader on a pipe see each command as it arrives, rather
    // than when the buffer fills.
    std::fflush(stream);
}

void note(const QByteArray &line)
{
    printLine(stderr, "veltra-unit-sim: " + line);
}

// Exit status 2 marks a usage error, as against 1 when the signal pipe or the socket cannot be set
// up.
[[noreturn]] void usageError(const QString &text)
{
    note(text.toLocal8Bit());
    note("see --help");
    std::exit(2);
}

// Shown by --help above the option list.
const char *const Description =
    "Simulated Veltra units for the Veltra Programmer.\n"
    "\n"
    "Binds UDP 0.0.0.0:50000 (broadcast on, address shared so that a test\n"
    "listener may bind it too), takes the program's commands and answers them,\n"
    "and sends heartbeats and replies as broadcasts to 255.255.255.255:50000.\n"
    "Units are told apart by the unit id at the front of each text.\n"
    "Run it only on an isolated network, such as a network namespace.\n"
    "\n"
    "Every command heard is written to standard output, one per line, with\n"
    "bytes 0..31 shown as <n> (the terminator as <13>). Notes about what the\n"
    "units did go to standard error. SIGTERM or SIGINT ends it cleanly.\n"
    "\n"
    "Units answer STATUS, SITESURVEY, VERSION, GETINFO, GETSETTINGS and keep\n"
    "the set-commands; SETAPPLYCHANGES puts the settings in force and restarts\n"
    "the unit (silent for --restart-ms). A unit is AUTHENTICATED when its SSID\n"
    "and pass phrase (or selected WEP key) match one of its networks,\n"
    "ASSOCIATED when only the SSID does, NOT ASSOCIATED otherwise. Firmware\n"
    "below 2.5.0 does not answer GETSETTINGS. --silent-after and --ignore\n"
    "make units that fail: one that dies mid-run, one that keeps old values.\n"
    "--refuse-passphrase makes units whose access point refuses a pass phrase,\n"
    "and --signal makes the level move, for aiming and for watching it.";

} // namespace

int main(int argc, char *argv[])
{
    // The core application has to exist before the parser processes arguments and before sockets,
    // notifiers and timers are made.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("veltra-unit-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(Description));
    parser.addHelpOption();
    const QCommandLineOption unitsOption(
        QStringLiteral("units"),
        QStringLiteral("Number of units (default: as many as --ids, at least 1). Units beyond --ids get ids "
                       "02564C000001, 02564C000002, ..."),
        QStringLiteral("N"));
    const QCommandLineOption idsOption(
        QStringLiteral("ids"),
        QStringLiteral("Unit ids, comma-separated, 12 hexadecimal digits each (colons allowed), "
                       "e.g. 0011AABBCCDD,00:11:AA:BB:CC:DE."),
        QStringLiteral("LIST"));
    const QCommandLineOption firmwareOption(
        QStringLiteral("firmware"),
        QStringLiteral("Firmware version texts, comma-separated, one per unit in order; the last one repeats "
                       "(default 2.5.0). The program reads settings only from 2.5.0 on."),
        QStringLiteral("LIST"));
    const QCommandLineOption networksOption(
        QStringLiteral("networks"),
        QStringLiteral("Networks every unit hears, comma-separated, each SSID:SIGNAL[:SECRET[:KIND[:BSSID]]]. "
                       "SIGNAL in dBm (-120..0). KIND: wpa (SECRET is the pass phrase), wep (SECRET is the key "
                       "in hexadecimal digits) or open; default wpa with a SECRET, open without. BSSID: 12 "
                       "hexadecimal digits, derived from the SSID when left out. A backslash escapes the next "
                       "character (\\: \\, \\\\). Default: the demo networks "
                       "HomeNet:-58:veltra-demo, Warehouse-AP:-74:forklift42, "
                       "OldCamera-WEP:-85:0123456789ABCDEF0123456789:wep, Guest:-91. "
                       "An empty LIST gives units that hear no network."),
        QStringLiteral("LIST"));
    const QCommandLineOption heartbeatOption(
        QStringLiteral("heartbeat-ms"),
        QStringLiteral("Heartbeat period of every unit in milliseconds (default %1; 0 sends none).")
            .arg(SimHost::DefaultHeartbeatMs),
        QStringLiteral("MS"));
    const QCommandLineOption restartOption(
        QStringLiteral("restart-ms"),
        QStringLiteral("How long a unit stays silent after SETAPPLYCHANGES, in milliseconds (default %1).")
            .arg(SimHost::DefaultRestartMs),
        QStringLiteral("MS"));
    const QCommandLineOption silentOption(
        QStringLiteral("silent-after"),
        QStringLiteral("Every unit loses power after it has heard N commands addressed to it (0: at once), or "
                       "after the first command with the keyword KEYWORD (e.g. SETROAMPERIODMS, the first of a "
                       "programming run): it carries out and answers that command, then never answers or sends "
                       "heartbeats again."),
        QStringLiteral("N|KEYWORD"));
    const QCommandLineOption ignoreOption(
        QStringLiteral("ignore"),
        QStringLiteral("Set-commands every unit takes without keeping them, comma-separated keywords such as "
                       "SETSSID,SETPSK: the unit comes back with what it held before."),
        QStringLiteral("LIST"));
    const QCommandLineOption programmedOption(
        QStringLiteral("programmed-for"),
        QStringLiteral("Every unit starts programmed for this WPA network of --networks (its SSID and pass "
                       "phrase), as a unit set up before; with --ignore SETPSK it keeps that pass phrase."),
        QStringLiteral("SSID"));
    const QCommandLineOption signalOption(
        QStringLiteral("signal"),
        QStringLiteral("How the level in status replies moves, one step per reply: fixed (the network's level, "
                       "the default), drift (a walk within %1 dB of it; each unit its own), drift:SPAN, or "
                       "script:L1,L2,... (levels in dBm, taken in turn, over and over).")
            .arg(SimSignal::DefaultDriftDb),
        QStringLiteral("MODEL"));
    const QCommandLineOption refuseOption(
        QStringLiteral("refuse-passphrase"),
        QStringLiteral("The access points refuse this pass phrase: a unit programmed with it reports ASSOCIATED "
                       "(joined, pass phrase refused) instead of AUTHENTICATED."),
        QStringLiteral("PHRASE"));
    parser.addOptions({unitsOption, idsOption, firmwareOption, networksOption, heartbeatOption, restartOption,
                       silentOption, ignoreOption, programmedOption, signalOption, refuseOption});
    // process handles --help itself and ends the program on an unknown option. Positional
    // arguments are left for the check below.
    parser.process(app);
    if (!parser.positionalArguments().isEmpty())
        usageError(QStringLiteral("unexpected argument %1").arg(parser.positionalArguments().first()));

    // Reads an optional whole-number option. An absent option gives fallback, and anything that is
    // not a whole number within low..high ends the program through usageError. For example,
    // --units 0 fails because low is 1.
    auto wholeOption = [&](const QCommandLineOption &option, int fallback, int low, int high) {
        if (!parser.isSet(option))
            return fallback;
        const auto value = ReplyParsing::wholeNumber(parser.value(option).toLatin1());
        if (!value || *value < low || *value > high)
            usageError(QStringLiteral("--%1 must be a whole number from %2 to %3")
                           .arg(option.names().first())
                           .arg(low)
                           .arg(high));
        return *value;
    };
    // count stays 0 when --units is absent, since the range check applies only to a value actually
    // given; buildUnits receives that 0 as it is.
    const int count = wholeOption(unitsOption, 0, 1, 250);
    const int heartbeatMs = wholeOption(heartbeatOption, SimHost::DefaultHeartbeatMs, 0, 3600000);
    const int restartMs = wholeOption(restartOption, SimHost::DefaultRestartMs, 0, 3600000);
    // --silent-after takes either a number or a command keyword. wholeNumber decides which it is,
    // and a text that is neither is refused.
    const QByteArray silentAfter = parser.value(silentOption).toLatin1();
    const auto silentCount = ReplyParsing::wholeNumber(silentAfter);
    if (parser.isSet(silentOption) && !silentCount && !SimOptions::isCommandKeyword(silentAfter))
        usageError(QStringLiteral("--silent-after must be a number of commands or a command keyword"));
    // A number is range-checked separately, after the keyword test has let it through.
    if (silentCount && (*silentCount < 0 || *silentCount > 1000000))
        usageError(QStringLiteral("--silent-after must be a whole number from 0 to 1000000"));

    QString error;
    // Each of these parsers signals failure with an empty optional and a message in error, which
    // usageError then prints.
    const auto ids = SimOptions::parseIds(parser.value(idsOption).toLatin1(), &error);
    if (!ids)
        usageError(error);
    const auto firmware = SimOptions::parseFirmware(parser.value(firmwareOption).toLatin1(), &error);
    if (!firmware)
        usageError(error);
    // Only an absent --networks uses the demo networks. A given but empty value still goes to
    // parseNetworks.
    auto networks = parser.isSet(networksOption)
        ? SimOptions::parseNetworks(parser.value(networksOption).toLatin1(), &error)
        : std::optional<QList<SimWifiNetwork>>(SimDefaults::networks());
    if (!networks)
        usageError(error);
    const auto units = SimOptions::buildUnits(count, *ids, *firmware, *networks, &error);
    if (!units)
        usageError(error);
    const auto ignored = SimOptions::parseIgnoredCommands(parser.value(ignoreOption).toLatin1(), &error);
    if (!ignored)
        usageError(error);
    // Without --signal, the default-constructed model is used.
    const auto signal = parser.isSet(signalOption)
        ? SimSignal::parse(parser.value(signalOption).toLatin1(), &error)
        : std::optional<SimSignal>(SimSignal());
    if (!signal)
        usageError(error);
    SimSettings held;
    // Only WPA networks are searched, so an SSID that matches just a WEP or open network leaves
    // held.ssid empty and is refused. If several WPA networks match, the last one's pass phrase is
    // kept.
    if (parser.isSet(programmedOption)) {
        const QByteArray ssid = parser.value(programmedOption).toLatin1();
        for (const SimWifiNetwork &n : *networks)
            if (n.ssid == ssid && n.security == SimWifiNetwork::Security::Wpa) {
                held.ssid = n.ssid;
                held.passPhrase = n.secret;
            }
        if (held.ssid.isEmpty())
            usageError(QStringLiteral("--programmed-for must name a WPA network of --networks"));
    }

    // Signals only write a byte; the event loop reads it and quits.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0) {
        note("cannot create the signal pipe");
        return 1;
    }
    // The notifier fires when the handler's byte arrives and quits the loop. app.exec then returns
    // and host.stop runs.
    QSocketNotifier signalNotifier(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
    // The struct is zero-filled, so no flags are set, and the empty mask blocks no further signals
    // while the handler runs.
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);

    QUdpSocket socket;
    // ShareAddress with ReuseAddressHint lets a test listener bind port 50000 alongside this
    // socket.
    if (!socket.bind(QHostAddress(QHostAddress::AnyIPv4), UnitMessage::Port,
                     QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
        note("cannot bind UDP port 50000: " + socket.errorString().toLocal8Bit());
        return 1;
    }
    const int on = 1;
    // Set on the raw descriptor; the kernel refuses sends to a broadcast address from a socket
    // without SO_BROADCAST.
    if (::setsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
        note("cannot enable broadcast on the socket");
        return 1;
    }

    // Every reply and heartbeat goes out as a broadcast to port 50000. A short or failed send is
    // only noted, never retried.
    SimHost host([&socket](const QByteArray &datagram) {
        const qint64 sent = socket.writeDatagram(datagram, QHostAddress(QHostAddress::Broadcast), UnitMessage::Port);
        if (sent != datagram.size())
            note("send failed: " + socket.errorString().toLocal8Bit());
    });
    // Commands go to stdout and notes to stderr, so a test can read the commands alone.
    host.setCommandLog([](const QByteArray &line) { printLine(stdout, line); });
    host.setNoteLog(note);
    host.setHeartbeatInterval(heartbeatMs);
    host.setRestartDuration(restartMs);
    QByteArray idList;
    for (const SimUnit &u : *units) {
        // With --programmed-for, each unit is rebuilt with the same id, firmware and networks, but
        // with the held settings in place of its own.
        SimUnit &added = host.addUnit(held.ssid.isEmpty() ? u : SimUnit(u.id(), u.firmware(), u.networks(), held));
        added.setIgnoredCommands(*ignored);
        // unitCount is read after the add: 1 for the first unit, 2 for the next, and so on, so
        // each unit gets its own seed.
        added.setSignal(signal->reseeded(quint32(host.unitCount())));
        added.setRefusedPassPhrase(parser.value(refuseOption).toLatin1());
        // A number takes precedence over a keyword. An empty silentAfter means the option was not
        // given.
        if (silentCount)
            added.setSilentAfter(*silentCount);
        else if (!silentAfter.isEmpty())
            added.setSilentAfterCommand(silentAfter);
        // Builds the startup note, e.g. "02564C000001 (2.5.0) 02564C000002 (2.5.0)".
        idList += (idList.isEmpty() ? "" : " ") + u.id() + " (" + u.firmware() + ")";
    }

    // Reads every pending datagram on each readyRead, not just one.
    QObject::connect(&socket, &QUdpSocket::readyRead, &host, [&socket, &host] {
        while (socket.hasPendingDatagrams()) {
            // A payload larger than 8192 bytes is cut to that size.
            const QNetworkDatagram d = socket.receiveDatagram(8192);
            if (!d.isValid())
                break; // a receive error: drop it, wait for the next datagram
            // The simulator's own broadcasts arrive here too. SimHost::receive drops whatever
            // looks like a unit reply.
            host.receive(d.data());
        }
    });

    note("listening on 0.0.0.0:50000, units " + idList);
    // Started after the readyRead connection, so the first heartbeats go out with everything
    // already wired.
    host.start();
    const int rc = app.exec();
    // Heartbeats are stopped after the loop ends; host is then destroyed before the socket its
    // sender uses, being declared after it.
    host.stop();
    note("stopped");
    return rc;
}
