// Programming runs of the real window, fast time base: the datagrams as a
// unit in a second namespace hears them, the pauses between them in the
// window's ticks, the window's state during a run, its completion once a
// simulated unit on that wire confirms it, and a send that fails half-way.
#include "error_box.h"
#include "form1.h"
#include "handler_timer.h"
#include "list_box.h"
#include "modal_box_catcher.h"
#include "private_network.h"
#include "recording_transport.h"
#include "skip_or_fail.h"
#include "programming_test_support.h"
#include "time_base.h"
#include "demo_transport.h"
#include "run_confirmation.h"

#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>
#include <net/if.h>

namespace {

const QByteArray UnitId("0011AABBCCDD");

QList<QByteArray> framed(const QList<QByteArray> &texts)
{
    QList<QByteArray> out;
    for (const QByteArray &t : texts)
        out << UnitId + t + '\r';
    return out;
}

// The message boxes on screen now.
int openBoxes()
{
    int open = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<QMessageBox *>(w) && w->isVisible())
            ++open;
    return open;
}

bool isGreen(QRgb pixel)
{
    return qGreen(pixel) > qRed(pixel) + 40 && qGreen(pixel) > qBlue(pixel) + 40;
}

} // namespace

class TestProgrammingRun : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void datagramsOfARun_data();
    void datagramsOfARun();
    void entriesAreReadAsEachCommandIsBuilt();
    void runStateAndCompletion();
    void completionWaitsForTheLastCommand();
    void confirmingReplyIsNotPutIntoTheForm();
    void confirmationAsksTheProgrammedUnit_data();
    void confirmationAsksTheProgrammedUnit();
    void failedSendEndsTheRunCleanly();
    void singleCommands_data();
    void singleCommands();
    void secretTextSelfTest();
    void closingTheWindowRecordsTheRun_data();
    void closingTheWindowRecordsTheRun();
    void demoRunIsNotRecorded();
    void warningHoldsPollingBack();
    void resultWaitsForAnOpenBox();

private:
    // A unit on the wire that answers like a real one, for runs that complete.
    void answerAsAUnit();
    // The unit selected, with a WPA network to program it for.
    void selectUnitFor(const QString &ssid);

    TemporaryProfile profile;
    PrivateNetwork::PeerHost *unit = nullptr;
    WireCapture *wire = nullptr;
    std::unique_ptr<WireUnit> wireUnit;
    std::unique_ptr<TForm1> form;
    RecordingTransport *link = nullptr;
};

void TestProgrammingRun::answerAsAUnit()
{
    wireUnit = std::make_unique<WireUnit>(unit->openUdpSocket(0), "169.254.20.1", SimUnit(UnitId));
    QVERIFY(wireUnit->ok());
    wire->onDatagram = [this](const QByteArray &datagram) { wireUnit->hear(datagram); };
}

void TestProgrammingRun::selectUnitFor(const QString &ssid)
{
    RunEntries entries;
    entries.ssid = ssid;
    entries.password = "correct horse";
    fillEntries(*form, entries);
    form->SelectedUnitId = UnitId;
}

void TestProgrammingRun::initTestCase()
{
    QString why;
    if (!PrivateNetwork::enter(true, &why))
        VELTRA_SKIP_OR_FAIL(why);
    TimeBase::setFactor(0.1); // 25 ms form ticks, 80 ms progress ticks
    unit = new PrivateNetwork::PeerHost(QStringLiteral("prog"));
    QVERIFY(unit->ok());
    const int fd = unit->openUdpSocket(50000);
    QVERIFY(fd >= 0);
    wire = new WireCapture(fd);
}

void TestProgrammingRun::cleanupTestCase()
{
    wireUnit.reset();
    delete wire;
    delete unit;
}

void TestProgrammingRun::init()
{
    form = windowRecordingSends(link);
    // These runs end at their confirmation: the link check that may follow
    // has its own suite (tst_run_results).
    form->LinkWaitMs = 0;
    wire->datagrams.clear();
    wire->onDatagram = nullptr;
}

void TestProgrammingRun::cleanup()
{
    form.reset();
    if (wire)
        wire->onDatagram = nullptr;
}

