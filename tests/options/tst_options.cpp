// The option panels, the mode-dependent layout and the form state check,
// driven through a real main window offscreen, with its real UDP endpoints
// inside a network namespace of the test's own.
#include "form1.h"
#include "clickable_label.h"
#include "edit_ip_addr.h"
#include "form_rules.h"
#include "form_values.h"
#include "handler_timer.h"
#include "limited_chars_edit.h"
#include "list_box.h"
#include "modal_box_catcher.h"
#include "private_network.h"
#include "skip_or_fail.h"
#include "time_base.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QAbstractTextDocumentLayout>
#include <QSlider>
#include <QtTest>
#include "url_recorder.h"

using IntList = QList<int>;


// Every test function gets a fresh main window: init builds, shows and activates it and waits
// until its monitor start-up is done. cleanup destroys the window and removes the http and mailto
// URL handlers, so none outlives its test. The helpers drive the lists as a user would and wait on
// the form's own tick counter.
class TestOptions : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void securityTypeSwitchesPanels_data();
    void securityTypeSwitchesPanels();
    void keyTypeSetsKeyEdits_data();
    void keyTypeSetsKeyEdits();
    void loadingSettingsLeavesKeyLimitsAlone();
    void networkModeSetsAddressColumns_data();
    void networkModeSetsAddressColumns();
    void listsWithoutSelectionLeaveLayout();
    void rightHandColumnToggles_data();
    void rightHandColumnToggles();
    void roamTrackBars_data();
    void roamTrackBars();
    void obscurePassword();
    void logoDoubleClick_data();
    void logoDoubleClick();
    void engineeringViewClosedByToggle();
    void linkLabelsOpenAddresses_data();
    void linkLabelsOpenAddresses();
    void programButtonRule_data();
    void programButtonRule();
    void programButtonFollowsTyping();
    void queryButtonRule_data();
    void queryButtonRule();
    void technicianEntersRoutedAddress();
    void helpTextsFitTheirBoxes();
    void pastedLineBreakLeftOut_data();
    void pastedLineBreakLeftOut();
    void loadedPassPhraseKeptUntilEdited();
    void listsKeepTheirSelection_data();
    void listsKeepTheirSelection();

private:
    // Picks a row of a combo box through its popup, so the change signals run as they do for a
    // user.
    void choose(QComboBox *combo, int index);
    // Waits until the form's GUI tick counter has advanced by the given number of ticks.
    void waitTicks(int ticks);
    // Returns length hexadecimal digits, cycling from start.
    static QString filled(int length, QChar start = QLatin1Char('0'));

    std::unique_ptr<TForm1> form;
};

// The namespace is entered once for the whole class; if that fails, VELTRA_SKIP_OR_FAIL reports
// why.
void TestOptions::initTestCase()
{
    QString why;
    if (!PrivateNetwork::enter(true, &why))
        VELTRA_SKIP_OR_FAIL(why);
}

void TestOptions::init()
{
    TimeBase::setFactor(0.1);
    form = std::make_unique<TForm1>();
    form->show();
    // The window must be exposed and active, because the tests that choose from lists, press Tab
    // or type need keyboard focus.
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    // The window's start-up ends after its first paint (the monitor and its adapters).
    QTRY_VERIFY(form->MonitorPrepared);
}

void TestOptions::cleanup()
{
    form.reset();
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
}

// Opens the list's drop-down with a click, walks to the item with the arrow
// keys and takes it with Return, as a user does.
void TestOptions::choose(QComboBox *combo, int index)
{
    // The loop relies on each arrow key moving the current row. The QVERIFY ends the helper if a
    // key leaves the row where it was, which would otherwise loop forever.
    QTest::mouseClick(combo, Qt::LeftButton);
    QAbstractItemView *view = combo->view();
    QTRY_VERIFY(view->isVisible());
    while (view->currentIndex().row() != index) {
        const int row = view->currentIndex().row();
        QTest::keyClick(view, row < index ? Qt::Key_Down : Qt::Key_Up);
        QVERIFY(view->currentIndex().row() != row);
    }
    QTest::keyClick(view, Qt::Key_Return);
    QTRY_VERIFY(!view->isVisible());
    // Confirms that the combo took the row after Return closed the popup.
    QCOMPARE(combo->currentIndex(), index);
}

void TestOptions::waitTicks(int ticks)
{
    // Polls with QTRY's default timeout. Tests wait two ticks so that at least one whole tick runs
    // after their changes, whatever point of a tick they were made at.
    const quint32 target = form->GuiTickCounter + quint32(ticks);
    QTRY_VERIFY(form->GuiTickCounter >= target);
}

// Hexadecimal digits, acceptable to every key type.
QString TestOptions::filled(int length, QChar start)
{
    // Example: filled(5, 'e') starts at index 14 and wraps after 'f', giving "ef012".
    static const QString digits = QStringLiteral("0123456789abcdef");
    QString s;
    for (int i = 0; i < length; ++i)
        s += digits.at((digits.indexOf(start) + i) % digits.size());
    return s;
}

// ---------------------------------------------------------------- step 3

void TestOptions::securityTypeSwitchesPanels_data()
{
    // Each row lists the security choices made in order, then what the panels and fields must show
    // after the last one. Going by the row names, index 0 is WPA / WPA2, 1 is WEP (Shared) and 2
    // is WEP (Open).
    QTest::addColumn<IntList>("choices");
    QTest::addColumn<bool>("wepShown");
    QTest::addColumn<bool>("passwordKept");
    QTest::addColumn<bool>("keysKept");
    QTest::newRow("WPA / WPA2 to WEP (Open)") << IntList{2} << true << false << true;
    QTest::newRow("WEP (Open) back to WPA / WPA2") << IntList{2, 0} << false << true << false;
    QTest::newRow("WEP (Shared) to WEP (Open)") << IntList{1, 2} << true << false << true;
    QTest::newRow("WEP (Open) to WEP (Shared)") << IntList{2, 1} << true << false << true;
    QTest::newRow("WPA / WPA2 chosen again") << IntList{0} << false << true << false;
}

