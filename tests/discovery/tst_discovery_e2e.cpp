// The real window in a network namespace of its own, at normal speed, and
// veltra-unit-sim with two units in a second namespace joined by a veth pair:
// heartbeats, a selection with the mouse, and what the simulator answers.
#include "disc_support.h"
#include "handler_timer.h"
#include "list_box.h"
#include "private_network.h"
#include "skip_or_fail.h"
#include "time_base.h"

#include <QLineEdit>
#include <QProcess>
#include <QPushButton>

using namespace Disc;

namespace {

const QByteArray UnitA = "0011AABBCCDD";
const QByteArray UnitB = "0011AABBCCEE";

// The simulator's log lines (printable form) of commands naming the unit,
// with repeats in a row folded into one.
QStringList commandsFor(const QStringList &log, const QByteArray &id)
{
    QStringList out;
    for (const QString &line : log)
        if (line.startsWith(QString::fromLatin1(id + ",#")) && (out.isEmpty() || out.last() != line))
            out << line;
    return out;
}

} // namespace

class TestDiscoveryEndToEnd : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void twoSimulatedUnits();

private:
    std::unique_ptr<PrivateNetwork::PeerHost> peer;
};

void TestDiscoveryEndToEnd::initTestCase()
{
    QString why;
    if (!PrivateNetwork::enter(true, &why))
        VELTRA_SKIP_OR_FAIL(why);
    TimeBase::setFactor(1.0);
    peer = std::make_unique<PrivateNetwork::PeerHost>(QStringLiteral("disce2e"));
    QVERIFY(peer->ok());
}

void TestDiscoveryEndToEnd::cleanupTestCase()
{
    peer.reset();
}

