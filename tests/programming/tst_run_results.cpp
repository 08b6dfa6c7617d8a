// The result of a run as the technician sees it and as the record keeps it:
// the real window in this namespace, the simulator program in a second one,
// fast time base. A good unit, one that loses power after the run's first
// command, one that keeps its old SSID, one that keeps its old pass phrase,
// one with firmware too old to report its settings, and a record file that
// can't be written. A run that took then checks the unit's wireless link:
// authenticated, the pass phrase refused, or no access point in range.
#include "form1.h"
#include "modal_box_catcher.h"
#include "private_network.h"
#include "skip_or_fail.h"
#include "programming_test_support.h"
#include "time_base.h"

#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

namespace {

const QString UnitEntry = QStringLiteral("00:11:AA:BB:CC:DD");
const QByteArray PassPhrase = "correct horse";
const QByteArray KeptPhrase = "kept-phrase-1"; // what a unit set up before holds
// Both pass phrases in every form: clear, hexadecimal, and the hexadecimal of
// the wire (start key 24861) and file (start key 38206) scrambling, worked
// out apart from the program's code.
const QList<QByteArray> SecretForms{
    PassPhrase, "636F727265637420686F727365", "026A429AE2A24D36FCA1240B98", "F692D27DB07F709776ADA809BF",
    KeptPhrase, "6B6570742D7068726173652D31", "0A7F3AA038E72DDB9AED6AF9AD", "FE774C105B1F2FA1A192E90572"};
const QString Programmed =
    QStringLiteral("Veltra Programmed. Please remove and plug in next Veltra, power it up and then click OK.");
// Old firmware came back but could not be checked: the message says so.
const QString ProgrammedUnchecked =
    Programmed + QStringLiteral("\n\nThis unit's firmware is older than 2.5.0: it cannot report its settings, so the "
                                "settings were not checked.");
const QString Authenticated = QStringLiteral("\n\nLink: authenticated to AP 00:11:22:33:44:55 at -60 dBm");
const QString Checking = QStringLiteral("Checking the wireless link...");

} // namespace

class TestRunResults : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void results_data();
    void results();

private:
    bool startSimulator(const QStringList &options);
    void stopSimulator();

    PrivateNetwork::PeerHost *peer = nullptr;
    QProcess *sim = nullptr;
    std::unique_ptr<TForm1> form;
};

void TestRunResults::initTestCase()
{
    QString why;
    if (!PrivateNetwork::enter(true, &why))
        VELTRA_SKIP_OR_FAIL(why);
    TimeBase::setFactor(0.1); // 80 ms progress ticks: the bar is full after about 3 s
    peer = new PrivateNetwork::PeerHost(QStringLiteral("results"));
    QVERIFY(peer->ok());
}

void TestRunResults::cleanupTestCase()
{
    delete peer;
}

void TestRunResults::cleanup()
{
    form.reset();
    stopSimulator();
}

bool TestRunResults::startSimulator(const QStringList &options)
{
    const QString binary = qEnvironmentVariable("VELTRA_BUILD_DIR") + "/sim/veltra-unit-sim";
    sim = new QProcess;
    sim->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Restart and heartbeats at the window's pace.
    sim->start("ip", QStringList{"netns", "exec", peer->name(), binary, "--ids", "0011AABBCCDD", "--networks",
                                 "TestNet:-60:" + QString::fromLatin1(PassPhrase) + ":wpa:001122334455", "--heartbeat-ms", "200",
                                 "--restart-ms", "500"}
                         + options);
    return sim->waitForStarted();
}

void TestRunResults::stopSimulator()
{
    if (!sim)
        return;
    sim->terminate();
    if (!sim->waitForFinished(5000))
        sim->kill();
    sim->waitForFinished(5000);
    delete sim;
    sim = nullptr;
}