void TestProgrammingRun::datagramsOfARun_data()
{
    QTest::addColumn<RunEntries>("entries");
    QTest::addColumn<QList<QByteArray>>("expected");

    RunEntries wpa;
    wpa.ssid = "HomeNet";
    wpa.password = "correct horse";
    QTest::newRow("WPA, bridged") << wpa << framed({
        ",#SETROAMPERIODMS,60000", ",#SETROAMTRIGGER,75", ",#SETSSID,HomeNet", ",#SETAUTHTYPE,OPEN",
        ",#SETWEPTYPE,psk", ",#SETPSK,026A429AE2A24D36FCA1240B98", ",#SETBRIDGED", ",#SETAPPLYCHANGES"});

    RunEntries open;
    open.ssid = "Cam,Net ";
    open.security = 2;
    open.password = "ignored";
    open.keyType = 0; // 128bit / hex: keys go as typed, letter case kept
    open.keySelect = 2;
    open.keys = QStringList{"0123456789abcdefABCDEF0123", "", "", ""};
    open.mode = 1;
    open.wlan = QStringList{"10.1.1.2", "255.255.0.0", "10.1.1.1"};
    open.dvr = QStringList{"192.168.5.30", "255.255.255.0", "192.168.5.1"};
    open.roamLevel = 90;
    open.roamPeriod = 150;
    QTest::newRow("WEP (Open), routed, hex keys") << open << framed({
        ",#SETROAMPERIODMS,150000", ",#SETROAMTRIGGER,90", ",#SETSSID,Cam,Net ", ",#SETAUTHTYPE,OPEN",
        ",#SETWEPTYPE,on", ",#SETWEP,5334FE5C811858F1CA63475D60BBDD2B53725B3B045718908A10E4D7427339",
        // DVR gateway before DVR subnet; the DVR address goes in the routing rule
        ",#SETROUTED,10.1.1.2,255.255.0.0,10.1.1.1,192.168.5.1,255.255.255.0", ",#SETROUTINGRULE,192.168.5.30",
        ",#SETAPPLYCHANGES"});

    RunEntries shared;
    shared.ssid = "Depot";
    shared.security = 1;
    shared.keyType = 3; // 64bit / ascii: keys go as hexadecimal digits
    shared.keySelect = 3;
    shared.keys = QStringList{"hello", "world", "", ""};
    shared.mode = 2;
    shared.wlan = QStringList{"1.2.3.4", "255.0.0.0", "1.2.3.1"};
    shared.dvr = QStringList{"192.168.7.30", "255.255.255.0", "192.168.7.1"};
    shared.roamLevel = 70;
    shared.roamPeriod = 10;
    QTest::newRow("WEP (Shared), Routed (DHCP), ASCII keys") << shared << framed({
        ",#SETROAMPERIODMS,10000", ",#SETROAMTRIGGER,70", ",#SETSSID,Depot", ",#SETAUTHTYPE,SHARED",
        ",#SETWEPTYPE,on", ",#SETWEP,52FA36284C8626C1B126A7928E3490B1C980541CC6DD03EB55",
        ",#SETROUTED,DHCP,DHCP,DHCP,192.168.7.1,255.255.255.0", ",#SETROUTINGRULE,192.168.7.30",
        ",#SETAPPLYCHANGES"});

    RunEntries none;
    none.ssid = "X";
    none.security = -1; // no selection goes as shared WEP
    QTest::newRow("no security selected") << none << framed({
        ",#SETROAMPERIODMS,60000", ",#SETROAMTRIGGER,75", ",#SETSSID,X", ",#SETAUTHTYPE,SHARED",
        ",#SETWEPTYPE,on", ",#SETWEP,51BF7DB681", ",#SETBRIDGED", ",#SETAPPLYCHANGES"});
}

void TestProgrammingRun::datagramsOfARun()
{
    QFETCH(RunEntries, entries);
    QFETCH(QList<QByteArray>, expected);
    fillEntries(*form, entries);
    form->SelectedUnitId = UnitId;
    runGuarded([&] { form->BProgramUnitClick(); }, form.get());
    wire->drain();
    QCOMPARE(wire->datagrams, expected);
    QVERIFY(form->CommandsSent);
    QVERIFY(form->Programming);
    // Every command is followed by the pause of five of the window's ticks.
    const QList<RecordingTransport::Send> sent = link->containing(",#SET");
    QCOMPARE(sent.size(), expected.size());
    for (qsizetype i = 0; i < sent.size(); ++i) {
        const quint32 next = i + 1 < sent.size() ? sent[i + 1].tick : form->GuiTickCounter;
        QVERIFY2(next - sent[i].tick >= 5, qPrintable(QStringLiteral("%1 ticks after %2")
                                                          .arg(next - sent[i].tick)
                                                          .arg(QString::fromLatin1(sent[i].datagram.trimmed()))));
    }
}

