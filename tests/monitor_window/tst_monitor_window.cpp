// The monitor as the window runs it: started with the window on the
// namespace's address, logging only the unit protocol's broadcasts, moved to
// another interface by the user, and its totals shown.
#include "buffered_log.h"
#include "form1.h"
#include "handler_timer.h"
#include "list_box.h"
#include "monitor_pcap.h"
#include "monitor_socket.h"
#include "private_network.h"
#include "skip_or_fail.h"
#include "time_base.h"
#include "wire.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>

namespace {

// Sent from a socket of the private namespace.
void sendUdp(const char *address, const QByteArray &datagram)
{
    UdpSender().send(datagram, address);
}

QStringList logLines(const TForm1 &form) { return form.LogWin->toPlainText().split(QLatin1Char('\n')); }

// Why the packet-driver back-end can't be tried here; empty when it can.
QString noPacketDriver(const TForm1 &form)
{
    if (!form.MonitorPcap || form.AdapterList->count() == 0)
        return QStringLiteral("libpcap lists no adapter here");
    return {};
}

} // namespace

class TestMonitorWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void ownBroadcastCommandIsLogged();
    void onlyUnitBroadcastsAreLogged();
    void trafficTotalsAreShown();
    void choosingAnotherInterfaceMovesTheMonitor();
    void stopAndStartByButton();
    void noAddressSelectedDoesNothing();
    void packetDriverBackEnd();
    void switchingBackEndWhileRunningStopsWhatRuns_data();
    void switchingBackEndWhileRunningStopsWhatRuns();
    void memosUnderFloodAreBatchedAndCapped_data();
    void memosUnderFloodAreBatchedAndCapped();
    void clearedMemoDropsWaitingLines();
    void kernelDropsAreLogged();

private:
    std::unique_ptr<TForm1> form;
};

void TestMonitorWindow::initTestCase()
{
    QString why;
    if (!PrivateNetwork::enter(true, &why))
        VELTRA_SKIP_OR_FAIL(why);
    // A second address, so that there is another interface entry to choose.
    QVERIFY(PrivateNetwork::run(QStringLiteral("ip addr add 169.254.88.1/16 dev vtlan0")));
    TimeBase::setFactor(0.1);
}

void TestMonitorWindow::init()
{
    form = std::make_unique<TForm1>();
    // The monitor starts once the event loop runs (after the first paint of a shown window).
    QTRY_VERIFY(form->MonitorPrepared);
    QVERIFY(form->MonitorRunning);
}

void TestMonitorWindow::cleanup()
{
    form.reset();
}

void TestMonitorWindow::ownBroadcastCommandIsLogged()
{
    form->TStatusRefresh->setEnabled(false); // only this test's command goes out
    form->SelectedUnitId = "0011AABBCCDD";
    form->SendCommand(",#STATUS");
    // 14 (Ethernet, counted though absent) + 20 (IP) + 8 (UDP) + 21 bytes of command;
    // the carriage return shows as a space.
    const QRegularExpression expected(QStringLiteral(
        "^\\d\\d:\\d\\d:\\d\\d:\\d{3} UDP    63  169\\.254\\.77\\.1:\\d+ +> 255\\.255\\.255\\.255:50000 +\\S* +21 "
        "\\[0011AABBCCDD,#STATUS \\]$"));
    QTRY_VERIFY2(logLines(*form).last().contains(expected), qPrintable(logLines(*form).last()));
}

void TestMonitorWindow::onlyUnitBroadcastsAreLogged()
{
    const int before = logLines(*form).size();
    sendUdp("169.254.255.255", "subnet broadcast");   // another broadcast address
    sendUdp("169.254.77.1", "to this host");          // a unit's own address, say
    sendUdp("255.255.255.255", "0011AABBCCDD,*VA45HB\r"); // the unit protocol's broadcast
    QTRY_COMPARE(logLines(*form).size(), before + 1);
    QVERIFY(logLines(*form).last().endsWith(QStringLiteral("[0011AABBCCDD,*VA45HB ]")));
    QTest::qWait(200);
    QCOMPARE(logLines(*form).size(), before + 1);
}

