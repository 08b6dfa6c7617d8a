// The real window on a technician's laptop: an Ethernet link to a unit
// (veltra-unit-sim in its own namespace) and a Wi-Fi link to a namespace that
// may hold the default route. Commands to the selected unit leave through the
// link the unit was heard on; a link that goes down leaves one error box and
// polling recovers; heartbeats the reverse-path filter drops are
// explained in the empty unit list.
#include "error_box.h"
#include "form1.h"
#include "handler_timer.h"
#include "heartbeat_capture.h"
#include "laptop.h"
#include "list_box.h"
#include "modal_box_catcher.h"
#include "private_network.h"
#include "recording_transport.h"
#include "skip_or_fail.h"
#include "time_base.h"
#include "unit_list_hint.h"
#include "wire.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QtTest>

namespace {
const QByteArray UnitA = "0011AABBCCDD";
const QString EntryA = QStringLiteral("00:11:AA:BB:CC:DD");
// Program time runs four times as fast: a status poll every 0.75 s.
constexpr double Factor = 0.25;

QStringList entries(const QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

struct Simulator {
    QProcess process;
    // The simulator's stdout: one line per command it heard (printable form).
    QStringList log()
    {
        m_log += QString::fromLatin1(process.readAllStandardOutput());
        return m_log.split(QLatin1Char('\n'));
    }
    QString m_log;
    ~Simulator()
    {
        process.terminate();
        if (!process.waitForFinished(5000))
            process.kill();
    }
};
} // namespace

class TestLaptop : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void commandsLeaveThroughTheUnitsInterface_data();
    void commandsLeaveThroughTheUnitsInterface();
    void linkDownLeavesOneBoxAndPollingRecovers();
    void reversePathFilterDropGivesTheDiagnosis();

private:
    bool startUnit(const Laptop &laptop, Simulator &sim) const;
    void selectUnit(TForm1 &form) const;
};

void TestLaptop::initTestCase()
{
    QString why;
    if (!PrivateNetwork::enter(false, &why))
        VELTRA_SKIP_OR_FAIL(why);
    TimeBase::setFactor(Factor);
}

void TestLaptop::init()
{
    forgetLastErrorShown();
}

bool TestLaptop::startUnit(const Laptop &laptop, Simulator &sim) const
{
    return laptop.startSimulator(sim.process, QStringLiteral(VELTRA_UNIT_SIM),
                                 {QStringLiteral("--ids"), QString::fromLatin1(UnitA), QStringLiteral("--firmware"),
                                  QStringLiteral("2.5.0"), QStringLiteral("--heartbeat-ms"), QStringLiteral("200")});
}

void TestLaptop::selectUnit(TForm1 &form) const
{
    QTRY_COMPARE_WITH_TIMEOUT(entries(form.LBUnits), QStringList{EntryA}, 10000);
    form.LBUnits->setCurrentRow(0);
    form.LBUnitsClick();
    QCOMPARE(form.SelectedUnitId, UnitA);
}

void TestLaptop::commandsLeaveThroughTheUnitsInterface_data()
{
    QTest::addColumn<bool>("wifiDefaultRoute");
    QTest::newRow("Wi-Fi holds the default route") << true;
    QTest::newRow("no default route at all") << false;
}