void TestProgrammingRun::entriesAreReadAsEachCommandIsBuilt()
{
    selectUnitFor("Before");
    // Changes made while the run pauses after a command count for the later ones.
    wire->onDatagram = [this](const QByteArray &) {
        const int heard = int(wire->datagrams.size());
        if (heard == 1)
            form->SpecifySSID->setText("After");
        if (heard == 3)
            form->LBNetworkMode->setCurrentIndex(1);
        if (heard == 7) // another unit selected: the run's commands still go to its own
            form->SelectedUnitId = "0011AABBCCEE";
    };
    runGuarded([&] { form->BProgramUnitClick(); }, form.get());
    wire->drain();
    QList<QByteArray> expected = framed({",#SETROAMPERIODMS,60000", ",#SETROAMTRIGGER,75", ",#SETSSID,After",
                                         ",#SETAUTHTYPE,OPEN", ",#SETWEPTYPE,psk", ",#SETPSK,026A429AE2A24D36FCA1240B98",
                                         ",#SETROUTED,10.0.0.200,255.255.255.0,10.0.0.254,192.168.10.249,255.255.255.0"});
    expected << UnitId + ",#SETROUTINGRULE,192.168.10.30\r" << UnitId + ",#SETAPPLYCHANGES\r";
    QCOMPARE(wire->datagrams, expected);
}

