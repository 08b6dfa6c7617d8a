// The real window in a network namespace of its own, at normal speed, and
// veltra-unit-sim with two units in a second namespace joined by a veth pair:
// heartbeats, a selection with the mouse, and what the simulator answers.
// Each test starts a fresh window and simulator.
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
    void init();
    void cleanup();
    void unitsListedOnceInTheOrderFirstHeard();
    void selectionAsksSurveyVersionAndStatus();
    void pickedSiteGivesTheSsid();
    void joinedUnitShowsLevelAndAccessPoint();
    void otherUnitsRepliesChangeNothing();

private:
    // The mouse selects the first unit; survey, version and status answered.
    void selectFirstUnit();
    // The selected unit joins the open network and reports it.
    void joinOpenCam();

    std::unique_ptr<PrivateNetwork::PeerHost> peer;
    std::unique_ptr<TForm1> form;
    std::unique_ptr<QProcess> sim;
    QStringList simLog;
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

// The window, then veltra-unit-sim with two units: started after the window,
// so the window hears every unit's first heartbeat, sent in unit order.
void TestDiscoveryEndToEnd::init()
{
    form = std::make_unique<TForm1>();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    simLog.clear();
    sim = std::make_unique<QProcess>();
    sim->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    connect(sim.get(), &QProcess::readyReadStandardOutput, this, [this] {
        while (sim->canReadLine())
            simLog << QString::fromLatin1(sim->readLine()).chopped(1);
    });
    sim->start(QStringLiteral("ip"),
               {QStringLiteral("netns"), QStringLiteral("exec"), peer->name(), QStringLiteral(VELTRA_UNIT_SIM),
                QStringLiteral("--ids"), QString::fromLatin1(UnitA + ',' + UnitB), QStringLiteral("--firmware"),
                QStringLiteral("2.5.0,2.4.9"), QStringLiteral("--networks"),
                QStringLiteral("HomeNet:-58:veltra-demo:wpa:00A0C5112233,Cafe\\,Bar:-80::open:00A0C5445566,"
                               "OpenCam:-72::open:0a1b2c3d4e5f"),
                QStringLiteral("--heartbeat-ms"), QStringLiteral("200"), QStringLiteral("--restart-ms"),
                QStringLiteral("300")});
    QVERIFY(sim->waitForStarted());
}

// The simulator ends cleanly when told to, whatever the test did.
void TestDiscoveryEndToEnd::cleanup()
{
    if (sim) {
        sim->terminate();
        const bool ended = sim->waitForFinished(5000);
        if (!ended)
            sim->kill();
        QVERIFY(ended);
        QCOMPARE(sim->exitStatus(), QProcess::NormalExit);
        QCOMPARE(sim->exitCode(), 0);
    }
    sim.reset();
    form.reset();
}

void TestDiscoveryEndToEnd::selectFirstUnit()
{
    QTRY_COMPARE_WITH_TIMEOUT(items(form->LBUnits).size(), 2, 10000);
    QListWidgetItem *item = form->LBUnits->item(0);
    QTest::mouseClick(form->LBUnits->viewport(), Qt::LeftButton, {}, form->LBUnits->visualItemRect(item).center());
    QCOMPARE(form->SelectedUnitId, UnitA);
    QTRY_COMPARE_WITH_TIMEOUT(form->LBSites->count(), 3, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!form->LStatus->text().isEmpty(), 10000);
}

void TestDiscoveryEndToEnd::joinOpenCam()
{
    form->SendCommand(",#SETSSID,OpenCam");
    form->SendCommand(",#SETAPPLYCHANGES");
    QTRY_COMPARE_WITH_TIMEOUT(form->LStatus->text(), QStringLiteral("Status: AUTHENTICATED @ -72dBm"), 15000);
}