void TestLaptop::commandsLeaveThroughTheUnitsInterface()
{
    QFETCH(bool, wifiDefaultRoute);
    Laptop::Options options;
    options.wifiHoldsDefaultRoute = wifiDefaultRoute;
    Laptop laptop(QStringLiteral("lt"), options);
    QVERIFY2(laptop.ok(), qPrintable(laptop.error()));
    WireCapture wifi(laptop.openWifiSocket(50000));

    TForm1 form;
    ModalBoxCatcher catcher;
    Simulator sim;
    QVERIFY(startUnit(laptop, sim));
    selectUnit(form);
    const auto place = form.Units.find(UnitA);
    QVERIFY(place);
    QCOMPARE(QString::fromLatin1(place->origin.interfaceName), laptop.lanInterface());

    // The unit hears the version and status requests and answers them.
    QTRY_COMPARE_WITH_TIMEOUT(form.LFirmwareVersion->text(), QStringLiteral("FW: 2.5.0\r"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(form.LStatus->text().startsWith(QStringLiteral("Status: ")), 10000);
    QVERIFY(!form.LSelected->text().endsWith(QLatin1Char('-')));
    // Nothing went to the Wi-Fi side, and no box was needed.
    wifi.drain();
    QCOMPARE(wifi.datagrams, QList<QByteArray>());
    QCOMPARE(catcher.boxes.size(), 0);

    // With no unit selected a command goes out of every interface once.
    form.SelectedUnitId.clear();
    form.SendCommand(",#GETINFO");
    QTRY_COMPARE_WITH_TIMEOUT(wifi.containing(",#GETINFO"), QList<QByteArray>{",#GETINFO\r"}, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(sim.log().contains(QStringLiteral(",#GETINFO<13>")), 5000);
}

void TestLaptop::linkDownLeavesOneBoxAndPollingRecovers()
{
    Laptop laptop(QStringLiteral("ld"));
    QVERIFY2(laptop.ok(), qPrintable(laptop.error()));
    RecordingTransport *link = nullptr;
    const std::unique_ptr<TForm1> window = windowRecordingSends(link);
    TForm1 &form = *window;
    ModalBoxCatcher catcher;
    Simulator sim;
    QVERIFY(startUnit(laptop, sim));
    selectUnit(form);
    QTRY_VERIFY_WITH_TIMEOUT(form.LStatus->text().startsWith(QStringLiteral("Status: ")), 10000);
    QCOMPARE(catcher.boxes.size(), 0);

    // The cable is pulled while polling goes on: six status requests fail.
    const auto failedPolls = [link] {
        int n = 0;
        for (const RecordingTransport::Send &s : link->containing(",#STATUS"))
            n += s.failed;
        return n;
    };
    QCOMPARE(failedPolls(), 0);
    QVERIFY(laptop.setLanUp(false));
    const QString failure = QStringLiteral("Network is unreachable on ") + laptop.lanInterface();
    QTRY_COMPARE_WITH_TIMEOUT(form.LStatus->text(), failure, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(failedPolls() >= 6, 30000);
    // One box for the first failure; the repeats only keep the status line.
    QCOMPARE(catcher.boxes.size(), 1);
    QCOMPARE(catcher.boxes[0].text, QStringLiteral("Socket Error # 10051\r\n") + failure + QLatin1Char('.'));
    QCOMPARE(form.LStatus->text(), failure);
    QCOMPARE(form.SelectedUnitId, UnitA);

    // The cable is back: the status line shows the unit's status again.
    QVERIFY(laptop.setLanUp(true));
    QTRY_VERIFY_WITH_TIMEOUT(form.LStatus->text().startsWith(QStringLiteral("Status: ")), 15000);
    QVERIFY(form.SendFailureText.isEmpty());
    QCOMPARE(catcher.boxes.size(), 1);
}

void TestLaptop::reversePathFilterDropGivesTheDiagnosis()
{
    // The unit keeps an address from another network: its heartbeats come
    // from outside the lan link's subnet, and the reverse-path filter drops them.
    Laptop::Options options;
    options.unitAddress = QStringLiteral("169.254.99.2/24");
    Laptop laptop(QStringLiteral("rp"), options);
    QVERIFY2(laptop.ok(), qPrintable(laptop.error()));
    QVERIFY(laptop.setReversePathFilter(1, 0));
    TForm1 form;
    ModalBoxCatcher catcher; // a click on the empty list must not leave a box open
    QVERIFY(form.Capture && form.Capture->available());
    Simulator sim;
    QVERIFY(startUnit(laptop, sim));

    QTRY_VERIFY_WITH_TIMEOUT(!form.Diagnosis.droppedBeforeProgram().isEmpty(), 10000);
    const QString fix = QStringLiteral("sudo sysctl -w net.ipv4.conf.%1.rp_filter=2").arg(laptop.lanInterface());
    QTRY_VERIFY_WITH_TIMEOUT(form.UnitsHint->fixLines().contains(fix), 5000);
    const QString first = form.UnitsHint->shownLines().first();
    QVERIFY2(first.startsWith(QStringLiteral("Unit %1 sends heartbeats on %2").arg(EntryA, laptop.lanInterface())),
             qPrintable(first));
    QVERIFY(first.contains(QStringLiteral("rp_filter %1=1, all=0").arg(laptop.lanInterface())));
    // Painted in grey, not entries: a click selects nothing.
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QImage shot = form.LBUnits->viewport()->grab().toImage();
    int greyPixels = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            greyPixels += qAbs(c.red() - c.green()) < 8 && qAbs(c.green() - c.blue()) < 8 && c.green() > 60
                && c.green() < 220;
        }
    QVERIFY2(greyPixels > 50, qPrintable(QString::number(greyPixels)));
    QTest::mouseClick(form.LBUnits->viewport(), Qt::LeftButton, {}, QPoint(30, 10));
    QVERIFY(form.SelectedUnitId.isEmpty());
    QCOMPARE(form.LBUnits->count(), 0);
    QCOMPARE(form.LBUnits->toolTip(), form.UnitsHint->view()->toPlainText());

    // The fix it names works, run as given (as root here, sudo left out):
    // the unit shows, and the list says nothing more.
    QVERIFY(PrivateNetwork::run(fix.mid(5)));
    QTRY_COMPARE_WITH_TIMEOUT(entries(form.LBUnits), QStringList{EntryA}, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(form.UnitsHint->shownLines(), QStringList(), 5000);
}

QTEST_MAIN(TestLaptop)
#include "tst_laptop.moc"
