// The standalone veltra-unit-sim over real UDP broadcasts. The whole test
// process first moves into a network namespace of its own, so neither the
// simulator it starts nor its own socket can reach any real network.
#include "private_network.h"
#include "skip_or_fail.h"
#include "program_commands.h"
#include "unit_message.h"

#include <QFile>
#include <QNetworkDatagram>
#include <QProcess>
#include <QTest>
#include <QUdpSocket>

#include <sys/socket.h>

using Datagrams = QList<QByteArray>;

namespace {

// The two ids differ only in their last hex digit. They are joined with a comma for --ids, and the
// test expects the second id to take the second --firmware value, since its heartbeat reports
// 2.4.9.
const QByteArray Unit1 = "0011AABBCCDD";
const QByteArray Unit2 = "0011AABBCCDE";

// Reads the link behind this thread's network-namespace entry, for example "net:[...]". An
// unreadable link gives an empty result, so comparing the value before and after entering tells
// whether the namespace really changed.
QByteArray ownNetworkNamespace()
{
    return QFile::symLinkTarget(QStringLiteral("/proc/thread-self/ns/net")).toLatin1();
}

// Broadcasts need an interface with an address and a default route. A dummy
// interface where the kernel has one, else a veth pair with both ends here.
bool addLinkLocalInterface()
{
    // The address, bring-up and default-route steps serve either kind of interface. The default
    // route is what gives a send to the broadcast address a way out.
    const QString address = QStringLiteral(
        "ip addr add 169.254.77.1/16 dev vsim0 && ip link set vsim0 up && ip route add default dev vsim0");
    // The dummy interface is tried first. Only if that branch fails does the veth pair get
    // created, with its far end brought up so the link can carry traffic.
    return (PrivateNetwork::run(QStringLiteral("ip link add vsim0 type dummy")) && PrivateNetwork::run(address))
        || (PrivateNetwork::run(QStringLiteral("ip link add vsim0 type veth peer name vsim1 && ip link set vsim1 up"))
            && PrivateNetwork::run(address));
}

} // namespace

// Qt Test runs initTestCase before the other slots, and each _data slot before its test.
class TestSimProcess : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void answersCommandsOverUdp();
    void refusesBadOptions_data();
    void refusesBadOptions();

private:
    // Set only at the end of initTestCase, once every isolation step has passed. Both tests check
    // it first, so neither starts the simulator outside the private namespace.
    bool m_isolated = false;
};

// The order matters: the namespace has to be read before entering so there is something to compare
// with, and the interface has to be added after entering so it lands in the private namespace.
void TestSimProcess::initTestCase()
{
    if (!PrivateNetwork::available())
        VELTRA_SKIP_OR_FAIL(QStringLiteral("needs root to create a network namespace for the simulator"));
    const QByteArray before = ownNetworkNamespace();
    QString why;
    QVERIFY2(PrivateNetwork::enter(false, &why), qPrintable(why));
    // The isEmpty check covers the case where the first read failed. An empty "before" differs
    // from any later value, so the != alone would pass.
    QVERIFY2(ownNetworkNamespace() != before && !before.isEmpty(), "not in a namespace of its own");
    QVERIFY2(addLinkLocalInterface(), "cannot give the namespace a link-local interface");
    m_isolated = true;
}