void TestProgrammingRun::runStateAndCompletion()
{
    RunEntries entries;
    entries.ssid = "HomeNet";
    entries.password = "correct horse";
    fillEntries(*form, entries);
    // A selected unit with everything the status polling showed about it.
    form->LBUnits->addItem("00:11:AA:BB:CC:DD");
    form->LBSites->addItem("HomeNet");
    form->SelectedUnitId = UnitId;
    form->LSelected->setText("Step 1: Select Unit: 00:11:AA:BB:CC:DD");
    form->LStatus->setText("Status: AUTHENTICATED @ -58dBm");
    form->LFirmwareVersion->setText("FW: 2.5.0");
    form->LAPMAC->setText("AP MAC: 02:11:22:33:44:55");
    form->ShowSignal(3);
    form->BLoadSettings->setEnabled(true);
    form->OutOfRangeCount = 2;

    bool sawRun = false;
    answerAsAUnit();
    wire->onDatagram = [&](const QByteArray &datagram) {
        wireUnit->hear(datagram);
        const int heard = int(wire->datagrams.size());
        if (heard != 1)
            return;
        sawRun = true;
        QVERIFY(form->Programming);
        QVERIFY(!form->CommandsSent);
        QVERIFY(!form->BProgramUnit->isEnabled());
        QCOMPARE(form->BProgramUnit->text(), QStringLiteral("Programming, do not remove VELTRA power!"));
        QVERIFY(!form->TStatusRefresh->enabled());
        for (QLabel *l : {form->Signal0, form->Signal1, form->Signal2, form->Signal3, form->Signal4, form->LStatus,
                          form->LFirmwareVersion, form->LAPMAC})
            QVERIFY2(l->isHidden(), qPrintable(l->objectName()));
        QVERIFY(!form->BLoadSettings->isEnabled());
        QCOMPARE(form->ProgressBar1->palette().color(QPalette::Highlight), QColor(0, 128, 0));
    };

    struct AtBox {
        QString caption;
        int bar = -1;
        bool greenBar = false;
        bool programming = true, commandsSent = true, polling = false;
        quint16 ticks = 1;
        QByteArray selected = "x";
        QString selectedLine, status;
        int units = -1, sites = -1;
    } atBox;
    BoxShowSpy spy([&](QMessageBox *) {
        atBox.caption = form->BProgramUnit->text();
        atBox.bar = form->ProgressBar1->value();
        const QImage bar = form->ProgressBar1->grab().toImage();
        atBox.greenBar = isGreen(bar.pixel(bar.width() / 2, bar.height() / 2));
        atBox.programming = form->Programming;
        atBox.commandsSent = form->CommandsSent;
        atBox.polling = form->TStatusRefresh->enabled();
        atBox.ticks = form->ProgressTickCount;
        atBox.selected = form->SelectedUnitId;
        atBox.selectedLine = form->LSelected->text();
        atBox.status = form->LStatus->text();
        atBox.units = form->LBUnits->count();
        atBox.sites = form->LBSites->count();
    });
    ModalBoxCatcher catcher;

    runGuarded([&] { form->BProgramUnitClick(); }, form.get());
    QVERIFY(sawRun);
    QVERIFY(form->CommandsSent);
    QCOMPARE(wire->datagrams.size(), 8);
    QTRY_COMPARE_WITH_TIMEOUT(catcher.boxes.size(), 1, 20000);
    // The unit was asked for its settings after the run's commands.
    QCOMPARE(wire->containing(",#SET").size(), 8);
    QVERIFY2(wire->datagrams.size() > 8, qPrintable(catcher.boxes[0].text + QString::fromLatin1(wire->datagrams.join('|'))));
    QVERIFY(wire->datagrams.mid(8) == wire->containing(",#GETSETTINGS"));
    QVERIFY(profile.recordLines().value(1).contains(",confirmed,"));

    QCOMPARE(catcher.boxes[0].title, QStringLiteral("Veltra Programmer"));
    QCOMPARE(catcher.boxes[0].text,
             QStringLiteral("Veltra Programmed. Please remove and plug in next Veltra, power it up and then click OK."));
    QCOMPARE(catcher.boxes[0].icon, QMessageBox::Information);
    QCOMPARE(catcher.boxes[0].buttons, QStringList{"OK"});
    // While the message is up: the selection is gone, the run is over, the bar full.
    QCOMPARE(atBox.caption, QStringLiteral("Programming Complete."));
    QCOMPARE(atBox.bar, 38);
    QVERIFY(atBox.greenBar);
    QVERIFY(!atBox.programming);
    QVERIFY(!atBox.commandsSent);
    QVERIFY(atBox.polling);
    QCOMPARE(atBox.ticks, quint16(0));
    QCOMPARE(atBox.selected, QByteArray());
    QCOMPARE(atBox.selectedLine, QStringLiteral("Step 1: Select Unit: -"));
    QCOMPARE(atBox.status, QString());
    QCOMPARE(atBox.sites, 0);
    QCOMPARE(atBox.units, 1); // the unit list goes once the user has answered

    // After the answer: ready for the next unit.
    QTRY_COMPARE(form->BProgramUnit->text(), QStringLiteral("&PROGRAM UNIT"));
    QCOMPARE(form->LBUnits->count(), 0);
    QCOMPARE(form->LBSites->count(), 0);
    QCOMPARE(form->LSelected->text(), QStringLiteral("Step 1: Select Unit: -"));
    QCOMPARE(form->ProgressBar1->value(), 0);
    QCOMPARE(form->OutOfRangeCount, quint16(0));
    for (QLabel *l : {form->LStatus, form->LFirmwareVersion, form->LAPMAC}) {
        QVERIFY2(!l->isHidden(), qPrintable(l->objectName()));
        QCOMPARE(l->text(), QString());
    }
    for (QLabel *l : {form->Signal0, form->Signal1, form->Signal2, form->Signal3, form->Signal4})
        QVERIFY(l->isHidden());
    QVERIFY(!form->BLoadSettings->isEnabled());
    QVERIFY(!form->BProgramUnit->isEnabled());
    QVERIFY(!form->Programming);
    QVERIFY(form->TStatusRefresh->enabled());
    // Nothing more is sent and no second message comes.
    wire->drain();
    const qsizetype sent = wire->datagrams.size();
    const quint32 ticks = form->GuiTickCounter;
    QTRY_VERIFY(form->GuiTickCounter > ticks + 50);
    QCOMPARE(catcher.boxes.size(), 1);
    QCOMPARE(wire->datagrams.size(), sent);
}