void TestRunResults::results_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("recordBlocked");
    QTest::addColumn<QByteArray>("result");
    QTest::addColumn<QString>("message"); // what the result box says, in part
    QTest::addColumn<QByteArray>("link"); // the record's link and signal_dbm cells
    QTest::addColumn<QByteArray>("signal");

    QTest::newRow("a good unit") << QStringList{} << false << QByteArray("confirmed") << Programmed + Authenticated
                                 << QByteArray("authenticated") << QByteArray("-60");
    QTest::newRow("the access point refuses the pass phrase")
        << QStringList{"--refuse-passphrase", QString::fromLatin1(PassPhrase)} << false << QByteArray("confirmed")
        << "took the new settings, but the access point refuses its pass phrase (the unit reports ASSOCIATED). "
           "Check the pass phrase and program the unit again. The unit is still selected."
        << QByteArray("associated") << QByteArray("-60");
    QTest::newRow("no access point in range")
        << QStringList{"--networks", "Elsewhere:-60:" + QString::fromLatin1(PassPhrase)} << false
        << QByteArray("confirmed")
        << Programmed + QStringLiteral("\n\nLink: the access point is not in range yet (no link within 20 s). That is "
                                       "normal at a bench; the unit keeps trying where the access point is heard.")
        << QByteArray("not-in-range") << QByteArray();
    QTest::newRow("power lost after the first command")
        << QStringList{"--silent-after", "SETROAMPERIODMS"} << false << QByteArray("not-confirmed")
        << "could not be confirmed: the unit was not heard again after the apply command" << QByteArray()
        << QByteArray();
    QTest::newRow("comes back with another SSID")
        << QStringList{"--ignore", "SETSSID"} << false << QByteArray("different")
        << "did not take the new settings: it reports other values for SSID." << QByteArray() << QByteArray();
    QTest::newRow("keeps its old pass phrase")
        << QStringList{"--networks", "OldNet:-70:" + QString::fromLatin1(KeptPhrase) + ",TestNet:-60:"
                           + QString::fromLatin1(PassPhrase),
                       "--programmed-for", "OldNet", "--ignore", "SETPSK"}
        << false << QByteArray("different") << "did not take the new settings: it reports other values for pass phrase."
        << QByteArray() << QByteArray();
    QTest::newRow("firmware too old to report settings")
        << QStringList{"--firmware", "2.4.9"} << false << QByteArray("returned") << ProgrammedUnchecked + Authenticated
        << QByteArray("authenticated") << QByteArray("-60");
    QTest::newRow("record can't be written") << QStringList{} << true << QByteArray() << Programmed + Authenticated
                                             << QByteArray() << QByteArray();
}