void TestOptions::securityTypeSwitchesPanels()
{
    QFETCH(IntList, choices);
    QFETCH(bool, wepShown);
    QFETCH(bool, passwordKept);
    QFETCH(bool, keysKept);
    TEditEx *keys[] = {form->EditKey1, form->EditKey2, form->EditKey3, form->EditKey4};
    for (int choice : choices) {
        // Every field holds something before each choice, so each choice
        // shows by itself what it empties.
        form->SpecifyPassword->setText(QStringLiteral("pass phrase"));
        for (TEditEx *key : keys)
            key->setText(QStringLiteral("0123456789"));
        choose(form->CBPSKorWEP, choice);
    }
    // Exactly one of the two panels is visible, and each keeps its design position whichever is
    // shown.
    QCOMPARE(form->WEPPanel->isVisible(), wepShown);
    QCOMPARE(form->PSKPanel->isVisible(), !wepShown);
    QCOMPARE(form->PSKPanel->pos(), QPoint(248, 281));
    QCOMPARE(form->WEPPanel->pos(), QPoint(248, 278));
    // Moving to a WEP type empties the pass phrase, and moving to WPA / WPA2 empties the keys;
    // switching between the two WEP types keeps the keys.
    QCOMPARE(form->SpecifyPassword->text(), passwordKept ? QStringLiteral("pass phrase") : QString());
    for (TEditEx *key : keys)
        QCOMPARE(key->text(), keysKept ? QStringLiteral("0123456789") : QString());
}

// Key types by index: 0 is 128bit hex (26 characters), 1 is 128bit ascii (13), 2 is 64bit hex (10)
// and 3 is 64bit ascii (5). A hex type refuses the leading "g" and keeps the first 26 or 10
// digits. An ascii type takes the "g" and cuts at its length; for example, length 5 gives "g0123".
void TestOptions::keyTypeSetsKeyEdits_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("maxLength");
    QTest::addColumn<bool>("limited");
    QTest::addColumn<QString>("afterTyping"); // "g" then 30 hex digits typed into each key
    const QString hex = filled(30);
    QTest::newRow("128bit / hex") << 0 << 26 << true << hex.left(26);
    QTest::newRow("128bit / ascii") << 1 << 13 << false << (QStringLiteral("g") + hex).left(13);
    QTest::newRow("64bit / hex") << 2 << 10 << true << hex.left(10);
    QTest::newRow("64bit / ascii") << 3 << 5 << false << (QStringLiteral("g") + hex).left(5);
}

void TestOptions::keyTypeSetsKeyEdits()
{
    QFETCH(int, type);
    QFETCH(int, maxLength);
    QFETCH(bool, limited);
    QFETCH(QString, afterTyping);
    // WEP (Shared) makes the key fields visible.
    choose(form->CBPSKorWEP, 1);
    TEditEx *keys[] = {form->EditKey1, form->EditKey2, form->EditKey3, form->EditKey4};
    // A full hexadecimal key typed under the design-time type.
    for (TEditEx *key : keys) {
        // Full keys are in place first, so the empty texts checked below can only come from the
        // type change.
        QTest::keyClicks(key, filled(26, QLatin1Char('a')));
        QCOMPARE(key->text().size(), 26);
    }
    // Chosen from the other end of the list first, so every row is a change.
    choose(form->CBAthenticationType, 3 - type);
    choose(form->CBAthenticationType, type);
    // The catcher starts after the choices, so it counts only boxes raised by typing.
    ModalBoxCatcher catcher;
    for (TEditEx *key : keys) {
        QCOMPARE(key->text(), QString());
        QCOMPARE(key->maxLength(), maxLength);
        QCOMPARE(key->isLimitChars(), limited);
        // The acceptable set is the hex digits for every type. isLimitChars alone decides whether
        // it is enforced, which is why "g" is refused only for the hex types.
        QCOMPARE(key->acceptableChars(), QStringLiteral("0123456789ABCDEFabcdef"));
        QTest::keyClicks(key, QStringLiteral("g") + filled(30));
        QCOMPARE(key->text(), afterTyping);
    }
    // Each refused "g" was reported once.
    QCOMPARE(catcher.boxes.size(), limited ? 4 : 0);
}

void TestOptions::loadingSettingsLeavesKeyLimitsAlone()
{
    // Code that sets the key type (settings read back or loaded) runs the
    // layout refresh only: the key edits keep their limits and texts.
    choose(form->CBPSKorWEP, 2);
    QTest::keyClicks(form->EditKey1, filled(26));
    form->CBAthenticationType->setCurrentIndex(3);
    // Only the layout refresh runs. The key edit keeps its 26 digits, its maximum of 26 and its
    // character limit from the design-time 128bit hex type, though the list now says 64bit ascii.
    form->dynamicrefresh();
    QCOMPARE(form->EditKey1->text(), filled(26));
    QCOMPARE(form->EditKey1->maxLength(), 26);
    QVERIFY(form->EditKey1->isLimitChars());
}

// ---------------------------------------------------------------- step 4

void TestOptions::networkModeSetsAddressColumns_data()
{
    // Going by the row names, mode 0 is Bridged, 1 is Routed and 2 is Routed (DHCP). The WLAN side
    // is enabled only in Routed, and the DVR side in both routed modes.
    QTest::addColumn<IntList>("choices");
    QTest::addColumn<bool>("wlanOn");
    QTest::addColumn<bool>("dvrOn");
    QTest::newRow("Routed") << IntList{1} << true << true;
    QTest::newRow("Routed (DHCP)") << IntList{2} << false << true;
    QTest::newRow("Bridged after Routed") << IntList{1, 0} << false << false;
    QTest::newRow("Routed after Routed (DHCP)") << IntList{2, 1} << true << true;
    QTest::newRow("Routed (DHCP) after Routed") << IntList{1, 2} << false << true;
    QTest::newRow("Bridged chosen again") << IntList{0} << false << false;
}

