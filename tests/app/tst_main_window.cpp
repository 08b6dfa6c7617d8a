// The main window right after start, offscreen, with its real UDP endpoints
// inside a network namespace of the test's own.
#include "form1.h"
#include "clickable_label.h"
#include "edit_ip_addr.h"
#include "handler_timer.h"
#include "list_box.h"
#include "veltra_error.h"
#include "private_network.h"
#include "skip_or_fail.h"
#include "startup.h"
#include "time_base.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QtTest>

// Each test gets a freshly built TForm1 that is shown and has finished its start-up (init), and
// loses it in cleanup; the private network namespace is entered once for the whole run.
class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void windowAfterStart();
    void controlsAtStart_data();
    void controlsAtStart();
    void listsAndTrackBars();
    void artworkIsLoaded();
    void monitorStartsWithTheWindow();
    void monitorStartsAfterTheFirstPaint();
    void timersAndTickCounter();
    void exitEndsTheProgram();
    void restartStartsANewCopyAndEnds_data();
    void restartStartsANewCopyAndEnds();
    void engineeringViewHidesNoControl();

private:
    std::unique_ptr<TForm1> form;
};

void TestMainWindow::initTestCase()
{
    QString why;
    if (!PrivateNetwork::enter(true, &why))
        VELTRA_SKIP_OR_FAIL(why);
    prepareApplication(); // as the program's main() does
}

void TestMainWindow::init()
{
    // Set before every window is built, so a time factor left by an earlier test never carries
    // over.
    TimeBase::setFactor(1.0);
    form = std::make_unique<TForm1>();
    form->show();
    // Waits for the window to be exposed, so that it can be painted; the monitor only starts after
    // that first paint.
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    // The window's start-up ends after its first paint (the monitor and its adapters).
    QTRY_VERIFY(form->MonitorPrepared);
}

void TestMainWindow::cleanup()
{
    form.reset();
}

void TestMainWindow::windowAfterStart()
{
    QCOMPARE(form->windowTitle(), QStringLiteral("Veltra Configuration Utility [V1.44 15/05/17]"));
    QCOMPARE(form->objectName(), QStringLiteral("Form1"));
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Veltra Programmer"));
    QCOMPARE(form->size(), QSize(560, 635));
    // Equal minimum and maximum sizes mean the user cannot resize the window.
    QCOMPARE(form->minimumSize(), form->maximumSize()); // fixed border
    QVERIFY(!(form->windowFlags() & Qt::WindowMaximizeButtonHint));
    QCOMPARE(form->palette().color(QPalette::Window), QColor(Qt::white));
    QCOMPARE(form->SelectedUnitId, QByteArray());
    // Everything of the right-hand column and the engineering area lies outside the client area.
    for (const char *name : {"help1", "help2", "help3", "Image4", "AdvancedPanel", "GroupBox1", "Working", "Memo1",
                             "bGetDebug", "BSiteSurvey", "BFWVersion", "BStatus", "Button2"}) {
        // Each listed widget must lie wholly outside the 560×635 client area, so at start it can
        // only be seen when the window is widened, as the engineering view does.
        auto *w = form->findChild<QWidget *>(QString::fromLatin1(name));
        QVERIFY2(w, name);
        QVERIFY2(!form->rect().intersects(w->geometry()), name);
    }
}