void TestDiscoveryEndToEnd::unitsListedOnceInTheOrderFirstHeard()
{
    // However often they beat.
    const QStringList units{"00:11:AA:BB:CC:DD", "00:11:AA:BB:CC:EE"};
    QTRY_COMPARE_WITH_TIMEOUT(items(form->LBUnits), units, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(lines(form->unfiltered).filter(QStringLiteral(",*VA45HB,")).size() >= 10, 10000);
    QCOMPARE(items(form->LBUnits), units);
}

void TestDiscoveryEndToEnd::selectionAsksSurveyVersionAndStatus()
{
    selectFirstUnit();
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(form->LSelected->text(), QStringLiteral("Step 1: Select Unit: 00:11:AA:BB:CC:DD"));
    // Survey, then version, then status, all naming the selected unit.
    QTRY_VERIFY_WITH_TIMEOUT(commandsFor(simLog, UnitA).size() >= 3, 10000);
    QCOMPARE(commandsFor(simLog, UnitA).mid(0, 3),
             QStringList({"0011AABBCCDD,#SITESURVEY<13>", "0011AABBCCDD,#VERSION<13>", "0011AABBCCDD,#STATUS<13>"}));
    QCOMPARE(commandsFor(simLog, UnitB), QStringList());

    // What the simulator answered is on show.
    QCOMPARE(items(form->LBSites), QStringList({"[HomeNet,-58,WPA2,00A0C5112233]", "[Cafe,Bar,-80,OPEN,00A0C5445566]",
                                                "[OpenCam,-72,OPEN,0A1B2C3D4E5F]"}));
    QCOMPARE(form->LFirmwareVersion->text(), QStringLiteral("FW: 2.5.0\r"));
    QCOMPARE(form->FirmwareVersionNumber, quint32(0x20500));
    QVERIFY(form->BLoadSettings->isEnabled());
    // An unprogrammed unit: not associated, no access point.
    QVERIFY2(form->LStatus->text() == QStringLiteral("Status: Please Wait...")
                 || form->LStatus->text() == QStringLiteral("Status: Out of Range / (Not Setup Yet)"),
             qPrintable(form->LStatus->text()));
    QCOMPARE(form->LAPMAC->text(), QStringLiteral("AP MAC: N/A"));
    QCOMPARE(shownSignal(*form), 0);
    QTRY_COMPARE_WITH_TIMEOUT(form->TStatusRefresh->interval(), 3000, 5000);
}

void TestDiscoveryEndToEnd::pickedSiteGivesTheSsid()
{
    selectFirstUnit();
    if (QTest::currentTestFailed())
        return;
    // The name up to its first comma.
    QListWidgetItem *cafe = form->LBSites->item(1);
    QTest::mouseClick(form->LBSites->viewport(), Qt::LeftButton, {}, form->LBSites->visualItemRect(cafe).center());
    QCOMPARE(form->SpecifySSID->text(), QStringLiteral("Cafe"));
}

void TestDiscoveryEndToEnd::joinedUnitShowsLevelAndAccessPoint()
{
    selectFirstUnit();
    if (QTest::currentTestFailed())
        return;
    joinOpenCam(); // its next status shows level and access point
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(form->LAPMAC->text(), QStringLiteral("AP MAC: 0A:1B:2C:3D:4E:5F"));
    QCOMPARE(shownSignal(*form), 3);
    QCOMPARE(form->OutOfRangeCount, quint16(0));
}

void TestDiscoveryEndToEnd::otherUnitsRepliesChangeNothing()
{
    // An associated unit, so that a stranger's "not associated" would show.
    selectFirstUnit();
    if (QTest::currentTestFailed())
        return;
    joinOpenCam();
    if (QTest::currentTestFailed())
        return;
    form->TStatusRefresh->setEnabled(false);
    const int filteredBefore = int(lines(form->filtered).size());
    const QStringList sitesBefore = items(form->LBSites);
    UdpSender other(peer->openUdpSocket(0));
    QVERIFY(other.ok());
    QVERIFY(other.send(UnitB + ",#STATUS\r"));
    QVERIFY(other.send(UnitB + ",#SITESURVEY\r"));
    QTRY_VERIFY_WITH_TIMEOUT(lines(form->unfiltered).contains(
                                 QStringLiteral("0011AABBCCEE,*STATUS,NOT ASSOCIATED,0,000000000000<13>")),
                             5000);
    QTRY_VERIFY_WITH_TIMEOUT(lines(form->unfiltered).filter(QStringLiteral("0011AABBCCEE,*SITESURVEY,")).size() == 3,
                             5000);
    QCOMPARE(form->LStatus->text(), QStringLiteral("Status: AUTHENTICATED @ -72dBm"));
    QCOMPARE(form->LAPMAC->text(), QStringLiteral("AP MAC: 0A:1B:2C:3D:4E:5F"));
    QCOMPARE(shownSignal(*form), 3);
    QCOMPARE(form->OutOfRangeCount, quint16(0));
    QCOMPARE(items(form->LBSites), sitesBefore);
    QCOMPARE(lines(form->filtered).size(), filteredBefore);
    QCOMPARE(form->SelectedUnitId, UnitA);
    // Only the test's own questions ever named the other unit.
    QCOMPARE(commandsFor(simLog, UnitB), QStringList({"0011AABBCCEE,#STATUS<13>", "0011AABBCCEE,#SITESURVEY<13>"}));
}

QTEST_MAIN(TestDiscoveryEndToEnd)
#include "tst_discovery_e2e.moc"
