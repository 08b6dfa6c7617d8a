// The aiming view: on its own (what it shows, its statistics, saving, the
// keyboard), and opened from the main window with simulated units inside
// the program, asking its unit every second while it is open.
#include "demo_transport.h"
#include "form1.h"
#include "handler_timer.h"
#include "list_box.h"
#include "signal_plot.h"
#include "signal_view.h"
#include "time_base.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QByteArray Head = "0011AABBCCDD,*STATUS,";

LinkStatus status(const QByteArray &payload)
{
    return ReadLinkStatus(Head + payload);
}

// Every widget of the window with its place, to see that none moved.
QMap<QString, QRect> places(QWidget *window)
{
    QMap<QString, QRect> out;
    for (QWidget *w : window->findChildren<QWidget *>())
        if (!w->objectName().isEmpty() && w->window() == window)
            out.insert(w->objectName(), w->geometry());
    return out;
}

} // namespace

class TestSignalView : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void showsLevelStatisticsAndMarks();
    void savesCsvAndPng();
    void toneIsOffUntilAskedFor();
    void keyboardAndNames();
    void readableInLightAndDark_data();
    void readableInLightAndDark();
    void openedFromTheSignalPicture();
    void openedFromTheUnitListMenu();
};

void TestSignalView::initTestCase()
{
    TimeBase::setFactor(0.1); // the window's timers ten times faster
}

void TestSignalView::showsLevelStatisticsAndMarks()
{
    SignalView view("0011AABBCCDD");
    QCOMPARE(view.windowTitle(), QStringLiteral("Signal of unit 00:11:AA:BB:CC:DD"));
    const qint64 t0 = 1797000000000;
    view.addStatus(status("NOT ASSOCIATED,0,000000000000"), t0);
    QCOMPARE(view.Level->text(), QStringLiteral("- dBm"));
    view.addStatus(status("AUTHENTICATED,-70,001122334455"), t0 + 1000);
    view.addStatus(status("AUTHENTICATED,-58,001122334455"), t0 + 2000);
    view.addStatus(status("AUTHENTICATED,-64,001122334455"), t0 + 3000);
    QCOMPARE(view.Level->text(), QStringLiteral("-64 dBm"));
    QCOMPARE(view.State->text(), QStringLiteral("AUTHENTICATED\nAP MAC: 00:11:22:33:44:55"));
    QCOMPARE(view.Statistics->text(), QStringLiteral("Peak: -58 dBm    Minimum: -70 dBm    Average: -64.0 dBm"));
    view.ResetPeak->click();
    QCOMPARE(view.Statistics->text(), QStringLiteral("Peak: -    Minimum: -70 dBm    Average: -64.0 dBm"));
    view.addStatus(status("ASSOCIATED,-61,001122334455"), t0 + 4000);
    QCOMPARE(view.Statistics->text(), QStringLiteral("Peak: -61 dBm    Minimum: -70 dBm    Average: -63.3 dBm"));
    QVERIFY(view.State->text().contains(QStringLiteral("refuses the pass phrase")));
    // Marks where the state or the access point changed.
    QStringList marks;
    for (const SignalSample &s : view.series().samples())
        marks << s.mark;
    QCOMPARE(marks, (QStringList{"NOT ASSOCIATED", "AUTHENTICATED AP 00:11:22:33:44:55", "", "", "ASSOCIATED"}));
    // A unit's text is shown as it came, never as markup.
    view.addStatus(status("<b>AUTHENTICATED</b>,-60,001122334455"), t0 + 5000);
    QCOMPARE(view.State->textFormat(), Qt::PlainText);
}

void TestSignalView::savesCsvAndPng()
{
    SignalView view("0011AABBCCDD");
    view.show();
    const qint64 t0 = 1797000000000; // 2026-12-11T14:40:00Z
    view.addStatus(status("AUTHENTICATED,-61,001122334455"), t0);
    view.addStatus(status("AUTHENTICATED,-59,001122334455"), t0 + 1000);
    QTemporaryDir dir;
    QVERIFY(view.saveCsv(dir.filePath("signal.csv")));
    QFile csv(dir.filePath("signal.csv"));
    QVERIFY(csv.open(QIODevice::ReadOnly));
    QCOMPARE(csv.readAll(), QByteArray("time,unit,link,state,signal_dbm,access_point\n"
                                       "2026-12-11T14:40:00.000Z,0011AABBCCDD,authenticated,AUTHENTICATED,-61,"
                                       "00:11:22:33:44:55\n"
                                       "2026-12-11T14:40:01.000Z,0011AABBCCDD,authenticated,AUTHENTICATED,-59,"
                                       "00:11:22:33:44:55\n"));
    QVERIFY(view.savePng(dir.filePath("signal.png")));
    QImage png(dir.filePath("signal.png"));
    QCOMPARE(png.size(), view.Plot->size() * view.Plot->devicePixelRatio());
    QString error;
    QVERIFY(!view.saveCsv(dir.filePath("missing/folder/signal.csv"), &error));
    QVERIFY(!error.isEmpty());
}

