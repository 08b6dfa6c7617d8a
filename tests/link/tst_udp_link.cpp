// The real UDP link of the window, inside a network namespace of the test's
// own: datagrams in, commands out, the size limits, the bind failure and
// nested waits.
#include "form1.h"
#include "modal_box_catcher.h"
#include "private_network.h"
#include "skip_or_fail.h"
#include "startup.h"
#include "time_base.h"
#include "udp_unit_transport.h"
#include "veltra_error.h"
#include "wire.h"

#include <QPlainTextEdit>
#include <QtTest>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Waits up to timeoutMs for one datagram on a raw socket. It returns an empty array on a timeout,
// a poll error or a recv failure. A datagram longer than the 9000-byte buffer would be cut to 9000
// bytes.
QByteArray receiveOne(int fd, int timeoutMs)
{
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0)
        return {};
    QByteArray buffer(9000, '\0');
    const ssize_t n = ::recv(fd, buffer.data(), size_t(buffer.size()), 0);
    return n < 0 ? QByteArray() : buffer.left(int(n));
}

QStringList lines(QPlainTextEdit *memo)
{
    QStringList all = memo->toPlainText().split(QLatin1Char('\n'));
    // Splitting empty text gives one empty string, so that case is cleared and an empty log counts
    // as zero lines.
    if (all.size() == 1 && all.first().isEmpty())
        all.clear();
    return all;
}

} // namespace

// Every test except burstIsHandledInOrderOneAtATime goes through a fresh TForm1, which binds port
// 50000 and logs what arrives into its unfiltered and filtered memos.
class TestUdpLink : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void datagramsReachUnfilteredLogInOrder();
    void sizeLimit_data();
    void sizeLimit();
    void filteredLogAndDispatch_data();
    void filteredLogAndDispatch();
    void sentCommandHasExactBytes();
    void commandLongerThanBufferIsRefused();
    void secondCopyFailsToBind();
    void nestedWaitsReturnInnermostFirst();
    void burstIsHandledInOrderOneAtATime();

private:
    // The form is created in init and reset in cleanup, so port 50000 is bound during each test
    // and freed between tests. secondCopyFailsToBind relies on it being held.
    std::unique_ptr<TForm1> form;
    std::unique_ptr<UdpSender> sender; // a socket of the private namespace
};

void TestUdpLink::initTestCase()
{
    QString why;
    if (!PrivateNetwork::enter(true, &why))
        VELTRA_SKIP_OR_FAIL(why);
    TimeBase::setFactor(0.1); // 25 ms ticks
    // The sender is made after entering the namespace so that its socket belongs to the private
    // network. Creating it earlier would send from outside that network.
    sender = std::make_unique<UdpSender>();
}

void TestUdpLink::init()
{
    form = std::make_unique<TForm1>();
}

void TestUdpLink::cleanup()
{
    form.reset();
}

void TestUdpLink::datagramsReachUnfilteredLogInOrder()
{
    for (int i = 0; i < 30; ++i)
        QVERIFY(sender->send(QByteArray("0011AABBCCDD,*VA45HB,") + QByteArray::number(i) + '\r'));
    // QTRY_COMPARE keeps the event loop running until all 30 lines are logged or its timeout
    // passes.
    QTRY_COMPARE(lines(form->unfiltered).size(), 30);
    const QStringList got = lines(form->unfiltered);
    for (int i = 0; i < 30; ++i)
        QCOMPARE(got[i], QStringLiteral("0011AABBCCDD,*VA45HB,%1<13>").arg(i));
    // The last datagram was a heartbeat, so the kind is 1, and heartbeats never reach the filtered
    // log.
    QCOMPARE(form->ReplyKind, 1);
    QVERIFY(lines(form->filtered).isEmpty());
}

void TestUdpLink::sizeLimit_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("handled");
    // 2048 bytes is the largest datagram handled. 2049, 8192 and 8193 bytes leave no line at all.
    QTest::newRow("2048 bytes") << 2048 << true;
    QTest::newRow("2049 bytes") << 2049 << false;
    QTest::newRow("8192 bytes") << 8192 << false;
    QTest::newRow("8193 bytes") << 8193 << false;
}