void TestOptions::networkModeSetsAddressColumns()
{
    QFETCH(IntList, choices);
    QFETCH(bool, wlanOn);
    QFETCH(bool, dvrOn);
    for (int choice : choices)
        choose(form->LBNetworkMode, choice);

    // The "on" colour is the window's active WindowText, and "off" is a mid grey. Both the edit's
    // own fontColor and the palette of its first octet field are compared, since that field's
    // palette is what paints the digits.
    const QColor windowText = form->palette().color(QPalette::Active, QPalette::WindowText);
    const QColor grey(128, 128, 128);
    struct Side {
        QLabel *heading;
        CEditIPAddr *edits[3];
        QString texts[3];
        bool on;
    };
    const Side sides[] = {
        {form->LWLANSide, {form->WLANIp, form->WLANSubnet, form->WLANGateway},
         {"10.0.0.200", "255.255.255.0", "10.0.0.254"}, wlanOn},
        {form->LDVRSide, {form->DVRIp, form->DVRSubnet, form->DVRGateway},
         {"192.168.10.30", "255.255.255.0", "192.168.10.249"}, dvrOn},
    };
    for (const Side &side : sides) {
        QCOMPARE(side.heading->isEnabled(), side.on);
        for (int i = 0; i < 3; ++i) {
            CEditIPAddr *edit = side.edits[i];
            QCOMPARE(edit->isEnabled(), side.on);
            QCOMPARE(edit->fontColor(), side.on ? windowText : grey);
            // What the user sees: the digits are drawn in that colour.
            QCOMPARE(edit->octetField(0)->palette().color(QPalette::Active, QPalette::Text),
                     side.on ? windowText : grey);
            // Disabling greys the addresses but keeps their default texts.
            QCOMPARE(edit->text(), side.texts[i]);
        }
    }
    // The row headings stay enabled in every mode.
    for (QLabel *row : {form->Label10, form->LabelSubnet, form->LabelGateway})
        QVERIFY(row->isEnabled());
}

// The user first picks WEP (Shared) and Routed. Both lists are then emptied from code and the
// layout refreshed. An index of -1 must change nothing: the WEP panel stays, the key text stays,
// and the address fields stay enabled.
void TestOptions::listsWithoutSelectionLeaveLayout()
{
    choose(form->CBPSKorWEP, 1);
    choose(form->LBNetworkMode, 1);
    form->EditKey1->setText(QStringLiteral("0123456789"));
    form->CBPSKorWEP->setCurrentIndex(-1);
    form->LBNetworkMode->setCurrentIndex(-1);
    form->dynamicrefresh();
    QVERIFY(form->WEPPanel->isVisible());
    QVERIFY(!form->PSKPanel->isVisible());
    QCOMPARE(form->EditKey1->text(), QStringLiteral("0123456789"));
    QVERIFY(form->WLANIp->isEnabled());
    QVERIFY(form->DVRGateway->isEnabled());
    // A key type list without selection changes no key edit.
    form->CBAthenticationType->setCurrentIndex(-1);
    // The click handler is called directly, as a click would call it, while the key type list has
    // no selection.
    form->CBAthenticationTypeClick();
    QCOMPARE(form->EditKey1->text(), QStringLiteral("0123456789"));
    // 26 is still the maximum of the design-time 128bit hex type, so the limits were not touched
    // either.
    QCOMPARE(form->EditKey1->maxLength(), 26);
}

// ------------------------------------------------------ right-hand column

void TestOptions::rightHandColumnToggles_data()
{
    // Button1 is ADVANCED and Button4 is HELP; a "<-" in a caption marks the open column. The
    // window is 875 wide with a column open and 560 without, and always 635 high. Opening one
    // column closes the other, so the last click decides, and clicking the open column's button
    // closes it.
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QString>("advancedCaption");
    QTest::addColumn<QString>("helpCaption");
    QTest::addColumn<int>("clientWidth");
    QTest::addColumn<QString>("column"); // what the open column shows
    QTest::newRow("HELP") << QStringList{"Button4"} << "&ADVANCED ->" << "&HELP <-" << 875 << "help";
    QTest::newRow("HELP twice") << QStringList{"Button4", "Button4"} << "&ADVANCED ->" << "&HELP ->" << 560 << "";
    QTest::newRow("ADVANCED") << QStringList{"Button1"} << "&ADVANCED <-" << "&HELP ->" << 875 << "advanced";
    QTest::newRow("ADVANCED twice") << QStringList{"Button1", "Button1"} << "&ADVANCED ->" << "&HELP ->" << 560
                                    << "";
    QTest::newRow("ADVANCED then HELP") << QStringList{"Button1", "Button4"} << "&ADVANCED ->" << "&HELP <-" << 875
                                        << "help";
    QTest::newRow("HELP then ADVANCED") << QStringList{"Button4", "Button1"} << "&ADVANCED <-" << "&HELP ->" << 875
                                        << "advanced";
    QTest::newRow("ADVANCED, HELP, HELP") << QStringList{"Button1", "Button4", "Button4"} << "&ADVANCED ->"
                                          << "&HELP ->" << 560 << "";
    QTest::newRow("HELP, ADVANCED, ADVANCED") << QStringList{"Button4", "Button1", "Button1"} << "&ADVANCED ->"
                                              << "&HELP ->" << 560 << "";
}

