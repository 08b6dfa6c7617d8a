// veltra doctor on a technician's laptop (namespaces): a unit whose
// heartbeats the reverse-path filter drops is seen on the wire but never
// heard, and the fix it names makes the unit heard.
#include "cli_runner.h"
#include "laptop.h"
#include "private_network.h"
#include "skip_or_fail.h"

#include <QJsonArray>
#include <QTest>

namespace {
const QString Unit = QStringLiteral("0011AABBCC41");
}

class TestCliDoctor : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void namesTheReversePathFilter_data();
    void namesTheReversePathFilter();

private:
    QJsonObject lanInterface(const CliResult &r, const QString &name) const;
};

void TestCliDoctor::initTestCase()
{
    QString why;
    if (!PrivateNetwork::enter(false, &why))
        VELTRA_SKIP_OR_FAIL(why);
}

QJsonObject TestCliDoctor::lanInterface(const CliResult &r, const QString &name) const
{
    for (const QJsonValue &v : r.json().value(QStringLiteral("interfaces")).toArray())
        if (v.toObject().value(QStringLiteral("name")).toString() == name)
            return v.toObject();
    return {};
}

void TestCliDoctor::namesTheReversePathFilter_data()
{
    QTest::addColumn<int>("own");
    QTest::addColumn<int>("all");
    QTest::newRow("interface strict") << 1 << 0;
    QTest::newRow("all strict") << 0 << 1;
}

void TestCliDoctor::namesTheReversePathFilter()
{
    QFETCH(int, own);
    QFETCH(int, all);
    Laptop::Options options;
    options.unitAddress = QStringLiteral("169.254.99.2/24"); // outside the laptop's lan subnet
    Laptop laptop(QStringLiteral("doctor"), options);
    QVERIFY2(laptop.ok(), qPrintable(laptop.error()));
    QVERIFY(laptop.setReversePathFilter(own, all));
    QProcess sim;
    QVERIFY(laptop.startSimulator(sim, QStringLiteral(VELTRA_UNIT_SIM),
                                  {QStringLiteral("--ids"), Unit, QStringLiteral("--heartbeat-ms"), QStringLiteral("200")}));

    const QStringList args{QStringLiteral("doctor"), QStringLiteral("--seconds"), QStringLiteral("1.5"),
                           QStringLiteral("--json")};
    const CliResult dropped = runVeltra(args);
    QCOMPARE(dropped.exitCode, 3);
    QJsonObject lan = lanInterface(dropped, laptop.lanInterface());
    QCOMPARE(lan.value(QStringLiteral("units_on_wire")).toArray().toVariantList(), QVariantList{Unit});
    QCOMPARE(lan.value(QStringLiteral("units_heard")).toArray().size(), 0);
    QCOMPARE(lan.value(QStringLiteral("rp_filter")).toInt(), own);
    QCOMPARE(lanInterface(dropped, laptop.wifiInterface()).value(QStringLiteral("default_route")).toBool(), true);
    const QJsonObject finding = dropped.json().value(QStringLiteral("advice")).toArray().first().toObject();
    QVERIFY2(finding.value(QStringLiteral("text")).toString().contains(QStringLiteral("reverse-path filter drops")),
             qPrintable(finding.value(QStringLiteral("text")).toString()));
    const QStringList fix = finding.value(QStringLiteral("fix")).toVariant().toStringList();
    // Loose filtering on the interface alone, with sudo, and how to keep it.
    QCOMPARE(fix.value(0), QStringLiteral("sudo sysctl -w net.ipv4.conf.%1.rp_filter=2").arg(laptop.lanInterface()));
    QVERIFY2(fix.value(2).contains(QStringLiteral("| sudo tee /etc/sysctl.d/")), qPrintable(fix.join('\n')));
    // For people: the fix indented under its finding.
    const CliResult text = runVeltra({QStringLiteral("doctor"), QStringLiteral("--seconds"), QStringLiteral("1.5")});
    QVERIFY2(text.out.contains(QStringLiteral("\n    ") + fix.value(0) + QLatin1Char('\n')), qPrintable(text.out));

    // The fix it names works, run as it is given (as root here, sudo left out).
    QVERIFY(fix.value(0).startsWith(QStringLiteral("sudo ")));
    QVERIFY(PrivateNetwork::run(fix.value(0).mid(5)));
    const CliResult heard = runVeltra(args);
    QCOMPARE(heard.exitCode, 0);
    lan = lanInterface(heard, laptop.lanInterface());
    QCOMPARE(lan.value(QStringLiteral("units_heard")).toArray().toVariantList(), QVariantList{Unit});

    sim.terminate();
    sim.waitForFinished(5000);
}

QTEST_GUILESS_MAIN(TestCliDoctor)
#include "tst_cli_doctor.moc"