void TestSignalView::toneIsOffUntilAskedFor()
{
    SignalView view("0011AABBCCDD");
    QVERIFY(!view.Tone->isChecked());
    for (int level : {-70, -70, -70, -70})
        view.addStatus(status("AUTHENTICATED," + QByteArray::number(level) + ",001122334455"), 0);
    QCOMPARE(view.tonePeriodMs(), 0);
    view.Tone->setChecked(true);
    QCOMPARE(view.tonePeriodMs(), 550); // at its running average
    view.addStatus(status("AUTHENTICATED,-60,001122334455"), 1000);
    // Average of the last levels is -68: 8 dB above it.
    QCOMPARE(view.tonePeriodMs(), 190);
    // The bell rings where there is no sound device without harm.
    QTest::qWait(400);
    view.Tone->setChecked(false);
    QCOMPARE(view.tonePeriodMs(), 0);
}

void TestSignalView::keyboardAndNames()
{
    SignalView view("0011AABBCCDD");
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Every control is reached with Tab and has a name a screen reader says.
    QList<QWidget *> reached;
    view.ResetPeak->setFocus();
    for (int i = 0; i < 5; ++i) {
        reached << QApplication::focusWidget();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QCOMPARE(reached, (QList<QWidget *>{view.ResetPeak, view.Tone, view.SaveCsv, view.SavePng, view.CloseButton}));
    for (QWidget *w : QList<QWidget *>{view.Level, view.State, view.Statistics, view.Plot})
        QVERIFY2(!w->accessibleName().isEmpty(), qPrintable(w->objectName()));
    for (QWidget *w : reached)
        QVERIFY(!QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name).isEmpty());
    // Space toggles the tone; Escape closes the window.
    view.Tone->setFocus();
    QTest::keyClick(view.Tone, Qt::Key_Space);
    QVERIFY(view.Tone->isChecked());
    QSignalSpy closed(&view, &SignalView::closed);
    QTest::keyClick(&view, Qt::Key_Escape);
    QCOMPARE(closed.size(), 1);
}

void TestSignalView::readableInLightAndDark_data()
{
    QTest::addColumn<QColor>("base");
    QTest::addColumn<QColor>("text");
    QTest::newRow("light") << QColor(Qt::white) << QColor(Qt::black);
    QTest::newRow("dark") << QColor(30, 30, 30) << QColor(230, 230, 230);
}

void TestSignalView::readableInLightAndDark()
{
    QFETCH(QColor, base);
    QFETCH(QColor, text);
    SignalView view("0011AABBCCDD");
    QPalette palette = view.palette();
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::Window, base);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::WindowText, text);
    view.setPalette(palette);
    view.resize(720, 460);
    view.addStatus(status("AUTHENTICATED,-61,001122334455"), 1797000000000);
    const QImage plot = view.Plot->grab().toImage();
    // The plot's ground is the palette's, and its frame and scale are drawn in its text colour.
    QCOMPARE(plot.pixelColor(plot.width() - 3, plot.height() / 2), base);
    int textPixels = 0;
    for (int y = 0; y < plot.height(); ++y)
        for (int x = 0; x < plot.width(); ++x)
            textPixels += plot.pixelColor(x, y) == text;
    QVERIFY(textPixels > 100);
}