void TestOptions::rightHandColumnToggles()
{
    QFETCH(QStringList, clicks);
    QFETCH(QString, advancedCaption);
    QFETCH(QString, helpCaption);
    QFETCH(int, clientWidth);
    QFETCH(QString, column);
    for (const QString &name : clicks)
        QTest::mouseClick(form->findChild<QPushButton *>(name), Qt::LeftButton);
    QCOMPARE(form->Button1->text(), advancedCaption);
    QCOMPARE(form->Button4->text(), helpCaption);
    // The size stays fixed: minimum and maximum are equal.
    QCOMPARE(form->size(), QSize(clientWidth, 635));
    QCOMPARE(form->minimumSize(), form->maximumSize()); // still fixed
    // GroupBox1 and Working stay at x 880, beyond even the 875 width, in every one of these
    // layouts.
    QCOMPARE(form->GroupBox1->x(), 880);
    QCOMPARE(form->Working->x(), 880);
    if (column.isEmpty())
        return;
    const bool advanced = column == QLatin1String("advanced");
    QCOMPARE(form->AdvancedPanel->isVisible(), advanced);
    QCOMPARE(form->Label14->isVisible(), advanced);
    QCOMPARE(form->MonIpList->isVisible(), advanced);
    // The three help boxes and Image4 show only with the help column, and each must lie wholly
    // inside the window.
    for (QWidget *w : std::initializer_list<QWidget *>{form->help1, form->help2, form->help3, form->Image4}) {
        QCOMPARE(w->isVisible(), !advanced);
        if (!advanced)
            QVERIFY(form->rect().contains(w->geometry()));
    }
    if (advanced)
        QVERIFY(form->rect().contains(form->AdvancedPanel->geometry()));
}

// Home and End move a slider to its ends: the level to 70 or 90, shown as negative dBm, and the
// period to 10 or 150 seconds. Right from the level's starting 75 gives 76.
void TestOptions::roamTrackBars_data()
{
    QTest::addColumn<QString>("bar");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("label");
    QTest::newRow("level to 90") << "RoamLevel" << int(Qt::Key_End) << 90 << "Roam Trigger Level: -90 dBm";
    QTest::newRow("level to 70") << "RoamLevel" << int(Qt::Key_Home) << 70 << "Roam Trigger Level: -70 dBm";
    QTest::newRow("level up one") << "RoamLevel" << int(Qt::Key_Right) << 76 << "Roam Trigger Level: -76 dBm";
    QTest::newRow("period to 150") << "RoamTriggerPeriod" << int(Qt::Key_End) << 150
                                   << "Roam Trigger Period: 150 Seconds";
    QTest::newRow("period to 10") << "RoamTriggerPeriod" << int(Qt::Key_Home) << 10
                                  << "Roam Trigger Period: 10 Seconds";
}

void TestOptions::roamTrackBars()
{
    QFETCH(QString, bar);
    QFETCH(int, key);
    QFETCH(int, position);
    QFETCH(QString, label);
    // Opens the advanced column, where the sliders are.
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    auto *slider = form->findChild<QSlider *>(bar);
    QLabel *caption = slider == form->RoamLevel ? form->LRoamTriggerLevel : form->LRoamTriggerPeriod;
    // Focus lets the key press reach the slider.
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key(key));
    QCOMPARE(slider->value(), position);
    QCOMPARE(caption->text(), label);

    // Button5 puts both sliders back to 75 and 60, with their captions, whatever the row changed.
    QTest::mouseClick(form->Button5, Qt::LeftButton);
    QCOMPARE(form->RoamLevel->value(), 75);
    QCOMPARE(form->RoamTriggerPeriod->value(), 60);
    QCOMPARE(form->LRoamTriggerLevel->text(), QStringLiteral("Roam Trigger Level: -75 dBm"));
    QCOMPARE(form->LRoamTriggerPeriod->text(), QStringLiteral("Roam Trigger Period: 60 Seconds"));
}

void TestOptions::obscurePassword()
{
    // The box is checked from the start, so the typed nine characters are masked at once.
    QTest::keyClicks(form->SpecifyPassword, QStringLiteral("Kestrel9!"));
    QVERIFY(form->ObscurePassword->isChecked());
    QCOMPARE(form->SpecifyPassword->echoMode(), QLineEdit::Password);

    QTest::mouseClick(form->ObscurePassword, Qt::LeftButton);
    QVERIFY(!form->ObscurePassword->isChecked());
    QCOMPARE(form->SpecifyPassword->echoMode(), QLineEdit::Normal);
    QCOMPARE(form->SpecifyPassword->displayText(), QStringLiteral("Kestrel9!"));

    QTest::mouseClick(form->ObscurePassword, Qt::LeftButton);
    QVERIFY(form->ObscurePassword->isChecked());
    QCOMPARE(form->SpecifyPassword->echoMode(), QLineEdit::Password);
    // Masked again: the display holds nine mask characters, while text() still returns the real
    // pass phrase.
    QVERIFY(!form->SpecifyPassword->displayText().contains(QStringLiteral("Kestrel")));
    QCOMPARE(form->SpecifyPassword->displayText().size(), 9);
    QCOMPARE(form->SpecifyPassword->text(), QStringLiteral("Kestrel9!"));
}

// ------------------------------------------------------ engineering view

void TestOptions::logoDoubleClick_data()
{
    // Only a double-click with Ctrl held, with or without Shift, opens the engineering view. Any
    // other modifier leaves the fixed 560 x 635 window.
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("opens");
    QTest::newRow("plain") << int(Qt::NoModifier) << false;
    QTest::newRow("Shift") << int(Qt::ShiftModifier) << false;
    QTest::newRow("Alt") << int(Qt::AltModifier) << false;
    QTest::newRow("Ctrl") << int(Qt::ControlModifier) << true;
    QTest::newRow("Ctrl+Shift") << int(Qt::ControlModifier | Qt::ShiftModifier) << true;
}