void TestProgrammingRun::completionWaitsForTheLastCommand()
{
    ModalBoxCatcher catcher;
    // Idle: the count is held at 0 and the bar is left alone.
    form->ProgressTickCount = 7;
    form->ProgressBar1->setValue(5);
    form->TProgressbarTimer();
    QCOMPARE(form->ProgressTickCount, quint16(0));
    QCOMPARE(form->ProgressBar1->value(), 5);

    // Commands still going out: the bar stops at its end and waits.
    form->Programming = true;
    for (int i = 1; i <= 45; ++i) {
        form->TProgressbarTimer();
        QCOMPARE(form->ProgressTickCount, quint16(i));
        QCOMPARE(form->ProgressBar1->value(), qMin(i, 38));
    }
    QVERIFY(catcher.boxes.isEmpty());
    QVERIFY(form->Programming);

    form->CommandsSent = true;
    form->TProgressbarTimer(); // the first tick after the last command ends the run
    QCOMPARE(catcher.boxes.size(), 1);
    // No unit was ever asked, so nothing says the run took.
    QCOMPARE(catcher.boxes[0].icon, QMessageBox::Warning);
    QVERIFY(!form->Programming);
    QVERIFY(!form->CommandsSent);
    QCOMPARE(form->ProgressTickCount, quint16(0));
    QCOMPARE(form->ProgressBar1->value(), 0);
}

void TestProgrammingRun::confirmingReplyIsNotPutIntoTheForm()
{
    RunEntries entries;
    entries.ssid = "HomeNet";
    entries.password = "correct horse";
    entries.mode = 1;
    fillEntries(*form, entries);
    form->SelectedUnitId = UnitId;
    form->Memo1->setPlainText("before");
    answerAsAUnit();
    ModalBoxCatcher catcher;
    runGuarded([&] { form->BProgramUnitClick(); }, form.get());
    QTRY_COMPARE_WITH_TIMEOUT(catcher.boxes.size(), 1, 20000);
    QCOMPARE(catcher.boxes[0].icon, QMessageBox::Information);
    QVERIFY(!wire->containing(",#GETSETTINGS").isEmpty());
    // The reader would have exchanged the DVR address and gateway.
    QCOMPARE(form->DVRIp->text(), QStringLiteral("192.168.10.30"));
    QCOMPARE(form->DVRGateway->text(), QStringLiteral("192.168.10.249"));
    QCOMPARE(form->Memo1->toPlainText(), QStringLiteral("before"));

    // Outside a run, LOAD FROM UNIT reads the unit's answer into the form.
    form->SelectedUnitId = UnitId;
    runGuarded([&] { form->BLoadSettingsClick(); }, form.get());
    QTRY_COMPARE(form->DVRIp->text(), QStringLiteral("192.168.10.249"));
    QCOMPARE(form->DVRGateway->text(), QStringLiteral("192.168.10.30"));
}

void TestProgrammingRun::confirmationAsksTheProgrammedUnit_data()
{
    QTest::addColumn<QByteArray>("selectedMeanwhile");
    QTest::newRow("another unit selected") << QByteArray("0011AABBCCEE");
    QTest::newRow("nothing selected") << QByteArray();
}

void TestProgrammingRun::confirmationAsksTheProgrammedUnit()
{
    QFETCH(QByteArray, selectedMeanwhile);
    RunEntries entries;
    entries.ssid = "HomeNet";
    entries.password = "correct horse";
    fillEntries(*form, entries);
    form->SelectedUnitId = UnitId;
    answerAsAUnit();
    // Once the unit has the apply command, the user clicks elsewhere.
    wire->onDatagram = [this, selectedMeanwhile](const QByteArray &datagram) {
        wireUnit->hear(datagram);
        if (datagram.contains(",#SETAPPLYCHANGES"))
            form->SelectedUnitId = selectedMeanwhile;
    };
    ModalBoxCatcher catcher;
    runGuarded([&] { form->BProgramUnitClick(); }, form.get());
    QTRY_COMPARE_WITH_TIMEOUT(catcher.boxes.size(), 1, 20000);
    QCOMPARE(catcher.boxes[0].icon, QMessageBox::Information);
    const QList<QByteArray> asked = wire->containing(",#GETSETTINGS");
    QVERIFY(!asked.isEmpty());
    for (const QByteArray &request : asked)
        QCOMPARE(request, UnitId + ",#GETSETTINGS\r");
    QVERIFY(profile.recordLines().last().contains(",0011AABBCCDD,"));
    QVERIFY(profile.recordLines().last().contains(",confirmed,"));
}