void TestMonitorWindow::trafficTotalsAreShown()
{
    sendUdp("255.255.255.255", "0011AABBCCDD,*VA45HB\r");
    const QRegularExpression totals(QStringLiteral(
        "^Traffic: Sent [0-9.]+[KMG]?, Received [0-9.]+[KMG]?\nPackets Sent [0-9,]+, Received [0-9,]+$"));
    QTRY_VERIFY2(form->LabelTraffic->text().contains(totals), qPrintable(form->LabelTraffic->text()));
    auto packetsSent = [this] {
        const QString text = form->LabelTraffic->text();
        const int at = text.indexOf(QStringLiteral("Packets Sent ")) + 13;
        return text.mid(at, text.indexOf(QLatin1Char(','), at) - at).remove(QLatin1Char(',')).toInt();
    };
    const int sentBefore = packetsSent();
    form->SelectedUnitId = "0011AABBCCDD";
    form->SendCommand(",#STATUS");
    QTRY_VERIFY(packetsSent() > sentBefore);
    // Stopped, the label keeps its last caption.
    form->doMonitorClick();
    const QString last = form->LabelTraffic->text();
    sendUdp("255.255.255.255", "0011AABBCCDD,*VA45HB\r");
    QTest::qWait(200);
    QCOMPARE(form->LabelTraffic->text(), last);
}

void TestMonitorWindow::choosingAnotherInterfaceMovesTheMonitor()
{
    QCOMPARE(form->MonIpList->count(), 2);
    QCOMPARE(form->MonIpList->item(1)->text(), QStringLiteral("169.254.88.1"));
    form->SelectedUnitId = "0011AABBCCDD";
    form->Button1Click(); // the advanced panel holds the list
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    const QRect itemRect = form->MonIpList->visualItemRect(form->MonIpList->item(1));
    QTest::mouseClick(form->MonIpList->viewport(), Qt::LeftButton, {}, itemRect.center());
    const QStringList lines = logLines(*form);
    const int stopped = lines.lastIndexOf(QStringLiteral("Capture Stopped"));
    QVERIFY(stopped > 0);
    QCOMPARE(lines.value(stopped + 1), QString());
    QCOMPARE(lines.value(stopped + 2), QStringLiteral("Capture Started - Raw Sockets on 169.254.88.1"));
    QVERIFY(form->SelectedUnitId.isEmpty()); // the selection was reset
    QVERIFY(form->MonitorRunning);
    QCOMPARE(form->doMonitor->text(), QStringLiteral("Stop Monitor"));
}

void TestMonitorWindow::stopAndStartByButton()
{
    QTest::mouseClick(form->doMonitor, Qt::LeftButton);
    QVERIFY(!form->MonitorRunning);
    QCOMPARE(form->doMonitor->text(), QStringLiteral("Start Monitor"));
    QCOMPARE(logLines(*form).mid(logLines(*form).size() - 2), (QStringList{"Capture Stopped", ""}));
    QTest::mouseClick(form->doMonitor, Qt::LeftButton);
    QVERIFY(form->MonitorRunning);
    QVERIFY(logLines(*form).contains(QStringLiteral("Capture Started - Raw Sockets on 169.254.77.1")));
}

void TestMonitorWindow::noAddressSelectedDoesNothing()
{
    form->MonIpList->clear();
    const QString log = form->LogWin->toPlainText();
    for (int i = 0; i < 2; ++i) {
        form->doMonitorClick();
        QVERIFY(form->MonitorRunning);
        QCOMPARE(form->LogWin->toPlainText(), log);
    }
}

void TestMonitorWindow::packetDriverBackEnd()
{
    if (const QString why = noPacketDriver(*form); !why.isEmpty())
        VELTRA_SKIP_OR_FAIL(why);
    QVERIFY(form->UseWinPCap->isEnabled());
    form->doMonitorClick(); // stop the raw-socket monitor
    form->UseWinPCap->setChecked(true);
    form->doMonitorClick();
    QVERIFY2(form->MonitorRunning, qPrintable(logLines(*form).last()));
    const QString started = QStringLiteral("Capture Started - %1 on 169.254.77.1").arg(form->AdapterList->currentItem()->text());
    QVERIFY2(logLines(*form).contains(started), qPrintable(form->LogWin->toPlainText()));
    const int before = logLines(*form).size();
    sendUdp("255.255.255.255", "0011AABBCCDD,*VA45HB\r");
    QTRY_VERIFY(logLines(*form).size() > before);
    QVERIFY(logLines(*form).last().contains(QStringLiteral("> 255.255.255.255:50000")));
    QTRY_VERIFY(form->LabelTraffic->text().startsWith(QStringLiteral("Traffic: Sent ")));
    form->doMonitorClick();
    QVERIFY(!form->MonitorRunning);
    QCOMPARE(logLines(*form).mid(logLines(*form).size() - 2), (QStringList{"Capture Stopped", ""}));
}

// The back-end choice changed while a capture runs: stopping stops the
// capture that runs, not the one the check box names now.
void TestMonitorWindow::switchingBackEndWhileRunningStopsWhatRuns_data()
{
    QTest::addColumn<bool>("startWithPcap");
    QTest::newRow("raw sockets, then the box checked") << false;
    QTest::newRow("packet driver, then the box cleared") << true;
}

