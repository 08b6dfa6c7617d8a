// veltra against veltra-unit-sim: the test moves into a network namespace
// of its own, the simulator runs in a second one joined by a veth pair, and
// veltra runs as a process in the first. JSON output is parsed, not matched.
#include "cli_runner.h"
#include "private_network.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

const QString UnitA = QStringLiteral("0011AABBCC01");
const QString UnitB = QStringLiteral("0011AABBCC02");

} // namespace

class TestCliEndToEnd : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void listFindsUnitsAndTheirInterface();
    void queries_data();
    void queries();
    void silentUnitIsNotHeard();

private:
    // Starts veltra-unit-sim in the peer namespace with these arguments.
    std::unique_ptr<QProcess> startSim(const QStringList &args);
    QProcessEnvironment fastEnv() const;
    std::unique_ptr<PrivateNetwork::PeerHost> peer;
    std::unique_ptr<QProcess> sim;
    QTemporaryDir home;
};

void TestCliEndToEnd::initTestCase()
{
    QString why;
    if (!PrivateNetwork::enter(true, &why))
        QSKIP(qPrintable(why));
    peer = std::make_unique<PrivateNetwork::PeerHost>(QStringLiteral("clie2e"));
    QVERIFY(peer->ok());
    QVERIFY(home.isValid());
    sim = startSim({QStringLiteral("--ids"), UnitA + QLatin1Char(',') + UnitB, QStringLiteral("--firmware"),
                    QStringLiteral("2.5.0,2.4.9"), QStringLiteral("--heartbeat-ms"), QStringLiteral("300"),
                    QStringLiteral("--restart-ms"), QStringLiteral("500")});
    QVERIFY(sim);
}

void TestCliEndToEnd::cleanupTestCase()
{
    if (sim) {
        sim->terminate();
        sim->waitForFinished(5000);
    }
    sim.reset();
    peer.reset();
}

std::unique_ptr<QProcess> TestCliEndToEnd::startSim(const QStringList &args)
{
    auto p = std::make_unique<QProcess>();
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(QStringLiteral("ip"), QStringList{QStringLiteral("netns"), QStringLiteral("exec"), peer->name(),
                                               QStringLiteral(VELTRA_UNIT_SIM)}
                                       + args);
    if (!p->waitForStarted(5000))
        return nullptr;
    return p;
}

QProcessEnvironment TestCliEndToEnd::fastEnv() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELTRA_TIME_FACTOR"), QStringLiteral("0.2"));
    // The programming record and saved defaults go to a folder of the test's.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    env.remove(QStringLiteral("USERPROFILE"));
    return env;
}

void TestCliEndToEnd::listFindsUnitsAndTheirInterface()
{
    const CliResult r = runVeltra({QStringLiteral("list"), QStringLiteral("--seconds"), QStringLiteral("1.5"),
                                   QStringLiteral("--probe"), QStringLiteral("--json")},
                                  fastEnv());
    QCOMPARE(r.exitCode, 0);
    const QJsonArray units = r.json().value(QStringLiteral("units")).toArray();
    QCOMPARE(units.size(), 2);
    QHash<QString, QJsonObject> byId;
    for (const QJsonValue &v : units)
        byId.insert(v.toObject().value(QStringLiteral("unit")).toString(), v.toObject());
    QVERIFY(byId.contains(UnitA) && byId.contains(UnitB));
    QCOMPARE(byId[UnitA].value(QStringLiteral("source")).toString(), peer->peerAddress());
    QVERIFY(byId[UnitA].value(QStringLiteral("interface")).toString().startsWith(QLatin1String("vta")));
    QCOMPARE(byId[UnitA].value(QStringLiteral("firmware")).toString(), QStringLiteral("2.5.0"));
    QCOMPARE(byId[UnitB].value(QStringLiteral("firmware")).toString(), QStringLiteral("2.4.9"));
}

void TestCliEndToEnd::queries_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    QTest::newRow("status") << QStringList{"status", UnitA} << "state" << "NOT ASSOCIATED";
    QTest::newRow("version") << QStringList{"version", "00:11:aa:bb:cc:02"} << "firmware" << "2.4.9";
    QTest::newRow("info") << QStringList{"info", UnitA} << "info" << UnitA + ",*GETINFO";
}

void TestCliEndToEnd::queries()
{
    QFETCH(QStringList, args);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    const CliResult r = runVeltra(args + QStringList{QStringLiteral("--json")}, fastEnv());
    QCOMPARE(r.exitCode, 0);
    const QJsonObject o = r.json();
    QVERIFY2(o.value(key).toString().startsWith(expected), qPrintable(r.out + r.err));
}

void TestCliEndToEnd::silentUnitIsNotHeard()
{
    const CliResult r = runVeltra({QStringLiteral("status"), QStringLiteral("0011AABBCCFF"), QStringLiteral("--wait"),
                                   QStringLiteral("0.5")},
                                  fastEnv());
    QCOMPARE(r.exitCode, 3);
    QVERIFY2(r.err.contains(QStringLiteral("00:11:AA:BB:CC:FF did not answer")), qPrintable(r.err));
}

QTEST_GUILESS_MAIN(TestCliEndToEnd)
#include "tst_cli_e2e.moc"