void TestOptions::logoDoubleClick()
{
    QFETCH(int, modifiers);
    QFETCH(bool, opens);
    QTest::mouseDClick(form->Image1, Qt::LeftButton, Qt::KeyboardModifiers(modifiers), QPoint(100, 50));
    if (!opens) {
        QCOMPARE(form->size(), QSize(560, 635));
        QCOMPARE(form->minimumSize(), form->maximumSize());
        QCOMPARE(form->GroupBox1->x(), 880);
        QCOMPARE(form->Working->x(), 880);
        return;
    }
    // The view opens a 1270 x 675 frame centred on its screen. For example, a 1920 x 1080 screen
    // at the origin puts the top-left at (325, 202), with integer division rounding 202.5 down.
    // QTRY allows the frame to settle after the resize.
    QTRY_COMPARE(form->frameGeometry().size(), QSize(1270, 675));
    QVERIFY(form->minimumSize() != form->maximumSize()); // resizable
    const QRect screen = form->screen()->geometry();
    QCOMPARE(form->frameGeometry().topLeft(),
             QPoint(screen.x() + (screen.width() - 1270) / 2, screen.y() + (screen.height() - 675) / 2));
    // The two group boxes move into the window, at x 568.
    QCOMPARE(form->GroupBox1->pos(), QPoint(568, 8));
    QCOMPARE(form->Working->pos(), QPoint(568, 408));
    // Both group boxes lie inside the window now.
    QVERIFY(form->rect().contains(form->GroupBox1->geometry()));
    QVERIFY(form->rect().contains(form->Working->geometry()));
}

void TestOptions::engineeringViewClosedByToggle()
{
    // Opens the engineering view first, then works the HELP toggle inside it.
    QTest::mouseDClick(form->Image1, Qt::LeftButton, Qt::ControlModifier, QPoint(10, 10));
    QTRY_COMPARE(form->frameGeometry().size(), QSize(1270, 675));
    const int height = form->height();
    QTest::mouseClick(form->Button4, Qt::LeftButton);
    // Opening the help column puts the group boxes back at x 880. The width becomes 875, while the
    // height and resizability stay as the engineering view left them.
    QCOMPARE(form->GroupBox1->x(), 880);
    QCOMPARE(form->Working->x(), 880);
    QCOMPARE(form->Button4->text(), QStringLiteral("&HELP <-"));
    QTRY_COMPARE(form->width(), 875);
    QCOMPARE(form->height(), height);
    QVERIFY(form->minimumSize() != form->maximumSize()); // stays resizable
    // Closing the help column returns the width to 560.
    QTest::mouseClick(form->Button4, Qt::LeftButton);
    QTRY_COMPARE(form->width(), 560);
}

void TestOptions::linkLabelsOpenAddresses_data()
{
    // Each row names a link label and the address its click must open.
    QTest::addColumn<QString>("label");
    QTest::addColumn<QUrl>("url");
    QTest::newRow("web page") << "Label11" << QUrl(QStringLiteral("http://kestrix.example"));
    QTest::newRow("support mail") << "Label13" << QUrl(QStringLiteral("mailto:help@kestrix.example"));
}

void TestOptions::linkLabelsOpenAddresses()
{
    QFETCH(QString, label);
    QFETCH(QUrl, url);
    // The recorder collects every URL opened while it lives.
    UrlRecorder recorder;
    auto *link = form->findChild<ClickableLabel *>(label);
    QTest::mouseClick(link, Qt::LeftButton);
    // One click opens exactly the one address.
    QCOMPARE(recorder.opened, QList<QUrl>{url});
    // The address is the one the label shows.
    QVERIFY(url.toString().endsWith(link->text()));
}

// ------------------------------------------------------ form state check