void TestMonitorWindow::switchingBackEndWhileRunningStopsWhatRuns()
{
    QFETCH(bool, startWithPcap);
    if (const QString why = noPacketDriver(*form); !why.isEmpty())
        VELTRA_SKIP_OR_FAIL(why);
    if (startWithPcap) {
        form->doMonitorClick();
        form->UseWinPCap->setChecked(true);
        form->doMonitorClick();
        QVERIFY(form->MonitorRunning && form->MonitorPcap->Connected());
    }
    QVERIFY(startWithPcap ? form->MonitorPcap->Connected() : form->MonitorSocket->isCapturing());
    form->UseWinPCap->setChecked(!startWithPcap);
    form->doMonitorClick();
    QVERIFY(!form->MonitorRunning);
    QVERIFY(!form->MonitorSocket->isCapturing());
    QVERIFY(!form->MonitorPcap->Connected());
    // Nothing logs on after the stop.
    const QString log = form->LogWin->toPlainText();
    sendUdp("255.255.255.255", "0011AABBCCDD,*VA45HB\r");
    QTest::qWait(300);
    QCOMPARE(form->LogWin->toPlainText(), log);
}

// A flood of datagrams: every one is handled in order, the memos take them
// in batches and keep at most their cap of lines, the newest last.
void TestMonitorWindow::memosUnderFloodAreBatchedAndCapped_data()
{
    QTest::addColumn<QString>("memo");
    QTest::newRow("unfiltered") << "unfiltered";
    QTest::newRow("filtered") << "filtered";
}

void TestMonitorWindow::memosUnderFloodAreBatchedAndCapped()
{
    QFETCH(QString, memo);
    QPlainTextEdit *edit = form->findChild<QPlainTextEdit *>(memo);
    QVERIFY(edit);
    form->TStatusRefresh->setEnabled(false); // no polls of the window's own in the memos
    form->SelectedUnitId = "0011AABBCCDD";
    constexpr int flood = 12000;
    for (int i = 0; i < flood; ++i)
        form->IdUDPServer1UDPRead(QByteArray("0011AABBCCDD,*STATUS,") + QByteArray::number(i));
    TBufferedLog *log = TBufferedLog::of(edit);
    // Not one append per datagram: a few went in at once, the newest 250 wait.
    QCOMPARE(log->waitingLines(), 250);
    QTRY_COMPARE(log->waitingLines(), 0); // in the memo within a flush interval
    QVERIFY(edit->document()->blockCount() <= 5000);
    // The newest lines, in order and none missing (the window's own commands
    // may come in between); the ones left out are told with their count.
    const QStringList all = edit->toPlainText().split(QLatin1Char('\n'));
    const qsizetype marker = all.indexOf(
        QStringLiteral("... %1 lines not shown: they came faster than they can be displayed")
            .arg(flood - TBufferedLog::kImmediateLinesPerInterval - 250));
    QVERIFY2(marker >= 0, qPrintable(all.filter(QStringLiteral("not shown")).join(QLatin1Char('|'))));
    const QStringList lines = all.mid(marker).filter(QStringLiteral(",*STATUS,"));
    QCOMPARE(lines.size(), 250);
    for (int i = 0; i < lines.size(); ++i) {
        const QString number = QString::number(flood - lines.size() + i);
        QVERIFY2(lines[i].endsWith(QStringLiteral(",*STATUS,") + number), qPrintable(lines[i]));
    }
}

void TestMonitorWindow::clearedMemoDropsWaitingLines()
{
    QPlainTextEdit memo;
    TBufferedLog *log = TBufferedLog::of(&memo, 100);
    for (int i = 0; i < 50; ++i)
        log->append(QString::number(i));
    QVERIFY(log->waitingLines() > 0);
    // A few lines at a quiet time go in at once.
    QCOMPARE(memo.document()->blockCount(), TBufferedLog::kImmediateLinesPerInterval);
    memo.clear();
    QCOMPARE(log->waitingLines(), 0);
    log->append(QStringLiteral("after"));
    log->flush();
    QCOMPARE(memo.toPlainText(), QStringLiteral("after"));
}

// Packets the system dropped before the capture read them are told in the
// log with their count (the capture thread reports them as it reads the
// system's statistics).
void TestMonitorWindow::kernelDropsAreLogged()
{
    emit form->MonitorSocket->kernelDropped(1234);
    QCOMPARE(logLines(*form).last(), QStringLiteral("Packets dropped by the system before capture: 1234"));
    form->doMonitorClick(); // stopped: nothing more is logged
    emit form->MonitorSocket->kernelDropped(5);
    QVERIFY(!logLines(*form).last().contains(QStringLiteral("dropped")));
}

QTEST_MAIN(TestMonitorWindow)
#include "tst_monitor_window.moc"