void TestProgrammingRun::failedSendEndsTheRunCleanly()
{
    selectUnitFor("HomeNet");
    form->LStatus->setText("Status: AUTHENTICATED @ -58dBm");
    form->LFirmwareVersion->setText("FW: 2.5.0");
    // The unit was heard on the link to it; commands leave there.
    const QString link = unit->localInterface();
    form->Units.heard(UnitId, DatagramOrigin{int(::if_nametoindex(qPrintable(link))), link.toLatin1(), 0, 0});

    // The link goes away after the third command.
    wire->onDatagram = [this, link](const QByteArray &) {
        const int heard = int(wire->datagrams.size());
        if (heard == 3)
            PrivateNetwork::run("ip link set " + link + " down");
    };
    bool programmingAtBox = false;
    BoxShowSpy spy([&](QMessageBox *) { programmingAtBox = form->Programming; });
    ModalBoxCatcher catcher;
    runGuarded([&] { form->BProgramUnitClick(); }, form.get());
    QVERIFY(PrivateNetwork::run("ip link set " + link + " up"));
    QVERIFY(PrivateNetwork::waitUntilUp(link));

    QCOMPARE(catcher.boxes.size(), 1);
    QCOMPARE(catcher.boxes[0].title, QStringLiteral("Veltra Programmer"));
    QCOMPARE(catcher.boxes[0].icon, QMessageBox::Critical);
    QCOMPARE(catcher.boxes[0].text, QStringLiteral("Socket Error # 10051\r\nNetwork is unreachable on %1.").arg(link));
    QVERIFY(programmingAtBox); // the error is shown before the run lets go
    wire->drain();
    QCOMPARE(wire->datagrams.size(), 3);

    // The run is cleared and the window usable again.
    QVERIFY(!form->Programming);
    QVERIFY(!form->CommandsSent);
    QCOMPARE(form->ProgressTickCount, quint16(0));
    QCOMPARE(form->ProgressBar1->value(), 0);
    QCOMPARE(form->BProgramUnit->text(), QStringLiteral("&PROGRAM UNIT"));
    QVERIFY(form->TStatusRefresh->enabled());
    for (QLabel *l : {form->LStatus, form->LFirmwareVersion, form->LAPMAC})
        QVERIFY2(!l->isHidden(), qPrintable(l->objectName()));
    // The status line says what went wrong until sending works again.
    QCOMPARE(form->LStatus->text(), QStringLiteral("Network is unreachable on %1").arg(link));
    QCOMPARE(form->StatusBeforeSendFailure, QStringLiteral("Status: AUTHENTICATED @ -58dBm"));
    QCOMPARE(form->SelectedUnitId, UnitId);
    // The progress timer stays idle: no completion of the broken run.
    const quint32 ticks = form->GuiTickCounter;
    QTRY_VERIFY(form->GuiTickCounter > ticks + 60);
    QCOMPARE(form->ProgressTickCount, quint16(0));
    QCOMPARE(catcher.boxes.size(), 1);

    // The record says so.
    QVERIFY2(profile.recordLines().constLast().contains(",send-failed,Socket Error # 10051 Network is unreachable"),
             profile.recordLines().join('\n').constData());

    // And the unit can be programmed again.
    answerAsAUnit();
    wire->datagrams.clear();
    runGuarded([&] { form->BProgramUnitClick(); }, form.get());
    wire->drain();
    QCOMPARE(wire->containing(",#SET").size(), 8);
    QTRY_COMPARE_WITH_TIMEOUT(catcher.boxes.size(), 2, 20000);
    QCOMPARE(catcher.boxes[1].icon, QMessageBox::Information);
}

void TestProgrammingRun::singleCommands_data()
{
    QTest::addColumn<QByteArray>("selected");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("radioMode");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("radio mode") << UnitId << "Button9" << 3 << QByteArray("0011AABBCCDD,#SETRADIOMODE,GN\r");
    QTest::newRow("radio mode, last band") << UnitId << "Button9" << 10 << QByteArray("0011AABBCCDD,#SETRADIOMODE,B\r");
    QTest::newRow("radio mode, no unit") << QByteArray() << "Button9" << 0 << QByteArray(",#SETRADIOMODE,BGAN\r");
    QTest::newRow("load from unit") << UnitId << "BLoadSettings" << 0 << QByteArray("0011AABBCCDD,#GETSETTINGS\r");
    // Queries name their unit: with none selected nothing goes out.
    for (const char *query : {"BStatus", "BSiteSurvey", "BFWVersion", "BLoadSettings"})
        QTest::newRow(qPrintable(QStringLiteral("%1, no unit").arg(QLatin1String(query))))
            << QByteArray() << QString::fromLatin1(query) << 0 << QByteArray();
}