void TestMainWindow::controlsAtStart_data()
{
    QTest::addColumn<QString>("name");
    // A width of 0 skips both the position and the width check; a height of 0 skips only the
    // height check.
    QTest::addColumn<QRect>("place"); // width/height 0: not checked
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("text");
    auto row = [](const char *name, QRect place, bool shown, bool enabled, const QString &text = QString()) {
        QTest::newRow(name) << QString::fromLatin1(name) << place << shown << enabled << text;
    };
    row("Image1", {24, 24, 202, 107}, true, true);
    row("Signal0", {98, 218, 52, 52}, false, true);
    row("Signal4", {98, 218, 52, 52}, false, true);
    // Example: {10, 272, 220, 0} checks position (10,272) and width 220 but not the height; "" is
    // a non-null empty text, so the label must show nothing.
    row("LAPMAC", {10, 272, 220, 0}, true, true, "");
    row("LStatus", {10, 288, 220, 0}, true, true, "");
    row("LFirmwareVersion", {10, 304, 220, 0}, true, true, "");
    row("BLoadSettings", {63, 352, 120, 24}, false, false, "LOAD FROM &UNIT");
    row("Button8", {63, 392, 120, 24}, true, true, "&DEFAULT SETTINGS");
    row("Button7", {63, 424, 120, 24}, true, true, "&LOAD DEFAULTS");
    row("Button6", {63, 456, 120, 24}, true, true, "&SAVE DEFAULTS");
    row("Button4", {63, 496, 120, 24}, true, true, "&HELP ->");
    row("Button1", {63, 528, 120, 24}, true, true, "&ADVANCED ->");
    row("bRestart", {63, 568, 120, 24}, true, true, "&RESTART");
    row("Button3", {63, 600, 120, 24}, true, true, "E&XIT");
    row("LSelected", {248, 8, 0, 0}, true, true, "Step 1: Select Unit: -");
    row("LBUnits", {248, 24, 300, 65}, true, true);
    row("LSites", {248, 104, 0, 0}, true, true, "Step 2: Specify SSID (or select):");
    row("SpecifySSID", {248, 120, 300, 0}, true, true, "");
    row("LBSites", {248, 144, 300, 97}, true, true);
    row("Label15", {248, 256, 0, 0}, true, true, "Step 3: Authentication Type:");
    row("CBPSKorWEP", {416, 253, 133, 0}, true, true, "WPA / WPA2");
    row("PSKPanel", {248, 281, 313, 65}, true, true);
    row("WEPPanel", {248, 278, 305, 147}, false, true);
    // All-zero place: only visibility, enabled state and text are checked for this widget.
    row("Label9", {0, 0, 0, 0}, true, true, "PSK Password:");
    row("ObscurePassword", {0, 0, 0, 0}, true, true, "Obscure Password");
    row("Label8", {248, 440, 0, 0}, true, true, "Step 4: Select Network Mode");
    row("LBNetworkMode", {248, 456, 297, 0}, true, true, "Bridged");
    row("LWLANSide", {248, 488, 0, 0}, true, false, "WLAN Side");
    row("LDVRSide", {496, 488, 0, 0}, true, false, "DVR Side");
    row("Label10", {370, 508, 50, 0}, true, true, "IP");
    row("LabelSubnet", {370, 532, 50, 0}, true, true, "Subnet");
    row("LabelGateway", {370, 556, 50, 0}, true, true, "Gateway");
    row("WLANIp", {248, 504, 121, 0}, true, false, "10.0.0.200");
    row("WLANSubnet", {248, 528, 121, 0}, true, false, "255.255.255.0");
    row("WLANGateway", {248, 552, 121, 0}, true, false, "10.0.0.254");
    row("DVRIp", {424, 504, 121, 0}, true, false, "192.168.10.30");
    row("DVRSubnet", {424, 528, 121, 0}, true, false, "255.255.255.0");
    row("DVRGateway", {424, 552, 121, 0}, true, false, "192.168.10.249");
    row("ProgressBar1", {248, 584, 297, 15}, true, true);
    row("BProgramUnit", {248, 600, 297, 24}, true, false, "&PROGRAM UNIT");
    row("help1", {568, 24, 281, 65}, true, false);
    row("help2", {568, 120, 281, 137}, true, false);
    row("help3", {568, 245, 289, 116}, true, false);
    row("Image4", {568, 432, 299, 193}, true, true);
    row("AdvancedPanel", {560, 16, 289, 401}, false, true);
    row("Label14", {0, 0, 0, 0}, true, true, "Network Interface To Use");
    row("LRoamTriggerLevel", {0, 0, 0, 0}, true, true, "Roam Trigger Level: -75 dBm");
    row("LRoamTriggerPeriod", {0, 0, 0, 0}, true, true, "Roam Trigger Period: 60 Seconds");
    row("Button5", {0, 0, 0, 0}, true, true, "&Default");
    row("GroupBox1", {880, 8, 673, 393}, true, true, "Monitor");
    row("Working", {880, 408, 673, 217}, true, true, "Working");
    row("unfiltered", {8, 24, 321, 129}, true, true, "");
    row("filtered", {336, 24, 321, 129}, true, true, "");
    row("Memo2", {8, 160, 649, 41}, true, true, "Memo2");
    row("Memo1", {888, 128, 433, 113}, false, true, "Memo1");
    row("Button9", {0, 0, 0, 0}, true, true, "Set Cap");
    row("LabelTraffic", {0, 0, 0, 0}, false, true, "Traffic:");
    row("IgnoreLAN", {0, 0, 0, 0}, false, true, "Ignore LAN Traffic with Mask: ");
    row("IpMask", {0, 0, 0, 0}, false, true, "255.255.255.0");
    row("doClear", {0, 0, 0, 0}, false, true, "Clear");
    row("doExit", {0, 0, 0, 0}, false, true, "Exit");
    row("Edit1", {0, 0, 0, 0}, false, true, "255.255.255.255");
    row("Edit3", {0, 0, 0, 0}, false, true, "50000");
    row("bGetDebug", {992, 586, 229, 20}, true, false, "GET INFO AND COPY TO CLIPBOARD");
    row("BSiteSurvey", {8, 672, 81, 25}, false, false, "SITESURVEY");
    row("BFWVersion", {96, 672, 113, 25}, false, true, "FW VERSION");
    row("BStatus", {88, 704, 121, 25}, false, false, "&QUERY STATUS");
    row("Button2", {8, 704, 75, 25}, false, true, "Button2");
}