void TestSignalView::openedFromTheSignalPicture()
{
    auto transport = std::make_unique<DemoTransport>(2);
    DemoTransport *demo = transport.get();
    demo->host().setCommandLog([](const QByteArray &) {});
    demo->host().setNoteLog([](const QByteArray &) {});
    demo->host().unit(1).setSignal(SimSignal::drifting(6, 3)); // the second comes set up for HomeNet
    TForm1 form(std::move(transport));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QString entry = QStringLiteral("02:56:4C:00:00:02");
    QTRY_VERIFY_WITH_TIMEOUT(!form.LBUnits->findItems(entry, Qt::MatchExactly).isEmpty(), 5000);
    const auto item = form.LBUnits->findItems(entry, Qt::MatchExactly).first();
    QTest::mouseClick(form.LBUnits->viewport(), Qt::LeftButton, {}, form.LBUnits->visualItemRect(item).center());
    QTRY_VERIFY_WITH_TIMEOUT(form.LStatus->text().startsWith(QStringLiteral("Status: AUTHENTICATED")), 10000);
    QLabel *shown = nullptr;
    for (QLabel *picture : {form.Signal0, form.Signal1, form.Signal2, form.Signal3, form.Signal4})
        if (picture->isVisible())
            shown = picture;
    QVERIFY(shown);
    const auto before = places(&form);

    QTest::mouseClick(shown, Qt::LeftButton);
    QVERIFY(form.SignalWindow);
    SignalView *view = form.SignalWindow;
    QCOMPARE(view->windowTitle(), QStringLiteral("Signal of unit 02:56:4C:00:00:02"));
    QVERIFY(view->isWindow() && !view->isModal());
    QVERIFY(QTest::qWaitForWindowExposed(view));
    // About one reply a second (here a tenth of that), the drifting level in each.
    QTRY_VERIFY_WITH_TIMEOUT(view->series().samples().size() >= 8, 10000);
    QSet<int> levels;
    for (const SignalSample &s : view->series().samples()) {
        QCOMPARE(s.status.state, LinkState::Authenticated);
        levels << s.status.levelDbm.value_or(0);
    }
    QVERIFY(levels.size() >= 2);
    QVERIFY(view->Level->text().endsWith(QStringLiteral(" dBm")));
    // A reply that only names the unit, or another unit's, never reaches the view.
    for (const QByteArray &forged : {QByteArray("XX02564C000002,*STATUS,AUTHENTICATED,-20,001122334455"),
                                     QByteArray("02564C000001,*STATUS,AUTHENTICATED,-20,001122334455")}) {
        form.SignalAskedMs = form.clockMs(); // even while a request is open
        const auto kept = view->series().samples().size();
        form.IdUDPServer1UDPRead(forged);
        QCOMPARE(view->series().samples().size(), kept);
    }
    // While it is open the view asks the unit, and the status line follows it too.
    QVERIFY(form.SignalPoll->enabled());
    // Nothing of the main window moved.
    QCOMPARE(places(&form), before);

    view->CloseButton->click();
    QTRY_VERIFY(!form.SignalWindow);
    QVERIFY(!form.SignalPoll->enabled());
    // Back at the status timer's own pace.
    auto statusRequests = [demo] {
        return std::count_if(demo->host().receivedCommands().begin(), demo->host().receivedCommands().end(),
                             [](const QByteArray &c) { return c.contains(",#STATUS"); });
    };
    const auto asked = statusRequests();
    QTest::qWait(TimeBase::scaled(2500));
    QVERIFY(statusRequests() <= asked + 1);
}

void TestSignalView::openedFromTheUnitListMenu()
{
    auto transport = std::make_unique<DemoTransport>(2);
    transport->host().setCommandLog([](const QByteArray &) {});
    transport->host().setNoteLog([](const QByteArray &) {});
    TForm1 form(std::move(transport));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QString entry = QStringLiteral("02:56:4C:00:00:01");
    QTRY_VERIFY_WITH_TIMEOUT(!form.LBUnits->findItems(entry, Qt::MatchExactly).isEmpty(), 5000);
    form.LBUnits->setCurrentItem(form.LBUnits->findItems(entry, Qt::MatchExactly).first());
    form.LBUnits->setFocus();
    // The keyboard only: Shift+F10 opens the list's menu, Enter takes its entry.
    QString offered;
    QTimer::singleShot(0, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        offered = menu->actions().value(0)->text();
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    QTest::keyClick(form.LBUnits, Qt::Key_F10, Qt::ShiftModifier);
    QCOMPARE(offered, QStringLiteral("&Signal of unit 02:56:4C:00:00:01..."));
    QTRY_VERIFY(form.SignalWindow);
    QCOMPARE(form.SignalWindow->unitId(), QByteArray("02564C000001"));
    // A unit that has not joined a network yet: its state without a level.
    QTRY_VERIFY_WITH_TIMEOUT(!form.SignalWindow->series().samples().isEmpty(), 10000);
    QCOMPARE(form.SignalWindow->series().samples().first().status.state, LinkState::NotInRange);
    form.SignalWindow->close();
}

QTEST_MAIN(TestSignalView)
#include "tst_signal_view.moc"