void TestOptions::programButtonRule_data()
{
    // Each row sets every input of the Program button's rule. security and keyType use the list
    // indices, with -1 for no selection. keySelect counts keys from 1, with 0 as Unselected and -1
    // as no selection. keyLengths are the lengths of the four key texts.
    QTest::addColumn<bool>("unit");
    QTest::addColumn<bool>("programming");
    QTest::addColumn<QString>("ssid");
    QTest::addColumn<int>("passwordLength");
    QTest::addColumn<int>("security");
    QTest::addColumn<int>("keyType");
    QTest::addColumn<int>("keySelect");
    QTest::addColumn<IntList>("keyLengths");
    QTest::addColumn<bool>("enabled");
    const IntList none{0, 0, 0, 0};
    // WPA / WPA2: unit, SSID and a pass phrase of 8 or more; keys don't matter.
    QTest::newRow("WPA, password 7") << true << false << "a" << 7 << 0 << 0 << 0 << none << false;
    QTest::newRow("WPA, password 8") << true << false << "a" << 8 << 0 << 0 << 0 << none << true;
    QTest::newRow("WPA, password 63") << true << false << "a" << 63 << 0 << 0 << 0 << none << true;
    QTest::newRow("WPA, password 8, odd keys") << true << false << "a" << 8 << 0 << 0 << 3 << IntList{3, 5, 0, 1}
                                               << true;
    QTest::newRow("WPA, no unit") << false << false << "a" << 8 << 0 << 0 << 0 << none << false;
    QTest::newRow("WPA, empty SSID") << true << false << "" << 8 << 0 << 0 << 0 << none << false;
    QTest::newRow("WPA, programming") << true << true << "a" << 8 << 0 << 0 << 0 << none << false;
    // The key type is irrelevant for WPA / WPA2, even with the list empty.
    QTest::newRow("WPA, no key type") << true << false << "a" << 8 << 0 << -1 << 0 << none << true;
    // WEP: the selected key holds exactly L, the total is L to 4L; password ignored.
    QTest::newRow("Open 128 hex, key 1 of 26") << true << false << "a" << 0 << 2 << 0 << 1 << IntList{26, 0, 0, 0}
                                               << true;
    QTest::newRow("Open 128 hex, key 1 of 26, short password") << true << false << "a" << 3 << 2 << 0 << 1
                                                               << IntList{26, 0, 0, 0} << true;
    QTest::newRow("Open 128 hex, key 2 selected but empty") << true << false << "a" << 0 << 2 << 0 << 2
                                                            << IntList{26, 0, 0, 0} << false;
    QTest::newRow("Shared, Unselected") << true << false << "a" << 0 << 1 << 0 << 0 << IntList{26, 0, 0, 0}
                                        << false;
    QTest::newRow("Open, Unselected") << true << false << "a" << 8 << 2 << 2 << 0 << IntList{10, 0, 0, 0} << false;
    QTest::newRow("Shared 64 ascii, keys 5+5, key 1") << true << false << "a" << 0 << 1 << 3 << 1
                                                      << IntList{5, 5, 0, 0} << true;
    // The rows accept totals of a whole multiple of L: 52 = 2 × 26 is on, and 104 = 4 × 26 is on.
    // 39 and 31, though between 26 and 104, are off.
    QTest::newRow("Shared 128 hex, 26+20+6 = 2L") << true << false << "a" << 0 << 1 << 0 << 1
                                                  << IntList{26, 20, 6, 0} << true;
    QTest::newRow("Shared 128 hex, 26+13 = 39") << true << false << "a" << 0 << 1 << 0 << 1 << IntList{26, 13, 0, 0}
                                                << false;
    QTest::newRow("Shared 128 hex, four keys, key 4") << true << false << "a" << 0 << 1 << 0 << 4
                                                      << IntList{26, 26, 26, 26} << true;
    QTest::newRow("Open 64 hex, key 3 of 10") << true << false << "a" << 0 << 2 << 2 << 3 << IntList{0, 0, 10, 0}
                                              << true;
    QTest::newRow("Open 128 ascii, key 1 of 13") << true << false << "a" << 0 << 2 << 1 << 1 << IntList{13, 0, 0, 0}
                                                 << true;
    QTest::newRow("Open 128 ascii, key 1 of 12") << true << false << "a" << 0 << 2 << 1 << 1 << IntList{12, 0, 0, 0}
                                                 << false;
    QTest::newRow("Shared 128 hex, 26+5 = 31") << true << false << "a" << 0 << 1 << 0 << 1 << IntList{26, 5, 0, 0}
                                               << false;
    QTest::newRow("WEP, no unit") << false << false << "a" << 0 << 1 << 0 << 1 << IntList{26, 0, 0, 0} << false;
    QTest::newRow("WEP, empty SSID") << true << false << "" << 0 << 1 << 0 << 1 << IntList{26, 0, 0, 0} << false;
    QTest::newRow("WEP, programming") << true << true << "a" << 0 << 1 << 0 << 1 << IntList{26, 0, 0, 0} << false;
    // Our choice: without a key type there is no key length, so WEP stays off.
    QTest::newRow("WEP, no key type") << true << false << "a" << 0 << 1 << -1 << 1 << IntList{26, 0, 0, 0} << false;
    QTest::newRow("WEP, no key select") << true << false << "a" << 0 << 1 << 0 << -1 << IntList{26, 0, 0, 0}
                                        << false;
    // No security type: only the password and key total rules apply.
    QTest::newRow("no type, password 8, no keys") << true << false << "a" << 8 << -1 << 0 << 0 << none << false;
    // With no security type, a pass phrase of 8 passes, and a key total of 26 meets L for key type
    // 0; with no keys the total of 0 fails.
    QTest::newRow("no type, password 8, key total L") << true << false << "a" << 8 << -1 << 0 << 0
                                                      << IntList{26, 0, 0, 0} << true;
}

void TestOptions::programButtonRule()
{
    QFETCH(bool, unit);
    QFETCH(bool, programming);
    QFETCH(QString, ssid);
    QFETCH(int, passwordLength);
    QFETCH(int, security);
    QFETCH(int, keyType);
    QFETCH(int, keySelect);
    QFETCH(IntList, keyLengths);
    QFETCH(bool, enabled);

    // The entries as any feature may leave them; the lists set from code.
    form->CBPSKorWEP->setCurrentIndex(security);
    form->CBAthenticationType->setCurrentIndex(keyType);
    form->CBKeySelect->setCurrentIndex(keySelect);
    TEditEx *keys[] = {form->EditKey1, form->EditKey2, form->EditKey3, form->EditKey4};
    for (int k = 0; k < 4; ++k) {
        // The maximum is raised first so that lengths the current type would cut, such as 20 or 6,
        // reach the rule whole.
        keys[k]->setMaxLength(32767);
        keys[k]->setText(filled(keyLengths[k]));
    }
    form->SpecifyPassword->setText(QString(passwordLength, QLatin1Char('p')));
    form->SpecifySSID->setText(ssid);
    // An empty id stands for no selected unit.
    form->SelectedUnitId = unit ? QByteArray("0050C2AABBCC") : QByteArray();
    form->Programming = programming;

    // The rule itself, then the timer applying it from the other state.
    ProgramButtonInputs in{programming, unit, int(ssid.size()), passwordLength, security, keyType, keySelect,
                           {keyLengths[0], keyLengths[1], keyLengths[2], keyLengths[3]}};
    // The pure rule is checked with the same inputs the form holds.
    QCOMPARE(ProgramButtonAllowed(in), enabled);
    // The button is set to the opposite state, so only the form's tick can bring it to the
    // expected one.
    form->BProgramUnit->setEnabled(!enabled);
    waitTicks(2);
    QCOMPARE(form->BProgramUnit->isEnabled(), enabled);
    form->Programming = false;
}

void TestOptions::programButtonFollowsTyping()
{
    // The unit stays selected for the whole test; the other inputs are typed.
    form->SelectedUnitId = "0050C2AABBCC";
    QTest::keyClicks(form->SpecifySSID, QStringLiteral("a"));
    QTest::keyClicks(form->SpecifyPassword, QStringLiteral("1234567"));
    waitTicks(2);
    // Seven characters fall short of the eight a pass phrase needs.
    QVERIFY(!form->BProgramUnit->isEnabled());
    QTest::keyClicks(form->SpecifyPassword, QStringLiteral("8"));
    waitTicks(2);
    QVERIFY(form->BProgramUnit->isEnabled());

    // WEP (Open): the pass phrase is gone, a full key 1 is needed.
    choose(form->CBPSKorWEP, 2);
    choose(form->CBKeySelect, 1);
    QTest::keyClicks(form->EditKey1, filled(25));
    waitTicks(2);
    QVERIFY(!form->BProgramUnit->isEnabled());
    QTest::keyClicks(form->EditKey1, QStringLiteral("f"));
    waitTicks(2);
    QVERIFY(form->BProgramUnit->isEnabled());
    choose(form->CBKeySelect, 2);
    waitTicks(2);
    QVERIFY(!form->BProgramUnit->isEnabled());
}