// Returns the text a user would read, tried class by class; any other class falls back to its
// "text" property, or a null string when it has none.
static QString textOf(QWidget *w)
{
    if (auto *b = qobject_cast<QAbstractButton *>(w))
        return b->text();
    if (auto *l = qobject_cast<QLabel *>(w))
        return l->text();
    if (auto *c = qobject_cast<QComboBox *>(w))
        return c->currentText();
    if (auto *e = qobject_cast<QLineEdit *>(w))
        return e->text();
    if (auto *m = qobject_cast<QPlainTextEdit *>(w))
        return m->toPlainText();
    if (auto *g = qobject_cast<QGroupBox *>(w))
        return g->title();
    const QVariant text = w->property("text");
    return text.isValid() ? text.toString() : QString();
}

void TestMainWindow::controlsAtStart()
{
    QFETCH(QString, name);
    QFETCH(QRect, place);
    QFETCH(bool, shown);
    QFETCH(bool, enabled);
    QFETCH(QString, text);
    auto *w = form->findChild<QWidget *>(name);
    QVERIFY2(w, qPrintable(name));
    if (place.width() > 0) {
        QCOMPARE(w->pos(), place.topLeft());
        QCOMPARE(w->width(), place.width());
        if (place.height() > 0)
            QCOMPARE(w->height(), place.height());
    }
    // isHidden reads the widget's own flag, so a widget hidden only because its parent is hidden
    // still counts as shown.
    QCOMPARE(!w->isHidden(), shown);
    QCOMPARE(w->isEnabled(), enabled);
    // Rows without a text argument pass a null string and skip this check; list widgets and
    // progress bars are never compared by text.
    if (!text.isNull() && !qobject_cast<QListWidget *>(w) && !qobject_cast<QProgressBar *>(w))
        QCOMPARE(textOf(w), text);
}