void TestUdpLink::sizeLimit()
{
    QFETCH(int, size);
    QFETCH(bool, handled);
    QByteArray datagram("0011AABBCCDD,*VERSION,");
    // The prefix is padded with 'A' so the datagram is exactly size bytes long; 22 prefix bytes
    // plus 2026 padding bytes make the 2048 row.
    datagram += QByteArray(size - datagram.size(), 'A');
    QVERIFY(sender->send(datagram));
    // A small marker follows: once it is logged, the big one has had its turn.
    QVERIFY(sender->send("marker"));
    QTRY_VERIFY(lines(form->unfiltered).contains(QStringLiteral("marker")));
    // When the datagram is handled there are two lines, the datagram and the marker. Otherwise
    // only the marker is logged. The filtered line comes from VERSION being logged for any unit.
    QCOMPARE(lines(form->unfiltered).size(), handled ? 2 : 1);
    QCOMPARE(lines(form->filtered).size(), handled ? 1 : 0);
}

void TestUdpLink::filteredLogAndDispatch_data()
{
    QTest::addColumn<QByteArray>("selected");
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("filtered");
    const QByteArray id("0011AABBCCDD");
    // STATUS and SITESURVEY are filtered only when the selected id matches. VERSION and
    // GETSETTINGS are filtered for any unit, GETINFO and heartbeats never, and a lower-case
    // keyword gets kind 0.
    QTest::newRow("status, selected unit") << id << QByteArray("0011AABBCCDD,*STATUS,x\r") << 2 << true;
    QTest::newRow("status, other unit") << id << QByteArray("0011AABBCCEE,*STATUS,x\r") << 2 << false;
    QTest::newRow("status, nothing selected") << QByteArray() << QByteArray("0011AABBCCDD,*STATUS,x\r") << 2 << false;
    QTest::newRow("survey, selected unit") << id << QByteArray("0011AABBCCDD,*SITESURVEY,x\r") << 3 << true;
    QTest::newRow("survey, nothing selected") << QByteArray() << QByteArray("0011AABBCCDD,*SITESURVEY,x\r") << 3 << false;
    QTest::newRow("version, any unit") << QByteArray() << QByteArray("0011AABBCCEE,*VERSION,2.5.0\r") << 4 << true;
    QTest::newRow("settings, any unit") << QByteArray() << QByteArray("0011AABBCCEE,*GETSETTINGS,\r") << 5 << true;
    QTest::newRow("info is not filtered") << id << QByteArray("0011AABBCCDD,*GETINFO,x\r") << 6 << false;
    QTest::newRow("heartbeat is not filtered") << id << QByteArray("0011AABBCCDD,*VA45HB\r") << 1 << false;
    QTest::newRow("lower case keyword") << id << QByteArray("0011AABBCCDD,*status,x\r") << 0 << false;
}

void TestUdpLink::filteredLogAndDispatch()
{
    QFETCH(QByteArray, selected);
    QFETCH(QByteArray, datagram);
    QFETCH(int, kind);
    QFETCH(bool, filtered);
    form->SelectedUnitId = selected;
    QVERIFY(sender->send(datagram));
    // Waiting for the unfiltered line makes sure the datagram was handled before ReplyKind is
    // read.
    QTRY_COMPARE(lines(form->unfiltered).size(), 1);
    QCOMPARE(form->ReplyKind, kind);
    QCOMPARE(lines(form->filtered).size(), filtered ? 1 : 0);
    if (filtered)
        QCOMPARE(form->filtered->toPlainText(), QString::fromLatin1(datagram.left(datagram.size() - 1)) + QChar(0x240D));
}

void TestUdpLink::sentCommandHasExactBytes()
{
    PrivateNetwork::PeerHost unit(QStringLiteral("link"));
    QVERIFY(unit.ok());
    // A socket on port 50000 of the other host receives what the form sends.
    const int listener = unit.openUdpSocket(50000);
    QVERIFY(listener >= 0);
    form->SelectedUnitId = "0011AABBCCDD";
    const quint32 before = form->GuiTickCounter;
    form->SendCommand(",#STATUS");
    // SendCommand returns only after ticks have passed, at least 5 of them, so the datagram is
    // already out when receiveOne runs.
    QVERIFY(form->GuiTickCounter - before >= 5); // the pause follows every send
    const QByteArray got = receiveOne(listener, 2000);
    // The 12-character id, the 8-byte command and the carriage return make 21 bytes, with nothing
    // added.
    QCOMPARE(got, QByteArray("0011AABBCCDD,#STATUS\r"));
    QCOMPARE(got.size(), 21);
    ::close(listener);
}