void TestOptions::queryButtonRule_data()
{
    // The query buttons follow only whether a unit is selected.
    QTest::addColumn<QByteArray>("unit");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("unit selected") << QByteArray("0050C2AABBCC") << true;
    QTest::newRow("no unit") << QByteArray() << false;
}

void TestOptions::queryButtonRule()
{
    QFETCH(QByteArray, unit);
    QFETCH(bool, enabled);
    form->SelectedUnitId = unit;
    // Both buttons start in the opposite state, so the tick's change can be seen.
    form->BStatus->setEnabled(!enabled);
    form->BSiteSurvey->setEnabled(!enabled);
    waitTicks(2);
    QCOMPARE(form->BStatus->isEnabled(), enabled);
    QCOMPARE(form->BSiteSurvey->isEnabled(), enabled);
    // Both buttons stay hidden, yet their enabled state still follows the rule.
    QVERIFY(form->BStatus->isHidden() && form->BSiteSurvey->isHidden());
}

// ------------------------------------------------------ as a technician

void TestOptions::technicianEntersRoutedAddress()
{
    // Into the pass phrase, Tab past "Obscure Password" to the mode list,
    // Down for "Routed", Tab into the WLAN address.
    QTest::mouseClick(form->SpecifyPassword, Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), form->SpecifyPassword);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form->ObscurePassword);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form->LBNetworkMode);
    // Down moves from Bridged to Routed, which enables the WLAN addresses.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QCOMPARE(form->LBNetworkMode->currentText(), QStringLiteral("Routed"));
    QVERIFY(form->WLANIp->isEnabled());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form->WLANIp->octetField(0));

    // The field holds 10.0.0.200: each octet is typed over, the full stop
    // moving on to the next octet with its text selected.
    QLineEdit *octets[] = {form->WLANIp->octetField(0), form->WLANIp->octetField(1), form->WLANIp->octetField(2),
                           form->WLANIp->octetField(3)};
    // Tab into an octet selects its text, so the first digits replace the old "10".
    QVERIFY(octets[0]->hasSelectedText());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("19"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_2);
    // Three digits move on by themselves, caret before the old "0".
    QCOMPARE(QApplication::focusWidget(), octets[1]);
    // Delete removes the old "0" left after the caret, so "168" fills the octet alone; its third
    // digit moves on again.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("168"));
    QCOMPARE(QApplication::focusWidget(), octets[2]);
    // After Delete, "1." gives octet three the text "1", and the full stop moves on with "200"
    // selected, which "10" then replaces.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("1."));
    QCOMPARE(QApplication::focusWidget(), octets[3]);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("10"));
    QCOMPARE(form->WLANIp->text(), QStringLiteral("192.168.1.10"));
    // The entered address shows in the enabled text colour.
    QCOMPARE(form->WLANIp->fontColor(), form->palette().color(QPalette::Active, QPalette::WindowText));
}

void TestOptions::helpTextsFitTheirBoxes()
{
    // Opens the help column, so the help boxes are laid out at their shown width.
    QTest::mouseClick(form->Button4, Qt::LeftButton);
    for (QPlainTextEdit *help : {form->help1, form->help2, form->help3}) {
        QVERIFY(!help->toPlainText().isEmpty());
        // Laid out at the box's width, the text needs no more lines than it shows.
        QCOMPARE(help->verticalScrollBar()->maximum(), 0);
    }
    // Step 2's box reaches under step 3's: its text must end above it.
    const int help2Lines = form->help2->document()->documentLayout()->documentSize().height();
    const QFontMetrics fm(form->help2->font());
    QVERIFY2(form->help2->y() + 4 + help2Lines * fm.lineSpacing() <= form->help3->y(),
             qPrintable(QStringLiteral("help2 has %1 lines").arg(help2Lines)));
}

QTEST_MAIN(TestOptions)
#include "tst_options.moc"

// ------------------------------------------------------ hostile entries

void TestOptions::pastedLineBreakLeftOut_data()
{
    // Each row gives the field, the clipboard text, the text expected after the paste and the
    // number of boxes expected.
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("clip");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("boxes");
    // A trailing LF or CR LF is dropped from free-text entries. An inner tab or line break refuses
    // the whole paste with one box, leaving the field empty.
    QTest::newRow("SSID, LF") << "SpecifySSID" << "HomeNet\n" << "HomeNet" << 0;
    QTest::newRow("pass phrase, CR LF") << "SpecifyPassword" << "veltra-demo\r\n" << "veltra-demo" << 0;
    QTest::newRow("SSID, inner tab") << "SpecifySSID" << "Home\tNet" << "" << 1;
    QTest::newRow("pass phrase, inner LF") << "SpecifyPassword" << "veltra\ndemo" << "" << 1;
    // The key fields take only what they accept, a copied line break included.
    QTest::newRow("hex key, LF") << "EditKey1" << "0123456789\n" << "" << 1;
    QTest::newRow("hex key, CR LF") << "EditKey4" << "0123456789\r\n" << "" << 1;
    QTest::newRow("hex key") << "EditKey2" << "0123456789" << "0123456789" << 0;
}

// A copied line pasted into a free-text entry goes to the unit without its
// line break; other control characters are refused with a box. A key field
// refuses any character it doesn't accept.
void TestOptions::pastedLineBreakLeftOut()
{
    QFETCH(QString, field);
    QFETCH(QString, clip);
    QFETCH(QString, expected);
    QFETCH(int, boxes);
    auto *edit = form->findChild<QLineEdit *>(field);
    QVERIFY(edit);
    // WEP makes the key fields visible. The key type is then still 128bit hex, so ten digits fit.
    if (field.startsWith(QLatin1String("EditKey")))
        choose(form->CBPSKorWEP, 1); // WEP shows the key fields, 128bit / hex
    ModalBoxCatcher catcher;
    QGuiApplication::clipboard()->setText(clip);
    edit->setFocus();
    // Pastes with Ctrl+V, as a user does, so the field's own paste handling runs.
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(edit->text(), expected);
    QCOMPARE(catcher.boxes.size(), boxes);
    if (boxes)
        QCOMPARE(catcher.boxes[0].text, QStringLiteral("Pasting unacceptable character."));
}