void TestRunResults::results()
{
    QFETCH(QStringList, options);
    QFETCH(bool, recordBlocked);
    QFETCH(QByteArray, result);
    QFETCH(QString, message);
    QFETCH(QByteArray, link);
    QFETCH(QByteArray, signal);
    TemporaryProfile profile;
    if (recordBlocked) {
        // A file where the record's folder should be.
        QVERIFY(QDir().mkpath(profile.path() + "/AppData/Local"));
        QFile blocker(profile.path() + "/AppData/Local/Kestrix");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    QVERIFY(startSimulator(options));
    form = std::make_unique<TForm1>();
    form->show();

    // The technician selects the unit and fills in the network.
    QTRY_VERIFY_WITH_TIMEOUT(!form->LBUnits->findItems(UnitEntry, Qt::MatchExactly).isEmpty(), 10000);
    QVERIFY(clickItem(form->LBUnits, UnitEntry));
    QCOMPARE(form->SelectedUnitId, QByteArray("0011AABBCCDD"));
    RunEntries entries;
    entries.ssid = "TestNet";
    entries.password = QString::fromLatin1(PassPhrase);
    fillEntries(*form, entries);
    QTRY_VERIFY_WITH_TIMEOUT(!form->LFirmwareVersion->text().isEmpty(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(form->BProgramUnit->isEnabled(), 10000);

    // What the progress bar says of itself while the run lasts.
    QStringList barTexts;
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
        const QString text = form->ProgressBar1->isTextVisible() ? form->ProgressBar1->text() : QString();
        if (!text.isEmpty() && !barTexts.contains(text))
            barTexts << text;
    });
    watch.start(10);
    ModalBoxCatcher catcher;
    bool checkingShown = false; // on the full progress bar, while the run waits for the link
    QTimer look;
    connect(&look, &QTimer::timeout, [&] {
        if (form && form->ProgressBar1->isTextVisible() && form->ProgressBar1->text() == Checking)
            checkingShown = true;
    });
    look.start(10);
    QTest::mouseClick(form->BProgramUnit, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!form->Programming && !catcher.boxes.isEmpty(), 30000);
    QCOMPARE(checkingShown, !link.isEmpty() || recordBlocked);
    QVERIFY(!form->ProgressBar1->isTextVisible());
    QTRY_COMPARE(form->BProgramUnit->text(), QStringLiteral("&PROGRAM UNIT"));
    watch.stop();
    // Past the full bar, a unit not heard again is being checked for; the
    // text goes with the run.
    if (result == "not-confirmed")
        QCOMPARE(barTexts, QStringList{QStringLiteral("Checking the unit...")});
    // Then, once the run is confirmed, the wireless link is.
    for (const QString &text : barTexts)
        QVERIFY2(text.startsWith(QStringLiteral("Checking the unit")) || text == Checking, qPrintable(text));
    QVERIFY(!form->ProgressBar1->isTextVisible());

    const bool success = message.startsWith(Programmed);
    if (success)
        QCOMPARE(catcher.boxes[0].text, message);
    else
        QVERIFY2(catcher.boxes[0].text.contains(message), qPrintable(catcher.boxes[0].text));
    QCOMPARE(catcher.boxes[0].icon, success ? QMessageBox::Information : QMessageBox::Warning);
    for (const auto &box : catcher.boxes)
        if (!success)
            QVERIFY(!box.text.startsWith(Programmed));
    // Success moves on to the next unit; otherwise the unit stays selected for another try.
    QCOMPARE(form->SelectedUnitId, success ? QByteArray() : QByteArray("0011AABBCCDD"));

    if (recordBlocked) {
        // The result first, then one message about the record.
        QTRY_COMPARE(catcher.boxes.size(), 2);
        QCOMPARE(catcher.boxes[1].icon, QMessageBox::Warning);
        QVERIFY2(catcher.boxes[1].text.startsWith("Unable to write to " + profile.recordPath()),
                 qPrintable(catcher.boxes[1].text));
        return;
    }
    QCOMPARE(catcher.boxes.size(), 1);
    const QList<QByteArray> record = profile.recordLines();
    QCOMPARE(record.size(), 2);
    QCOMPARE(record[0],
             QByteArray("time,unit,interface,firmware,ssid,security,mode,wlan_ip,dvr_ip,result,detail,link,signal_dbm"));
    const QList<QByteArray> fields = record[1].split(',');
    QCOMPARE(fields.value(1), QByteArray("0011AABBCCDD"));
    QCOMPARE(fields.value(4), QByteArray("TestNet"));
    QCOMPARE(fields.value(5), QByteArray("WPA / WPA2"));
    QCOMPARE(fields.value(6), QByteArray("Bridged"));
    QCOMPARE(fields.value(9), result);
    QCOMPARE(fields.mid(fields.size() - 2), (QList<QByteArray>{link, signal}));
    // No pass phrase in any form, in the record or the message.
    const QByteArray whole = (record.join('\n') + '\n' + catcher.boxes[0].text.toLatin1()).toUpper();
    for (const QByteArray &secret : SecretForms)
        QVERIFY2(!whole.contains(secret.toUpper()), secret.constData());
}

QTEST_MAIN(TestRunResults)
#include "tst_run_results.moc"