void TestUdpLink::commandLongerThanBufferIsRefused()
{
    form->SelectedUnitId = "0011AABBCCDD";
    // 12 + 988 + 1 = 1001 bytes: fits.
    try {
        // This call must not throw anything; any std::exception fails the test with its message.
        form->SendCommand(",#" + QByteArray(986, 'A'));
    } catch (const std::exception &e) {
        QFAIL(e.what());
    }
    try {
        // 12 + 2 + 987 + 1 = 1002 bytes, one over the limit, so SendCommand throws VeltraError
        // with the size in its text.
        form->SendCommand(",#" + QByteArray(987, 'A'));
        QFAIL("a 1002-byte command was sent");
    } catch (const VeltraError &e) {
        QCOMPARE(e.text(), QStringLiteral("Command too long to send: 1002 bytes, at most 1001 fit in one datagram."));
    }
}

void TestUdpLink::secondCopyFailsToBind()
{
    try {
        // The fixture form already holds port 50000, so building a second TForm1 must throw.
        TForm1 second;
        QFAIL("a second copy bound port 50000");
    } catch (const VeltraError &e) {
        QCOMPARE(e.text(), QStringLiteral("Could not bind socket. Address and port are already in use."));
    }
    // The whole start-up of a second copy: the box, then the end, no window.
    ModalBoxCatcher catcher;
    // The whole start-up path returns 1 after showing the bind error in one critical box, without
    // opening a window.
    QCOMPARE(runVeltraProgrammer(nullptr), 1);
    QCOMPARE(catcher.boxes.size(), 1);
    QCOMPARE(catcher.boxes[0].title, QStringLiteral("Veltra Programmer"));
    QCOMPARE(catcher.boxes[0].text, QStringLiteral("Could not bind socket. Address and port are already in use."));
    QCOMPARE(catcher.boxes[0].icon, QMessageBox::Critical);
}

void TestUdpLink::nestedWaitsReturnInnermostFirst()
{
    QStringList order;
    quint32 innerTarget = 0;
    // The form is the context object, and the event loop spun by the outer WaitTicks runs this
    // inner wait.
    QTimer::singleShot(0, form.get(), [&] {
        order << QStringLiteral("inner start");
        innerTarget = form->GuiTickCounter + 6;
        form->WaitTicks(6);
        order << QStringLiteral("inner end");
    });
    order << QStringLiteral("outer start");
    const quint32 outerTarget = form->GuiTickCounter + 2;
    form->WaitTicks(2);
    order << QStringLiteral("outer end");
    // The inner wait starts inside the outer one and is longer, yet the outer call returns only
    // after the inner one. Waits unwind like a stack, innermost first.
    QCOMPARE(order, (QStringList{"outer start", "inner start", "inner end", "outer end"}));
    QVERIFY(form->GuiTickCounter >= innerTarget);
    // The inner target lies beyond the outer one, so the outer wait went on past its own target
    // until the inner wait had finished.
    QVERIFY(innerTarget > outerTarget);
}

// Datagrams that pile up while the handler is busy (here in a nested event
// loop, as under an error box) are handled afterwards, all of them, in
// order, and the handler is never entered again before it returns.
void TestUdpLink::burstIsHandledInOrderOneAtATime()
{
    // TForm1 holds port 50000, so it must go before the bare transport can bind the port.
    form.reset(); // frees port 50000 for a bare transport
    UdpUnitTransport transport;
    QList<int> handled;
    int depth = 0, deepest = 0;
    bool burstSent = false;
    transport.setDatagramHandler([&](const QByteArray &datagram, const DatagramOrigin &origin) {
        // depth counts nested entries into the handler. deepest records the most seen at once.
        deepest = std::max(deepest, ++depth);
        // The sender is on loopback inside the namespace, so every origin is the lo interface.
        QCOMPARE(origin.interfaceName, QByteArray("lo"));
        // Each payload is a decimal number, and toInt reads "0" as 0.
        handled << datagram.toInt();
        // Only on the first datagram are the other 149 sent and a nested event loop run for 200 ms
        // while the handler is still active. Those datagrams must wait and not enter the handler
        // again.
        if (handled.size() == 1) {
            for (int i = 1; i < 150; ++i)
                sender->send(QByteArray::number(i));
            burstSent = true;
            QEventLoop nested;
            QTimer::singleShot(200, &nested, &QEventLoop::quit);
            nested.exec();
        }
        --depth;
    });
    QVERIFY(sender->send("0"));
    QTRY_VERIFY(burstSent);
    QTRY_COMPARE(handled.size(), 150);
    for (int i = 0; i < 150; ++i)
        QCOMPARE(handled[i], i);
    // A deepest value of 1 shows the handler was never entered again, even from inside the nested
    // loop.
    QCOMPARE(deepest, 1);
}

QTEST_MAIN(TestUdpLink)
#include "tst_udp_link.moc"