void TestMainWindow::listsAndTrackBars()
{
    auto items = [](QComboBox *c) {
        QStringList all;
        for (int i = 0; i < c->count(); ++i)
            all << c->itemText(i);
        return all;
    };
    QCOMPARE(items(form->CBPSKorWEP), (QStringList{"WPA / WPA2", "WEP (Shared)", "WEP (Open)"}));
    QCOMPARE(items(form->CBAthenticationType),
             (QStringList{"128bit / hex", "128bit / ascii", "64bit / hex", "64bit / ascii"}));
    QCOMPARE(items(form->CBKeySelect), (QStringList{"Unselected", "Key 1", "Key 2", "Key 3", "Key 4"}));
    QCOMPARE(items(form->LBNetworkMode), (QStringList{"Bridged", "Routed", "Routed (DHCP)"}));
    QCOMPARE(items(form->ComboBox1),
             (QStringList{"BGAN", "ABGN", "AN", "GN", "BGN", "BGA", "ABG", "A", "G", "BG", "B"}));
    // All five combo boxes start on their first item: "WPA / WPA2", "128bit / hex", "Unselected",
    // "Bridged" and "BGAN".
    for (QComboBox *c : {form->CBPSKorWEP, form->CBAthenticationType, form->CBKeySelect, form->LBNetworkMode,
                         form->ComboBox1})
        QCOMPARE(c->currentIndex(), 0);
    // A level of 75 matches the label "Roam Trigger Level: -75 dBm", and a period of 60 matches
    // "60 Seconds", both checked in controlsAtStart.
    QCOMPARE(form->RoamLevel->minimum(), 70);
    QCOMPARE(form->RoamLevel->maximum(), 90);
    QCOMPARE(form->RoamLevel->value(), 75);
    QCOMPARE(form->RoamTriggerPeriod->minimum(), 10);
    QCOMPARE(form->RoamTriggerPeriod->maximum(), 150);
    QCOMPARE(form->RoamTriggerPeriod->tickInterval(), 7);
    QCOMPARE(form->RoamTriggerPeriod->value(), 60);
    QCOMPARE(form->ProgressBar1->minimum(), 0);
    QCOMPARE(form->ProgressBar1->maximum(), 38);
    QCOMPARE(form->SpecifyPassword->maxLength(), 63);
    QCOMPARE(form->SpecifyPassword->echoMode(), QLineEdit::Password);
    QVERIFY(form->ObscurePassword->isChecked());
    QVERIFY(form->IgnoreNonIp->isChecked());
    QVERIFY(form->Promiscuous->isChecked());
    QCOMPARE(form->IgnoreIPs->toPlainText(), QStringLiteral("192.168.1.4\n192.168.1.255"));
    // The help text is compared character for character, including its line breaks and
    // indentation.
    QCOMPARE(form->Memo3->toPlainText(),
             QStringLiteral("Roam Trigger Level sets the point at which the Veltra will begin to look around for a "
                            "stronger station.\n\n   -70 dBm is farly strong\n   -80 dBm is beginning to become bad\n"
                            "   -90 dBm is extremely bad"));
    QVERIFY(form->Memo5->toPlainText().endsWith(QStringLiteral("60 seconds is considered a good setting.")));
}

void TestMainWindow::artworkIsLoaded()
{
    for (QLabel *l : {form->Signal0, form->Signal1, form->Signal2, form->Signal3, form->Signal4}) {
        QVERIFY(!l->pixmap().isNull());
        QCOMPARE(l->pixmap().size(), QSize(52, 52));
    }
    QCOMPARE(form->Image4->pixmap().size(), QSize(299, 193));
    QVERIFY(!form->Image1->pixmap().isNull());
    QVERIFY(!form->windowIcon().isNull());
    // The all-green picture is a JPEG and must decode (the JPEG plugin is there).
    QImage jpeg(QStringLiteral(":/artwork/signal4.jpg"), "JPEG");
    QCOMPARE(jpeg.size(), QSize(52, 52));
    // At (10,42), a green channel above 120 with a red channel below 120 tells a green dot apart
    // from a grey one, whose channels are about equal.
    const QColor centreOfDot = jpeg.pixelColor(10, 42);
    QVERIFY(centreOfDot.green() > 120 && centreOfDot.red() < 120); // green, not grey
}

namespace {
// Notes whether the monitor had started when the window was first painted.
class FirstPaintWatch : public QObject {
public:
    // Filters the form's events from construction on; deleting the watch object also removes the
    // filter, so it may be destroyed before the form.
    explicit FirstPaintWatch(TForm1 *form) : m_form(form) { form->installEventFilter(this); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only the first paint is recorded; later paints leave both flags as they are.
        if (watched == m_form && event->type() == QEvent::Paint && !painted) {
            painted = true;
            // Either flag counts: a monitor that is prepared or already running had started before
            // the first paint.
            preparedAtPaint = m_form->MonitorPrepared || m_form->MonitorRunning;
        }
        // Returning false lets the paint event go on to the form unchanged.
        return false;
    }
    bool painted = false, preparedAtPaint = false;

private:
    TForm1 *m_form;
};
} // namespace

