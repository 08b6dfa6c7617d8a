// End to end at real speed: the window in this namespace, the simulator
// program in a second one joined by veth. A technician selects the unit,
// picks its network, types the pass phrase, programs it (the run confirms
// with the unit's settings after its restart, within the bar's 30 s),
// selects it again and reads its settings back.
#include "form1.h"
#include "handler_timer.h"
#include "list_box.h"
#include "modal_box_catcher.h"
#include "private_network.h"
#include "skip_or_fail.h"
#include "programming_test_support.h"
#include "time_base.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QtTest>

namespace {

const QString UnitEntry = QStringLiteral("00:11:AA:BB:CC:DD");

QStringList lines(const QByteArray &text)
{
    QStringList out = QString::fromLatin1(text).split('\n');
    if (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    return out;
}

} // namespace

class TestProgrammingEndToEnd : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void programAndReadBack();

private:
    void selectUnit();

    TemporaryProfile profile;
    PrivateNetwork::PeerHost *peer = nullptr;
    QProcess *sim = nullptr;
    QByteArray simOut;
    std::unique_ptr<TForm1> form;
};

void TestProgrammingEndToEnd::initTestCase()
{
    QString why;
    if (!PrivateNetwork::enter(true, &why))
        VELTRA_SKIP_OR_FAIL(why);
    TimeBase::setFactor(1.0);
    peer = new PrivateNetwork::PeerHost(QStringLiteral("e2e"));
    QVERIFY(peer->ok());
    const QString binary = qEnvironmentVariable("VELTRA_BUILD_DIR") + "/sim/veltra-unit-sim";
    QVERIFY2(QFileInfo(binary).isExecutable(), qPrintable(binary));
    sim = new QProcess;
    connect(sim, &QProcess::readyReadStandardOutput, this, [this] { simOut += sim->readAllStandardOutput(); });
    sim->start("ip", {"netns", "exec", peer->name(), binary, "--ids", "0011AABBCCDD", "--networks",
                      "TestNet:-60:correct horse:wpa:001122334455,Other:-80:something"});
    QVERIFY(sim->waitForStarted());
    form = std::make_unique<TForm1>();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
}

void TestProgrammingEndToEnd::cleanupTestCase()
{
    form.reset();
    if (sim) {
        sim->terminate();
        if (!sim->waitForFinished(5000))
            sim->kill();
        sim->waitForFinished(5000);
        delete sim;
    }
    delete peer;
}

void TestProgrammingEndToEnd::selectUnit()
{
    QTRY_VERIFY_WITH_TIMEOUT(!form->LBUnits->findItems(UnitEntry, Qt::MatchExactly).isEmpty(), 10000);
    QVERIFY(clickItem(form->LBUnits, UnitEntry));
    QCOMPARE(form->SelectedUnitId, QByteArray("0011AABBCCDD"));
    QCOMPARE(form->LSelected->text(), "Step 1: Select Unit: " + UnitEntry);
}