// A pass phrase longer than a unit takes comes back whole from the settings
// file, but it can't be programmed, and the typing limit returns with the
// user's first edit.
void TestOptions::loadedPassPhraseKeptUntilEdited()
{
    // A selected unit and an SSID, so the pass phrase alone decides the button.
    form->SelectedUnitId = "0050C2AABBCC";
    QTest::keyClicks(form->SpecifySSID, QStringLiteral("a"));
    const QString loaded(100, QLatin1Char('p'));
    // Set through the settings entry path, all 100 characters are kept.
    QVERIFY(SetFormEntry(form.get(), QStringLiteral("SpecifyPassword.text"), loaded));
    QCOMPARE(form->SpecifyPassword->text(), loaded);
    waitTicks(2);
    // 100 characters exceed the 63 a unit takes, so the Program button stays off.
    QVERIFY(!form->BProgramUnit->isEnabled());

    // Typing at the end adds nothing; deleting shrinks what the field takes.
    form->SpecifyPassword->setFocus();
    // Moves the caret to the end without selecting.
    form->SpecifyPassword->end(false);
    QTest::keyClicks(form->SpecifyPassword, QStringLiteral("q"));
    QCOMPARE(form->SpecifyPassword->text(), loaded);
    // After each deletion the field takes no more than it now holds: 99 after one Backspace, so
    // another "q" is refused.
    QTest::keyClick(form->SpecifyPassword, Qt::Key_Backspace);
    QCOMPARE(form->SpecifyPassword->text().size(), 99);
    QTest::keyClicks(form->SpecifyPassword, QStringLiteral("q"));
    QCOMPARE(form->SpecifyPassword->text().size(), 99);

    // Replaced by typing: back at 63.
    form->SpecifyPassword->selectAll();
    QTest::keyClicks(form->SpecifyPassword, QString(70, QLatin1Char('x')));
    QCOMPARE(form->SpecifyPassword->text(), QString(63, QLatin1Char('x')));
    QCOMPARE(form->SpecifyPassword->maxLength(), 63);
    waitTicks(2);
    QVERIFY(form->BProgramUnit->isEnabled());
}

void TestOptions::listsKeepTheirSelection_data()
{
    // Four single-selection lists, named as the form names them.
    QTest::addColumn<QString>("list");
    QTest::newRow("units") << "LBUnits";
    QTest::newRow("sites") << "LBSites";
    QTest::newRow("monitor addresses") << "MonIpList";
    QTest::newRow("network interfaces") << "AdapterList";
}

// Neither a Ctrl+click on the selected line nor a click below the lines
// empties a single-selection list.
void TestOptions::listsKeepTheirSelection()
{
    QFETCH(QString, list);
    auto *box = form->findChild<TListBox *>(list);
    QVERIFY(box);
    // Some lists sit on panels that start hidden, so the list and each parent up to the form are
    // shown for the clicks to reach it.
    box->setVisible(true);
    for (QWidget *w = box->parentWidget(); w && w != form.get(); w = w->parentWidget())
        w->setVisible(true);
    if (list == QLatin1String("LBUnits")) {
        // The units list gets real unit entries so that the selection label and SelectedUnitId can
        // be checked; the other lists are padded to two entries.
        box->addItem(QStringLiteral("00:50:C2:AA:BB:CC"));
        box->addItem(QStringLiteral("00:50:C2:AA:BB:CD"));
    }
    while (box->count() < 2)
        box->addItem(QStringLiteral("entry %1").arg(box->count()));
    // Any box a selection raises is answered with OK.
    ModalBoxCatcher catcher(QMessageBox::Ok);
    QWidget *view = box->viewport();
    const QPoint first = box->visualItemRect(box->item(0)).center();
    QTest::mouseClick(view, Qt::LeftButton, {}, first);
    QVERIFY(box->item(0)->isSelected());
    // The label after the first click, compared again at the end to show that it didn't change.
    const QString label = form->LSelected->text();

    // A Ctrl+click and then Ctrl+Space on the selected item, which in Qt's single-selection mode
    // would deselect it, must leave it the one selected item.
    QTest::mouseClick(view, Qt::LeftButton, Qt::ControlModifier, first);
    QVERIFY(box->item(0)->isSelected());
    QCOMPARE(box->selectedItems().size(), 1);
    QTest::keyClick(box, Qt::Key_Space, Qt::ControlModifier);
    QVERIFY(box->item(0)->isSelected());

    // A list full of lines has no empty area (the interface list may be).
    const QRect last = box->visualItemRect(box->item(box->count() - 1));
    // Clicks 3 pixels below the last item when at least 4 pixels of empty area remain. Otherwise
    // the list is full, which only the two lists other than units and sites may be.
    if (last.bottom() + 4 < view->height()) {
        QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(last.center().x(), last.bottom() + 3));
        QVERIFY(box->item(0)->isSelected());
        QCOMPARE(box->selectedItems().size(), 1);
    } else {
        QVERIFY(list != QLatin1String("LBUnits") && list != QLatin1String("LBSites"));
    }
    if (list == QLatin1String("LBUnits")) {
        // The label shows the entry with its colons, and the unit id is the same hex digits
        // without them.
        QCOMPARE(label, QStringLiteral("Step 1: Select Unit: 00:50:C2:AA:BB:CC"));
        QCOMPARE(form->LSelected->text(), label);
        QCOMPARE(form->SelectedUnitId, QByteArray("0050C2AABBCC"));
    }
}