void TestSimProcess::answersCommandsOverUdp()
{
    // Refuses to broadcast at all unless the process is known to be isolated.
    QVERIFY(m_isolated);
    // The simulator shares the port, so this socket hears every broadcast too.
    QUdpSocket socket;
    // ShareAddress with ReuseAddressHint lets this socket and the simulator bind the same UDP port
    // at once.
    QVERIFY(socket.bind(QHostAddress(QHostAddress::AnyIPv4), UnitMessage::Port,
                        QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint));
    // SO_BROADCAST is set on the raw descriptor so the kernel allows the writes to the broadcast
    // address below.
    const int on = 1;
    QCOMPARE(::setsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_BROADCAST, &on, sizeof on), 0);
    Datagrams heard;
    // Drains every pending datagram on each readyRead. Datagrams longer than 8192 bytes are cut to
    // that size. Because the socket hears its own broadcasts, "heard" also fills with the commands
    // this test sends.
    connect(&socket, &QUdpSocket::readyRead, this, [&] {
        while (socket.hasPendingDatagrams()) {
            const QNetworkDatagram d = socket.receiveDatagram(8192);
            if (!d.isValid())
                break;
            heard << d.data();
        }
    });
    // The prefix unit + ",*" keeps only replies from that unit and drops this test's own commands,
    // which carry ",#" instead. Matches come back in arrival order, for example
    // "0011AABBCCDE,*VA45HB,2.4.9\r" for a Unit2 heartbeat.
    auto repliesOf = [&heard](const QByteArray &unit, UnitMessage::ReplyKind kind) {
        Datagrams out;
        for (const QByteArray &d : heard)
            if (d.startsWith(unit + ",*") && UnitMessage::classify(d) == kind)
                out << d;
        return out;
    };
    Datagrams sent;
    // Each command is broadcast, checked to have gone out whole, and recorded in "sent". The
    // simulator's stdout is later compared line by line against "sent".
    auto send = [&](const QByteArray &unit, const QByteArray &text) {
        const QByteArray d = UnitMessage::buildCommand(unit, text);
        QCOMPARE(socket.writeDatagram(d, QHostAddress(QHostAddress::Broadcast), UnitMessage::Port), qint64(d.size()));
        sent << d;
    };

    // The simulator serves both ids from one process. HomeNet is given a level, a pass phrase, a
    // security and a BSSID, while Guest gets only a name and a level. The 200 ms heartbeat and 300
    // ms restart keep the waits below short.
    QProcess sim;
    sim.start(QStringLiteral(VELTRA_UNIT_SIM),
              {QStringLiteral("--ids"), QString::fromLatin1(Unit1 + ',' + Unit2), QStringLiteral("--firmware"),
               QStringLiteral("2.5.0,2.4.9"), QStringLiteral("--networks"),
               QStringLiteral("HomeNet:-65:secret-pass:wpa:001122334455,Guest:-90"), QStringLiteral("--heartbeat-ms"),
               QStringLiteral("200"), QStringLiteral("--restart-ms"), QStringLiteral("300")});
    QVERIFY(sim.waitForStarted());

    // Heartbeats show both units are up and broadcasting.
    QTRY_VERIFY_WITH_TIMEOUT(!repliesOf(Unit1, UnitMessage::Heartbeat).isEmpty()
                                 && !repliesOf(Unit2, UnitMessage::Heartbeat).isEmpty(),
                             10000);
    QCOMPARE(repliesOf(Unit2, UnitMessage::Heartbeat).first(), Unit2 + ",*VA45HB,2.4.9\r");

    // QTRY_COMPARE needs the list to equal exactly one reply, so a duplicated VERSION answer would
    // fail the test.
    send(Unit2, ",#VERSION");
    QTRY_COMPARE_WITH_TIMEOUT(repliesOf(Unit2, UnitMessage::Version), Datagrams{Unit2 + ",*VERSION,2.4.9\r"}, 10000);
    // The survey answers one datagram per network, in the order given to --networks. Guest, given
    // without a security, shows up as OPEN.
    send(Unit1, ",#SITESURVEY");
    QTRY_COMPARE_WITH_TIMEOUT(repliesOf(Unit1, UnitMessage::SiteSurvey),
                              (Datagrams{Unit1 + ",*SITESURVEY,HomeNet,-65,WPA2,001122334455\r",
                                         Unit1 + ",*SITESURVEY,Guest,-90,OPEN,025336D4EC83\r"}),
                              10000);
    // Only the addressed unit answers the survey.
    QVERIFY(repliesOf(Unit2, UnitMessage::SiteSurvey).isEmpty());

    // Only SSID and pass phrase are filled in; every other entry keeps its default. The built
    // commands end with the apply step that sends the unit into its restart.
    ProgramEntries entries;
    entries.ssid = "HomeNet";
    entries.passPhrase = "secret-pass";
    for (const QByteArray &text : BuildProgramCommands(entries))
        send(Unit1, text);
    // Back from its restart, the unit is on the network.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            send(Unit1, ",#STATUS");
            QTest::qWait(100);
            return repliesOf(Unit1, UnitMessage::Status)
                .contains(Unit1 + ",*STATUS,AUTHENTICATED,-65,001122334455\r");
        }(),
        15000);

    // The test expects the simulator to handle the termination signal, exit normally with code 0
    // and report "stopped" on stderr.
    sim.terminate();
    QVERIFY(sim.waitForFinished(10000));
    QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim.exitCode(), 0);

    // One stdout line per command, in the order they went out.
    Datagrams logged = sim.readAllStandardOutput().split('\n');
    QCOMPARE(logged.takeLast(), QByteArray());
    // "sent" holds commands to both units, so the log must carry every command the simulator
    // received from either unit, in sending order, in printable form.
    Datagrams expected;
    for (const QByteArray &d : sent)
        expected << UnitMessage::printableText(d).toLatin1();
    QCOMPARE(logged, expected);
    QVERIFY(sim.readAllStandardError().contains("stopped"));
}

// Each row is an invalid option set that must stop the simulator before it does anything.
void TestSimProcess::refusesBadOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("bad id") << QStringList{QStringLiteral("--ids"), QStringLiteral("0011")};
    QTest::newRow("bad network") << QStringList{QStringLiteral("--networks"), QStringLiteral("HomeNet:loud")};
    // Two ids are given while --units asks for only one.
    QTest::newRow("units below ids") << QStringList{QStringLiteral("--units"), QStringLiteral("1"), QStringLiteral("--ids"),
                                                    QStringLiteral("0011AABBCCDD,0011AABBCCDE")};
    QTest::newRow("negative heartbeat") << QStringList{QStringLiteral("--heartbeat-ms"), QStringLiteral("-5")};
    QTest::newRow("stray argument") << QStringList{QStringLiteral("extra")};
    QTest::newRow("programmed for an open network")
        << QStringList{QStringLiteral("--networks"), QStringLiteral("Guest:-70"), QStringLiteral("--programmed-for"),
                       QStringLiteral("Guest")};
    QTest::newRow("unknown signal model") << QStringList{QStringLiteral("--signal"), QStringLiteral("wobble")};
    QTest::newRow("scripted level above 0 dBm")
        << QStringList{QStringLiteral("--signal"), QStringLiteral("script:-60,5")};
}

// waitForFinished also returns false if the program never started, so a missing binary fails here
// rather than at the exit code.
void TestSimProcess::refusesBadOptions()
{
    QVERIFY(m_isolated);
    QFETCH(QStringList, arguments);
    QProcess sim;
    sim.start(QStringLiteral(VELTRA_UNIT_SIM), arguments);
    QVERIFY(sim.waitForFinished(10000));
    // Exit code 2 is the expected refusal. Stdout must stay empty and stderr must point the user
    // at --help.
    QCOMPARE(sim.exitCode(), 2);
    QVERIFY(sim.readAllStandardOutput().isEmpty());
    QVERIFY(sim.readAllStandardError().contains("--help"));
}

QTEST_GUILESS_MAIN(TestSimProcess)
#include "test_sim_process.moc"