void TestProgrammingEndToEnd::programAndReadBack()
{
    selectUnit();
    // The site survey lists the unit's networks; the user picks one.
    QTRY_VERIFY_WITH_TIMEOUT(form->LBSites->count() >= 2, 10000);
    const auto site = form->LBSites->findItems("[TestNet,", Qt::MatchStartsWith);
    QVERIFY(!site.isEmpty());
    QVERIFY(clickItem(form->LBSites, site.first()->text()));
    QCOMPARE(form->SpecifySSID->text(), QStringLiteral("TestNet"));
    QTest::keyClicks(form->SpecifyPassword, "correct horse");
    // Unprogrammed, the unit hears no network it may join.
    QTRY_VERIFY_WITH_TIMEOUT(form->LStatus->text().startsWith("Status: "), 10000);
    QVERIFY(!form->LStatus->text().contains("AUTHENTICATED"));

    // The list is cleared only once the user has answered the message.
    ModalBoxCatcher catcher;
    int unitsWhenCleared = -1;
    qsizetype boxesWhenCleared = -1;
    QObject watch; // the connection ends with this function, whatever happens in it
    connect(form->LBUnits->model(), &QAbstractItemModel::modelReset, &watch, [&] {
        unitsWhenCleared = form->LBUnits->count();
        boxesWhenCleared = catcher.boxes.size();
    });
    simOut.clear();
    QTRY_VERIFY_WITH_TIMEOUT(form->BProgramUnit->isEnabled(), 5000);
    QTest::mouseClick(form->BProgramUnit, Qt::LeftButton);
    QVERIFY(form->CommandsSent); // every command has gone out when the click returns
    QTRY_COMPARE_WITH_TIMEOUT(catcher.boxes.size(), 1, 60000);
    // Then the unit reached its access point with the new settings.
    QCOMPARE(catcher.boxes[0].text,
             QStringLiteral("Veltra Programmed. Please remove and plug in next Veltra, power it up and then click OK."
                            "\n\nLink: authenticated to AP 00:11:22:33:44:55 at -60 dBm"));
    QTRY_COMPARE(form->BProgramUnit->text(), QStringLiteral("&PROGRAM UNIT"));
    QCOMPARE(boxesWhenCleared, 1);
    QCOMPARE(unitsWhenCleared, 0);
    QCOMPARE(form->LSelected->text(), QStringLiteral("Step 1: Select Unit: -"));
    QCOMPARE(form->SelectedUnitId, QByteArray());

    // The unit heard exactly the run's eight commands, in order.
    sim->waitForReadyRead(100);
    const QStringList heard = lines(simOut);
    const qsizetype first = heard.indexOf("0011AABBCCDD,#SETROAMPERIODMS,60000<13>");
    QVERIFY2(first >= 0, qPrintable(heard.join('\n')));
    QCOMPARE(heard.mid(first, 8), (QStringList{
        "0011AABBCCDD,#SETROAMPERIODMS,60000<13>", "0011AABBCCDD,#SETROAMTRIGGER,75<13>",
        "0011AABBCCDD,#SETSSID,TestNet<13>", "0011AABBCCDD,#SETAUTHTYPE,OPEN<13>",
        "0011AABBCCDD,#SETWEPTYPE,psk<13>", "0011AABBCCDD,#SETPSK,026A429AE2A24D36FCA1240B98<13>",
        "0011AABBCCDD,#SETBRIDGED<13>", "0011AABBCCDD,#SETAPPLYCHANGES<13>"}));
    QCOMPARE(heard.filter("#SET").size(), 8);
    // Confirmed by the settings the unit reported after its restart.
    QVERIFY(heard.indexOf("0011AABBCCDD,#GETSETTINGS<13>", first + 8) > 0);
    QCOMPARE(profile.recordLines().size(), 2);
    // With the interface the unit was heard on.
    QVERIFY2(profile.recordLines()[1].contains(QStringLiteral(",0011AABBCCDD,%1,2.5.0,TestNet,WPA / WPA2,Bridged,,,confirmed,")
                                                   .arg(peer->localInterface())
                                                   .toLatin1()),
             profile.recordLines()[1].constData());

    // After its restart the unit comes back and has joined the network.
    selectUnit();
    QTRY_COMPARE_WITH_TIMEOUT(form->LStatus->text(), QStringLiteral("Status: AUTHENTICATED @ -60dBm"), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(form->BLoadSettings->isEnabled(), 10000); // firmware 2.5.0 reads settings

    // Factory entries, then the unit's own settings.
    form->Button8->click();
    QCOMPARE(form->SpecifySSID->text(), QString());
    QCOMPARE(form->SpecifyPassword->text(), QString());
    form->LBNetworkMode->setCurrentIndex(1);
    form->BLoadSettings->click(); // hidden: a click from code
    QTRY_COMPARE_WITH_TIMEOUT(form->SpecifySSID->text(), QStringLiteral("TestNet"), 10000);
    QCOMPARE(form->SpecifyPassword->text(), QStringLiteral("correct horse"));
    QCOMPARE(form->CBPSKorWEP->currentIndex(), 0);
    QCOMPARE(form->LBNetworkMode->currentIndex(), 0);
    QVERIFY(form->Memo1->toPlainText().split('\n').contains("SETSSID,TestNet"));
    QVERIFY(lines(simOut).contains("0011AABBCCDD,#GETSETTINGS<13>"));
    QCOMPARE(catcher.boxes.size(), 1);
}

QTEST_MAIN(TestProgrammingEndToEnd)
#include "tst_programming_e2e.moc"