void TestProgrammingRun::singleCommands()
{
    QFETCH(QByteArray, selected);
    QFETCH(QString, button);
    QFETCH(int, radioMode);
    QFETCH(QByteArray, expected);
    form->SelectedUnitId = selected;
    form->TStatusRefresh->setEnabled(false); // keep status polling off the wire
    form->ComboBox1->setCurrentIndex(radioMode);
    auto *b = form->findChild<QPushButton *>(button);
    QVERIFY(b);
    b->setEnabled(true);
    b->click();
    QTest::qWait(50);
    wire->drain();
    QCOMPARE(wire->datagrams, expected.isEmpty() ? QList<QByteArray>() : QList<QByteArray>{expected});
    QVERIFY(!form->Programming);
}

void TestProgrammingRun::secretTextSelfTest()
{
    form->SpecifyPassword->setText("typed");
    form->Button2->click(); // hidden, but a click from code runs it
    QCOMPARE(form->windowTitle(), QStringLiteral("pgnkafqhkn"));
    QCOMPARE(form->SpecifyPassword->text(), QStringLiteral("pgnkafqhkn"));
    wire->drain();
    QVERIFY(wire->datagrams.isEmpty());
}

void TestProgrammingRun::closingTheWindowRecordsTheRun_data()
{
    QTest::addColumn<int>("closeAfter"); // commands heard on the wire; 0: once all are sent
    QTest::addColumn<QByteArray>("detail");
    QTest::newRow("while sending") << 3 << QByteArray("the window was closed after 3 of 8 commands were sent; the last was SETSSID");
    QTest::newRow("while confirming")
        << 0 << QByteArray("the window was closed after 8 of 8 commands were sent; the last was SETAPPLYCHANGES");
}

// A run cut short by closing the window still gets its record line: how far
// it got, never a secret.
void TestProgrammingRun::closingTheWindowRecordsTheRun()
{
    QFETCH(int, closeAfter);
    QFETCH(QByteArray, detail);
    selectUnitFor("HomeNet");
    form->show();
    wire->onDatagram = [&](const QByteArray &) {
        if (wire->datagrams.size() == closeAfter)
            form->close();
    };
    ModalBoxCatcher catcher;
    runGuarded([&] { form->BProgramUnitClick(); }, form.get());
    if (closeAfter == 0) {
        QVERIFY(form->CommandsSent);
        form->close();
    }
    QVERIFY(form->terminating());
    QVERIFY(!form->Programming);
    wire->drain();
    QCOMPARE(wire->containing(",#SET").size(), closeAfter ? closeAfter : 8);
    const QList<QByteArray> fields = profile.recordLines().constLast().split(',');
    QCOMPARE(fields.size(), 13);
    QCOMPARE(fields.value(1), UnitId);
    QCOMPARE(fields.value(4), QByteArray("HomeNet"));
    QCOMPARE(fields.value(9), QByteArray("interrupted"));
    QCOMPARE(fields.value(10), detail);
    const QByteArray record = profile.recordLines().join('\n');
    QVERIFY(!record.contains("correct horse") && !record.contains("026A429AE2A24D36FCA1240B98"));
    QVERIFY(catcher.boxes.isEmpty());
    // Closing asked the application to end, which would end every later
    // event loop (modal boxes included) at once: let that end happen here.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
}

// Demo mode programs simulated units: its runs stay out of the real record.
void TestProgrammingRun::demoRunIsNotRecorded()
{
    const QList<QByteArray> before = profile.recordLines();
    form = std::make_unique<TForm1>(std::make_unique<DemoTransport>());
    QVERIFY(form->DemoMode);
    QTRY_VERIFY_WITH_TIMEOUT(form->LBUnits->count() > 0, 10000);
    QVERIFY(clickItem(form->LBUnits, form->LBUnits->item(0)->text()));
    RunEntries entries;
    entries.ssid = "HomeNet";
    entries.password = "veltra-demo";
    fillEntries(*form, entries);
    QTRY_VERIFY_WITH_TIMEOUT(form->BProgramUnit->isEnabled(), 10000);
    ModalBoxCatcher catcher;
    QTest::mouseClick(form->BProgramUnit, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!catcher.boxes.isEmpty(), 30000);
    QCOMPARE(catcher.boxes[0].icon, QMessageBox::Information); // the demo unit took it
    QTRY_COMPARE(form->BProgramUnit->text(), QStringLiteral("&PROGRAM UNIT"));
    QCOMPARE(catcher.boxes.size(), 1);
    QCOMPARE(profile.recordLines(), before);
}

