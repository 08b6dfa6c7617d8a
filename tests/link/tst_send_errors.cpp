// A send that fails: in a namespace with only loopback a broadcast has no
// route. The error reaches the standard error box and the program goes on.
#include "error_box.h"
#include "form1.h"
#include "modal_box_catcher.h"
#include "private_network.h"
#include "skip_or_fail.h"
#include "time_base.h"

#include <QtTest>

class TestSendErrors : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void unreachableNetworkShowsSocketError();
    void boxTextGetsFullStop_data();
    void boxTextGetsFullStop();
};

void TestSendErrors::initTestCase()
{
    QString why;
    if (!PrivateNetwork::enter(false, &why))
        VELTRA_SKIP_OR_FAIL(why);
    TimeBase::setFactor(0.1);
}

void TestSendErrors::unreachableNetworkShowsSocketError()
{
    TForm1 form;
    form.NetworkWarningShown = true; // loopback only: that warning is not what this test is about
    form.SelectedUnitId = "0011AABBCCDD";
    ModalBoxCatcher catcher;
    bool finished = false;
    // As a click handler would run it.
    runGuarded([&] {
        form.SendCommand(",#STATUS");
        finished = true;
    }, &form);
    QVERIFY(!finished); // the handler ended at the failed send
    QCOMPARE(catcher.boxes.size(), 1);
    QCOMPARE(catcher.boxes[0].title, QStringLiteral("Veltra Programmer"));
    QCOMPARE(catcher.boxes[0].icon, QMessageBox::Critical);
    QCOMPARE(catcher.boxes[0].text, QStringLiteral("Socket Error # 10051\r\nNetwork is unreachable."));
    // The program goes on: ticks still count.
    const quint32 ticks = form.GuiTickCounter;
    QTRY_VERIFY(form.GuiTickCounter > ticks + 2);
}

void TestSendErrors::boxTextGetsFullStop_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter") << "Not all bytes sent" << "Not all bytes sent.";
    QTest::newRow("digit") << "Error 5" << "Error 5.";
    QTest::newRow("full stop") << "Package Size Too Big." << "Package Size Too Big.";
    QTest::newRow("closing bracket") << "Denied (#10013 in socket)" << "Denied (#10013 in socket)";
    QTest::newRow("empty") << "" << "";
}

void TestSendErrors::boxTextGetsFullStop()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(standardErrorBoxText(text), shown);
}

QTEST_MAIN(TestSendErrors)
#include "tst_send_errors.moc"
