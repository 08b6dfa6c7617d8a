// veltra beside the window: while veltra-programmer holds UDP port 50000,
// the asking commands hear the units through a packet socket and send from
// an unbound one; without cap_net_raw, and for programming, veltra names
// the window as the port's holder and says what to do. The window runs
// offscreen in this namespace, the simulator in a second one.
#include "cli_runner.h"
#include "private_network.h"
#include "skip_or_fail.h"

#include <QFile>
#include <QJsonArray>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

// UnitA and UnitB are the ids given to the simulator with --ids, and its --firmware list pairs
// with them in order, so UnitA reports 2.5.0 and UnitB 2.4.9, which the list test and the version
// row check.
const QString UnitA = QStringLiteral("0011AABBCC51");
const QString UnitB = QStringLiteral("0011AABBCC52");

// True once any line of /proc/net/udp in this namespace shows port 50000, which the kernel writes
// as four hex digits (C350); false if the file can't be opened.
bool portHeld()
{
    QFile f(QStringLiteral("/proc/net/udp"));
    return f.open(QIODevice::ReadOnly) && f.readAll().contains(":C350 "); // 50000
}

} // namespace

// The simulator and the window start once in initTestCase and are shared by every test, and each
// test ends by checking that the window is still running after veltra has run beside it.
class TestCliBeside : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void listHearsUnitsBesideTheWindow();
    void askingBesideTheWindow_data();
    void askingBesideTheWindow();
    void withoutTheRightTheWindowIsNamed_data();
    void withoutTheRightTheWindowIsNamed();

private:
    // The environment given to both the window and every veltra run, so that they share one
    // configuration folder.
    QProcessEnvironment env() const;
    // The second namespace where the simulator runs; it is released in cleanupTestCase only after
    // both processes have ended.
    std::unique_ptr<PrivateNetwork::PeerHost> peer;
    QProcess sim;
    QProcess window;
    QTemporaryDir home;
};

void TestCliBeside::initTestCase()
{
    QString why;
    // Everything below needs the private namespace; when it can't be entered, why is passed to
    // VELTRA_SKIP_OR_FAIL.
    if (!PrivateNetwork::enter(true, &why))
        VELTRA_SKIP_OR_FAIL(why);
    // withoutTheRightTheWindowIsNamed drops cap_net_raw through setpriv, so it must be on the
    // path.
    if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        VELTRA_SKIP_OR_FAIL("setpriv (util-linux) is missing");
    peer = std::make_unique<PrivateNetwork::PeerHost>(QStringLiteral("beside"));
    QVERIFY(peer->ok());
    QVERIFY(home.isValid());
    // The simulator's errors show in the test log, while its standard output stays with the
    // QProcess.
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // ip netns exec starts the simulator inside the peer's namespace, with two units and a
    // heartbeat every 300 ms.
    sim.start(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("exec"), peer->name(),
                                     QStringLiteral(VELTRA_UNIT_SIM), QStringLiteral("--ids"), UnitA + QLatin1Char(',') + UnitB,
                                     QStringLiteral("--firmware"), QStringLiteral("2.5.0,2.4.9"),
                                     QStringLiteral("--heartbeat-ms"), QStringLiteral("300")});
    QVERIFY(sim.waitForStarted(5000));
    QProcessEnvironment windowEnv = env();
    // Only the window gets the offscreen platform, so it runs without a display.
    windowEnv.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    window.setProcessEnvironment(windowEnv);
    window.setProcessChannelMode(QProcess::ForwardedChannels);
    window.start(QStringLiteral(VELTRA_WINDOW), QStringList{});
    QVERIFY(window.waitForStarted(5000));
    // Every test assumes the window already holds UDP 50000, so the suite waits up to 20 s for the
    // bind.
    QTRY_VERIFY_WITH_TIMEOUT(portHeld(), 20000);
}