// The unit never comes back and the link to it goes down: while the run's
// warning is up, status polling waits, so no error box comes over it.
void TestProgrammingRun::warningHoldsPollingBack()
{
    selectUnitFor("HomeNet");
    const QString link = unit->localInterface();
    form->Units.heard(UnitId, DatagramOrigin{int(::if_nametoindex(qPrintable(link))), link.toLatin1(), 0, 0});
    forgetLastErrorShown();

    struct Shown {
        QString text;
        int open;
        bool polling;
    };
    QList<Shown> shown;
    // Each box stays up a while, as a user reads it: long enough for several polls.
    BoxShowSpy spy([&](QMessageBox *box) {
        shown << Shown{box->text(), openBoxes(), form->TStatusRefresh->enabled()};
        QTimer::singleShot(TimeBase::scaled(10000), box, [box] { box->accept(); });
    });
    runGuarded([&] { form->BProgramUnitClick(); }, form.get());
    QVERIFY(form->CommandsSent);
    QVERIFY(PrivateNetwork::run("ip link set " + link + " down"));
    QTRY_VERIFY_WITH_TIMEOUT(!form->Programming && !shown.isEmpty(), 30000);
    QVERIFY2(shown[0].text.contains("could not be confirmed"), qPrintable(shown[0].text));
    QVERIFY(!shown[0].polling);
    // Once the warning is closed, polling goes on, and its failure gets a box of its own.
    QTRY_VERIFY_WITH_TIMEOUT(shown.size() >= 2, 20000);
    QVERIFY(PrivateNetwork::run("ip link set " + link + " up"));
    QVERIFY(PrivateNetwork::waitUntilUp(link));
    QVERIFY2(shown[1].text.contains("Network is unreachable"), qPrintable(shown[1].text));
    for (const Shown &box : shown)
        QVERIFY2(box.open == 1, qPrintable(box.text));
    QTRY_VERIFY(openBoxes() == 0);
}

// A box already open when the run ends (an error from a timer, say): the
// run's own box waits until it is closed, never two at once.
void TestProgrammingRun::resultWaitsForAnOpenBox()
{
    selectUnitFor("HomeNet");
    answerAsAUnit();
    QList<std::pair<QString, int>> shown;
    BoxShowSpy spy([&](QMessageBox *box) {
        shown.append({box->text(), openBoxes()});
        if (!box->text().startsWith(QStringLiteral("Held open")))
            QTimer::singleShot(0, box, [box] { box->accept(); });
    });
    runGuarded([&] { form->BProgramUnitClick(); }, form.get());
    QVERIFY(form->CommandsSent);

    // The earlier box stays up until the run is decided and a few progress
    // ticks have passed with its result due.
    quint16 dueSince = 0;
    QTimer closer;
    connect(&closer, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->text().startsWith(QStringLiteral("Held open")))
            return;
        const bool due = form->RunCheck && form->RunCheck->outcome() && form->ProgressBar1->value() == 38;
        if (!due)
            return;
        if (!dueSince)
            dueSince = form->ProgressTickCount;
        else if (form->ProgressTickCount >= dueSince + 3)
            box->accept();
    });
    closer.start(10);
    QTimer::singleShot(0, [&] { showStandardErrorBox(QStringLiteral("Held open"), form.get()); });
    QTRY_VERIFY_WITH_TIMEOUT(shown.size() == 2 && !form->Programming, 30000);
    QCOMPARE(shown[0].first, QStringLiteral("Held open."));
    QCOMPARE(shown[1].first,
             QStringLiteral("Veltra Programmed. Please remove and plug in next Veltra, power it up and then click OK."));
    QCOMPARE(shown[1].second, 1);
    QVERIFY(dueSince > 0);
    QVERIFY(profile.recordLines().constLast().contains(",confirmed,"));
}

QTEST_MAIN(TestProgrammingRun)
#include "tst_programming_run.moc"