void TestDiscoveryEndToEnd::twoSimulatedUnits()
{
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    // The simulator starts after the window, so the window hears every unit's
    // first heartbeat, sent in unit order.
    QProcess sim;
    QStringList simLog, simNotes;
    connect(&sim, &QProcess::readyReadStandardOutput, this, [&] {
        sim.setReadChannel(QProcess::StandardOutput);
        while (sim.canReadLine())
            simLog << QString::fromLatin1(sim.readLine()).chopped(1);
    });
    connect(&sim, &QProcess::readyReadStandardError, this, [&] {
        simNotes << QString::fromLocal8Bit(sim.readAllStandardError());
    });
    sim.start(QStringLiteral("ip"),
              {QStringLiteral("netns"), QStringLiteral("exec"), peer->name(), QStringLiteral(VELTRA_UNIT_SIM),
               QStringLiteral("--ids"), QString::fromLatin1(UnitA + ',' + UnitB), QStringLiteral("--firmware"),
               QStringLiteral("2.5.0,2.4.9"), QStringLiteral("--networks"),
               QStringLiteral("HomeNet:-58:veltra-demo:wpa:00A0C5112233,Cafe\\,Bar:-80::open:00A0C5445566,"
                              "OpenCam:-72::open:0a1b2c3d4e5f"),
               QStringLiteral("--heartbeat-ms"), QStringLiteral("200"), QStringLiteral("--restart-ms"),
               QStringLiteral("300")});
    QVERIFY(sim.waitForStarted());
    auto stopSim = qScopeGuard([&] {
        sim.terminate();
        if (!sim.waitForFinished(5000))
            sim.kill();
    });

    // Both units listed once, in the order first heard, however often they beat.
    const QStringList units{"00:11:AA:BB:CC:DD", "00:11:AA:BB:CC:EE"};
    QTRY_COMPARE_WITH_TIMEOUT(items(form.LBUnits), units, 10000);
    const auto heartbeats = [&] {
        return lines(form.unfiltered).filter(QStringLiteral(",*VA45HB,")).size();
    };
    QTRY_VERIFY_WITH_TIMEOUT(heartbeats() >= 10, 10000);
    QCOMPARE(items(form.LBUnits), units);

    // The mouse selects the first unit.
    QListWidgetItem *item = form.LBUnits->item(0);
    QTest::mouseClick(form.LBUnits->viewport(), Qt::LeftButton, {}, form.LBUnits->visualItemRect(item).center());
    QCOMPARE(form.SelectedUnitId, UnitA);
    QCOMPARE(form.LSelected->text(), QStringLiteral("Step 1: Select Unit: 00:11:AA:BB:CC:DD"));

    // Survey, then version, then status, all naming the selected unit.
    QTRY_VERIFY_WITH_TIMEOUT(commandsFor(simLog, UnitA).size() >= 3, 10000);
    QCOMPARE(commandsFor(simLog, UnitA).mid(0, 3),
             QStringList({"0011AABBCCDD,#SITESURVEY<13>", "0011AABBCCDD,#VERSION<13>", "0011AABBCCDD,#STATUS<13>"}));
    QCOMPARE(commandsFor(simLog, UnitB), QStringList());

    // What the simulator answered is on show.
    QTRY_COMPARE_WITH_TIMEOUT(items(form.LBSites),
                              QStringList({"[HomeNet,-58,WPA2,00A0C5112233]", "[Cafe,Bar,-80,OPEN,00A0C5445566]",
                                           "[OpenCam,-72,OPEN,0A1B2C3D4E5F]"}),
                              5000);
    QCOMPARE(form.LFirmwareVersion->text(), QStringLiteral("FW: 2.5.0\r"));
    QCOMPARE(form.FirmwareVersionNumber, quint32(0x20500));
    QVERIFY(form.BLoadSettings->isEnabled());
    // An unprogrammed unit: not associated, no access point.
    QTRY_VERIFY_WITH_TIMEOUT(!form.LStatus->text().isEmpty(), 5000);
    QVERIFY2(form.LStatus->text() == QStringLiteral("Status: Please Wait...")
                 || form.LStatus->text() == QStringLiteral("Status: Out of Range / (Not Setup Yet)"),
             qPrintable(form.LStatus->text()));
    QCOMPARE(form.LAPMAC->text(), QStringLiteral("AP MAC: N/A"));
    QCOMPARE(shownSignal(form), 0);
    QTRY_COMPARE_WITH_TIMEOUT(form.TStatusRefresh->interval(), 3000, 5000);

    // Picking a site: the name up to its first comma.
    QListWidgetItem *cafe = form.LBSites->item(1);
    QTest::mouseClick(form.LBSites->viewport(), Qt::LeftButton, {}, form.LBSites->visualItemRect(cafe).center());
    QCOMPARE(form.SpecifySSID->text(), QStringLiteral("Cafe"));

    // The unit joins the open network: its next status shows level and access point.
    form.SendCommand(",#SETSSID,OpenCam");
    form.SendCommand(",#SETAPPLYCHANGES");
    QTRY_COMPARE_WITH_TIMEOUT(form.LStatus->text(), QStringLiteral("Status: AUTHENTICATED @ -72dBm"), 15000);
    QCOMPARE(form.LAPMAC->text(), QStringLiteral("AP MAC: 0A:1B:2C:3D:4E:5F"));
    QCOMPARE(shownSignal(form), 3);
    QCOMPARE(form.OutOfRangeCount, quint16(0));

    // The other unit's status and survey replies change nothing.
    form.TStatusRefresh->setEnabled(false);
    const int filteredBefore = lines(form.filtered).size();
    const QStringList sitesBefore = items(form.LBSites);
    UdpSender other(peer->openUdpSocket(0));
    QVERIFY(other.ok());
    QVERIFY(other.send(UnitB + ",#STATUS\r"));
    QVERIFY(other.send(UnitB + ",#SITESURVEY\r"));
    QTRY_VERIFY_WITH_TIMEOUT(lines(form.unfiltered).contains(
                                 QStringLiteral("0011AABBCCEE,*STATUS,NOT ASSOCIATED,0,000000000000<13>")),
                             5000);
    QTRY_VERIFY_WITH_TIMEOUT(lines(form.unfiltered).filter(QStringLiteral("0011AABBCCEE,*SITESURVEY,")).size() == 3,
                             5000);
    QCOMPARE(form.LStatus->text(), QStringLiteral("Status: AUTHENTICATED @ -72dBm"));
    QCOMPARE(form.LAPMAC->text(), QStringLiteral("AP MAC: 0A:1B:2C:3D:4E:5F"));
    QCOMPARE(shownSignal(form), 3);
    QCOMPARE(form.OutOfRangeCount, quint16(0));
    QCOMPARE(items(form.LBSites), sitesBefore);
    QCOMPARE(lines(form.filtered).size(), filteredBefore);
    QCOMPARE(form.SelectedUnitId, UnitA);

    // Only the test's own questions ever named the other unit.
    QCOMPARE(commandsFor(simLog, UnitB),
             QStringList({"0011AABBCCEE,#STATUS<13>", "0011AABBCCEE,#SITESURVEY<13>"}));

    stopSim.dismiss();
    sim.terminate();
    QVERIFY(sim.waitForFinished(5000));
    QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim.exitCode(), 0);
}

QTEST_MAIN(TestDiscoveryEndToEnd)
#include "tst_discovery_e2e.moc"