void TestCliBeside::cleanupTestCase()
{
    // The window stops before the simulator; each gets 5 s after SIGTERM before it is killed.
    for (QProcess *p : {&window, &sim}) {
        if (p->state() != QProcess::NotRunning) {
            p->terminate();
            if (!p->waitForFinished(5000)) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
    }
    peer.reset();
}

QProcessEnvironment TestCliBeside::env() const
{
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    // The configuration goes to the temporary folder, not the user's own.
    e.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    e.remove(QStringLiteral("USERPROFILE"));
    // SITE_PSK is the variable that the program row names with --passphrase-env.
    e.insert(QStringLiteral("SITE_PSK"), QStringLiteral("correct horse"));
    return e;
}

void TestCliBeside::listHearsUnitsBesideTheWindow()
{
    const CliResult r = runVeltra({QStringLiteral("list"), QStringLiteral("--seconds"), QStringLiteral("1.5"),
                                   QStringLiteral("--probe"), QStringLiteral("--json")},
                                  env());
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    // The units are keyed by their "unit" field; a missing id yields an empty object, and the
    // comparisons below then fail.
    QHash<QString, QJsonObject> byId;
    for (const QJsonValue &v : r.json().value(QStringLiteral("units")).toArray())
        byId.insert(v.toObject().value(QStringLiteral("unit")).toString(), v.toObject());
    QCOMPARE(byId.size(), 2);
    // Source and interface show that the heartbeat came from the peer's address over the local end
    // of the link.
    QCOMPARE(byId[UnitA].value(QStringLiteral("source")).toString(), peer->peerAddress());
    QCOMPARE(byId[UnitA].value(QStringLiteral("interface")).toString(), peer->localInterface());
    // The probe's replies came back too: sending works beside the window.
    QCOMPARE(byId[UnitA].value(QStringLiteral("firmware")).toString(), QStringLiteral("2.5.0"));
    QCOMPARE(byId[UnitB].value(QStringLiteral("firmware")).toString(), QStringLiteral("2.4.9"));
    QVERIFY(window.state() == QProcess::Running);
}

void TestCliBeside::askingBesideTheWindow_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    // Each row gives the command, a JSON key and an expected prefix; the info row expects UnitA
    // followed by ",*GETINFO".
    QTest::newRow("status") << QStringList{"status", UnitA} << "state" << "NOT ASSOCIATED";
    QTest::newRow("version") << QStringList{"version", UnitB} << "firmware" << "2.4.9";
    QTest::newRow("info") << QStringList{"info", UnitA} << "info" << UnitA + ",*GETINFO";
    QTest::newRow("survey") << QStringList{"survey", UnitA} << "unit" << UnitA;
    QTest::newRow("read") << QStringList{"read", UnitA} << "unit" << UnitA;
}

void TestCliBeside::askingBesideTheWindow()
{
    QFETCH(QStringList, args);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    const CliResult r = runVeltra(args + QStringList{QStringLiteral("--json")}, env());
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    // Only a prefix is compared, so longer replies still pass, and on failure both streams are
    // printed.
    QVERIFY2(r.json().value(key).toString().startsWith(expected), qPrintable(r.out + r.err));
}

void TestCliBeside::withoutTheRightTheWindowIsNamed_data()
{
    // Built from the window's pid when the rows are made, which is after initTestCase has started
    // it.
    const QString holder = QStringLiteral("UDP port 50000 is held by the Veltra Programmer window (pid %1).")
                               .arg(window.processId());
    QTest::addColumn<bool>("withoutRaw");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("said");
    // The list row also expects the setcap advice to name the full path of the veltra binary.
    QTest::newRow("list without cap_net_raw")
        << true << QStringList{"list", "--seconds", "0.5"}
        << QStringList{holder, "can't open one: Operation not permitted",
                       QStringLiteral("sudo setcap cap_net_raw+ep %1").arg(QLatin1String(VELTRA_CLI))};
    QTest::newRow("read without cap_net_raw") << true << QStringList{"read", UnitA}
                                              << QStringList{holder, "sudo setcap cap_net_raw+ep"};
    // Programming keeps cap_net_raw and must still fail, because it needs the port to itself.
    QTest::newRow("program") << false
                             << QStringList{"program", UnitA, "--ssid", "HomeNet", "--passphrase-env", "SITE_PSK"}
                             << QStringList{holder, "Programming needs the port to itself"};
}

void TestCliBeside::withoutTheRightTheWindowIsNamed()
{
    QFETCH(bool, withoutRaw);
    QFETCH(QStringList, args);
    QFETCH(QStringList, said);
    QProcess p;
    p.setProcessEnvironment(env());
    QStringList line = QStringList{QStringLiteral(VELTRA_CLI)} + args;
    // Root keeps every capability across exec unless the bounding set loses it.
    if (withoutRaw)
        line = QStringList{QStringLiteral("--bounding-set=-net_raw"), QStringLiteral("--inh-caps=-net_raw"),
                           QStringLiteral("--")}
            + line;
    // With withoutRaw, setpriv gets the options, "--", the veltra path and the arguments;
    // otherwise takeFirst removes the veltra path to start it directly, so {"program", UnitA, ...}
    // remains as its arguments.
    p.start(withoutRaw ? QStringLiteral("setpriv") : line.takeFirst(), line);
    QVERIFY(p.waitForFinished(30000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    // Each case must end with exit code 1, and stderr is shown if it doesn't.
    QVERIFY2(p.exitCode() == 1, qPrintable(err));
    for (const QString &s : said)
        QVERIFY2(err.contains(s), qPrintable(QStringLiteral("missing \"%1\" in:\n%2").arg(s, err)));
    QVERIFY(window.state() == QProcess::Running);
}

QTEST_GUILESS_MAIN(TestCliBeside)
#include "tst_cli_beside.moc"
