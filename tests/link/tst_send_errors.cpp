// A send that fails: in a namespace with only loopback a broadcast has no
// route. The error reaches the standard error box and the program goes on.
#include "error_box.h"
#include "form1.h"
#include "handler_timer.h"
#include "modal_box_catcher.h"
#include "private_network.h"
#include "skip_or_fail.h"
#include "time_base.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

class TestSendErrors : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void unreachableNetworkShowsSocketError();
    void boxTextGetsFullStop_data();
    void boxTextGetsFullStop();
    void oneBoxAtATime();
    void timerRepeatingLastErrorOpensNoBox_data();
    void timerRepeatingLastErrorOpensNoBox();
    void noUnitSelectedKeepsStatusLineEmpty_data();
    void noUnitSelectedKeepsStatusLineEmpty();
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


void TestSendErrors::oneBoxAtATime()
{
    forgetLastErrorShown();
    // While the first box is open, neither a timer's nor a click's error opens another.
    bool secondShown = true, thirdShown = true, wasOpen = false;
    QTimer::singleShot(0, [&] {
        wasOpen = standardErrorBoxOpen();
        secondShown = reportHandlerError(QStringLiteral("second"), nullptr, ErrorSource::Timer);
        thirdShown = reportHandlerError(QStringLiteral("third"), nullptr, ErrorSource::User);
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            box->accept();
    });
    QVERIFY(reportHandlerError(QStringLiteral("first"), nullptr, ErrorSource::User));
    QVERIFY(wasOpen);
    QVERIFY(!secondShown);
    QVERIFY(!thirdShown);
    QVERIFY(!standardErrorBoxOpen());
}

void TestSendErrors::timerRepeatingLastErrorOpensNoBox_data()
{
    QTest::addColumn<int>("source"); // of the repeat
    QTest::addColumn<bool>("forget"); // the condition ended between the two
    QTest::addColumn<bool>("shownAgain");
    QTest::newRow("timer repeats") << int(ErrorSource::Timer) << false << false;
    QTest::newRow("click repeats") << int(ErrorSource::User) << false << true;
    QTest::newRow("timer after recovery") << int(ErrorSource::Timer) << true << true;
}

void TestSendErrors::timerRepeatingLastErrorOpensNoBox()
{
    QFETCH(int, source);
    QFETCH(bool, forget);
    QFETCH(bool, shownAgain);
    forgetLastErrorShown();
    ModalBoxCatcher catcher;
    const QString text = QStringLiteral("Socket Error # 10051\r\nNetwork is unreachable on lan0");
    QVERIFY(reportHandlerError(text, nullptr, ErrorSource::Timer));
    if (forget)
        forgetLastErrorShown();
    QCOMPARE(reportHandlerError(text, nullptr, ErrorSource(source)), shownAgain);
    QCOMPARE(catcher.boxes.size(), shownAgain ? 2 : 1);
}

void TestSendErrors::noUnitSelectedKeepsStatusLineEmpty_data()
{
    QTest::addColumn<QString>("button");
    // The two commands that go out without a unit id.
    QTest::newRow("Set Cap") << "Button9";
    QTest::newRow("GET INFO") << "bGetDebug";
}

// The status line belongs to the selected unit: a failed command clicked with
// none selected gets its box, and the line stays empty, also afterwards.
void TestSendErrors::noUnitSelectedKeepsStatusLineEmpty()
{
    QFETCH(QString, button);
    TForm1 form;
    form.NetworkWarningShown = true; // loopback only: that warning is not what this test is about
    form.TStatusRefresh->setEnabled(false);
    forgetLastErrorShown();
    auto *b = form.findChild<QPushButton *>(button);
    QVERIFY(b);
    b->setEnabled(true);
    ModalBoxCatcher catcher;
    b->click();
    QCOMPARE(catcher.boxes.size(), 1);
    QCOMPARE(catcher.boxes[0].text, QStringLiteral("Socket Error # 10051\r\nNetwork is unreachable."));
    QCOMPARE(form.LStatus->text(), QString());
    // Sending works again: still nothing on the line.
    form.ShowSendFailure({});
    QCOMPARE(form.LStatus->text(), QString());
    // With a unit selected, the line says it until sending works again.
    form.SelectedUnitId = "0011AABBCCDD";
    form.LStatus->setText(QStringLiteral("Status: AUTHENTICATED @ -58dBm"));
    b->click();
    QCOMPARE(form.LStatus->text(), QStringLiteral("Network is unreachable"));
    form.ShowSendFailure({});
    QCOMPARE(form.LStatus->text(), QStringLiteral("Status: AUTHENTICATED @ -58dBm"));
}

QTEST_MAIN(TestSendErrors)
#include "tst_send_errors.moc"