void TestMainWindow::monitorStartsAfterTheFirstPaint()
{
    // The form made by init is already past its first paint, so a new one is built and watched
    // before it is ever shown.
    form.reset();
    form = std::make_unique<TForm1>();
    FirstPaintWatch watch(form.get());
    // Building the form alone starts nothing; the monitor must wait until the form is shown.
    QVERIFY(!form->MonitorPrepared && !form->MonitorRunning);
    form->show();
    QTRY_VERIFY(watch.painted);
    QVERIFY(!watch.preparedAtPaint);
    // After the first paint, start-up finishes by itself with the monitor prepared and running.
    QTRY_VERIFY(form->MonitorPrepared);
    QVERIFY(form->MonitorRunning);
}

void TestMainWindow::monitorStartsWithTheWindow()
{
    QTRY_VERIFY(form->MonitorPrepared);
    // The namespace's one address is listed and monitored from the start.
    QCOMPARE(form->MonIpList->count(), 1);
    QCOMPARE(form->MonIpList->item(0)->text(), QStringLiteral("169.254.77.1"));
    QCOMPARE(form->doMonitor->text(), QStringLiteral("Stop Monitor"));
    QVERIFY(form->MonitorRunning);
    QStringList log = form->LogWin->toPlainText().split('\n');
    // With a packet driver in use, a version line comes first and is dropped here, so the indexes
    // below hold in both cases.
    if (form->MonitorPcap) {
        QVERIFY(log.first().startsWith(QStringLiteral("WinPCap version: ")));
        log.removeFirst();
    }
    QCOMPARE(log.value(0), QStringLiteral("Capture Started - Raw Sockets on 169.254.77.1"));
    // A blank line separates the start message from the "Time " column header.
    QCOMPARE(log.value(1), QString());
    QVERIFY(log.value(2).startsWith(QStringLiteral("Time ")));
    // The packet-driver options open up only when it lists an adapter.
    const bool adapters = form->AdapterList->count() > 0;
    // All four packet-driver controls are enabled exactly when the adapter list holds at least one
    // entry.
    for (QWidget *w : std::initializer_list<QWidget *>{form->AdapterList, form->UseWinPCap, form->IgnoreNonIp,
                                                       form->Promiscuous})
        QCOMPARE(w->isEnabled(), adapters);
    // UseWinPCap stays hidden and unchecked whether or not an adapter is listed.
    QVERIFY(form->UseWinPCap->isHidden() && !form->UseWinPCap->isChecked());
}

void TestMainWindow::timersAndTickCounter()
{
    // Intervals are in milliseconds.
    QCOMPARE(form->TGUICheck->interval(), 250);
    QCOMPARE(form->TStatusRefresh->interval(), 3000);
    QCOMPARE(form->TProgressbar->interval(), 800);
    QVERIFY(form->TGUICheck->enabled() && form->TStatusRefresh->enabled() && form->TProgressbar->enabled());
    // Waits for the counter to move at least two past its value at the start, which shows that
    // ticks keep arriving.
    const quint32 start = form->GuiTickCounter;
    QTRY_VERIFY(form->GuiTickCounter >= start + 2);
}

void TestMainWindow::exitEndsTheProgram()
{
    QVERIFY(!form->terminating());
    // Clicking E&XIT (Button3) marks the program as terminating.
    QTest::mouseClick(form->Button3, Qt::LeftButton);
    QVERIFY(form->terminating());
    // A wait under way when the program ends unwinds at once.
    QVERIFY_THROWS_EXCEPTION(VeltraAbort, form->WaitTicks(1000));
}

void TestMainWindow::restartStartsANewCopyAndEnds_data()
{
    QTest::addColumn<bool>("startable");
    QTest::newRow("new copy starts") << true;
    QTest::newRow("new copy can't start") << false;
}

void TestMainWindow::restartStartsANewCopyAndEnds()
{
    QFETCH(bool, startable);
    // The temporary directory, and the script and marker in it, are deleted when the test ends.
    QTemporaryDir dir;
    const QString marker = dir.filePath(QStringLiteral("started"));
    // In the "can't start" row this file is never created, so the restart has nothing to run.
    const QString program = dir.filePath(QStringLiteral("new-copy.sh"));
    if (startable) {
        QFile script(program);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The script writes its arguments into the marker file; a line that is empty after
        // trimming means none were passed.
        script.write(QStringLiteral("#!/bin/sh\necho \"$@\" > '%1'\n").arg(marker).toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // Points the restart at the script rather than at the program's own path.
    form->RestartProgram = program;
    QTest::mouseClick(form->bRestart, Qt::LeftButton);
    // This copy ends whether or not the new copy starts.
    QVERIFY(form->terminating()); // this copy ends either way
    if (startable) {
        // The new copy runs in its own process, so the marker file is awaited rather than checked
        // at once.
        QTRY_VERIFY(QFile::exists(marker));
        QFile f(marker);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll().trimmed(), QByteArray()); // no parameters
    }
}

// In the engineering view every control shows whole and takes a click
// anywhere on it: nothing added to the window lies over another control.
void TestMainWindow::engineeringViewHidesNoControl()
{
    // A Ctrl+double-click at (10,10) on Image1 opens the engineering view; the view is in place
    // once GroupBox1 has moved to x 568.
    QTest::mouseDClick(form->Image1, Qt::LeftButton, Qt::ControlModifier, QPoint(10, 10));
    QTRY_COMPARE(form->GroupBox1->x(), 568);
    // The right-hand column lies under the group boxes by design.
    const QList<QWidget *> covered{form->AdvancedPanel, form->help1, form->help2, form->help3, form->Image4};
    // The widget classes treated as user controls; QAbstractScrollArea covers the list widgets and
    // text editors.
    auto isControl = [](const QWidget *w) {
        return qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QComboBox *>(w)
            || qobject_cast<const QLineEdit *>(w) || qobject_cast<const QAbstractScrollArea *>(w)
            || qobject_cast<const QSlider *>(w) || qobject_cast<const QProgressBar *>(w)
            || qobject_cast<const CEditIPAddr *>(w) || qobject_cast<const ClickableLabel *>(w);
    };
    // True for a widget inside another control or inside a covered panel, and for the covered
    // panels themselves; such widgets are not checked on their own.
    auto partOfAnother = [&](const QWidget *w) {
        for (const QWidget *p = w->parentWidget(); p && p != form.get(); p = p->parentWidget())
            if (isControl(p) || covered.contains(p))
                return true;
        return covered.contains(w);
    };
    QStringList checked;
    for (QWidget *w : form->findChildren<QWidget *>()) {
        // Skips top-level windows, widgets hidden within the form, non-controls and widgets that
        // are part of another control.
        if (w->isWindow() || !w->isVisibleTo(form.get()) || !isControl(w) || partOfAnother(w))
            continue;
        // The control's rectangle in the form's coordinates.
        const QRect r(w->mapTo(form.get(), QPoint(0, 0)), w->size());
        QVERIFY2(form->rect().contains(r), qPrintable(w->objectName()));
        const QPoint inset(2, 2);
        // Five probes: the centre and four corners moved 2 pixels inward; for a 120×24 button at
        // (63,600) they are (122,611), (65,602), (180,621), (180,602) and (65,621).
        for (const QPoint &p : {r.center(), r.topLeft() + inset, r.bottomRight() - inset,
                                QPoint(r.right() - 2, r.top() + 2), QPoint(r.left() + 2, r.bottom() - 2)}) {
            QWidget *hit = form->childAt(p);
            // Each probe must land on the control itself or on one of its children, such as a
            // scroll area's viewport.
            QVERIFY2(hit && (hit == w || w->isAncestorOf(hit)),
                     qPrintable(QStringLiteral("%1 at %2,%3 is under %4")
                                    .arg(w->objectName())
                                    .arg(p.x())
                                    .arg(p.y())
                                    .arg(hit ? hit->objectName() + QLatin1Char(' ') + hit->metaObject()->className()
                                             : QStringLiteral("nothing"))));
        }
        checked << w->objectName();
    }
    // These controls must have been checked, so the test cannot pass just because the loop skipped
    // all of them.
    for (const char *name : {"Button9", "ComboBox1", "doMonitor", "doSaveCapture", "AdapterList", "LogWin",
                             "BProgramUnit", "LBUnits", "unfiltered", "bGetDebug"})
        QVERIFY2(checked.contains(QLatin1String(name)), name);
}

QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
