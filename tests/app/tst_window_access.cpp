// The window under dark and high-contrast desktop themes, and with the
// keyboard and a screen reader: the real window, offscreen, with its real
// UDP endpoints inside a network namespace of the test's own.
#include "form1.h"
#include "clickable_label.h"
#include "edit_ip_addr.h"
#include "limited_chars_edit.h"
#include "list_box.h"
#include "private_network.h"
#include "skip_or_fail.h"
#include "startup.h"
#include "time_base.h"
#include "url_recorder.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QtTest>
#include <cmath>

namespace {

// Relative luminance and contrast ratio as WCAG 2 defines them.
double luminance(const QColor &c)
{
    // Same conversion as the WCAG definition, with a breakpoint of 0.03928. For 8-bit channels no
    // value k/255 lies between 0.03928 and 0.04045, so both breakpoints pick the same branch.
    auto channel = [](double v) {
        v /= 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    // Luminance above 0.8 is used below as the test for a light ground. White is 1.
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

// The ratio lies between 1 and 21, and 4.5 is the threshold every check here requires.
double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A dark desktop theme for all three colour groups, with grey text only in the disabled group. The
// window must still come out white on top of it.
QPalette darkTheme()
{
    QPalette p;
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool off = group == QPalette::Disabled;
        // The same colours go into Active, Inactive and Disabled, so a lookup by any group finds
        // the dark values.
        p.setColor(group, QPalette::Window, QColor(0x35, 0x35, 0x35));
        p.setColor(group, QPalette::WindowText, off ? QColor(0x7f, 0x7f, 0x7f) : QColor(0xee, 0xee, 0xee));
        p.setColor(group, QPalette::Base, QColor(0x2a, 0x2a, 0x2a));
        p.setColor(group, QPalette::Text, off ? QColor(0x7f, 0x7f, 0x7f) : QColor(0xee, 0xee, 0xee));
        p.setColor(group, QPalette::Button, QColor(0x35, 0x35, 0x35));
        p.setColor(group, QPalette::ButtonText, off ? QColor(0x7f, 0x7f, 0x7f) : QColor(0xee, 0xee, 0xee));
        p.setColor(group, QPalette::Light, QColor(0x50, 0x50, 0x50));
        p.setColor(group, QPalette::Link, QColor(0x2a, 0x82, 0xda));
        p.setColor(group, QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
    }
    return p;
}

QPalette highContrastTheme()
{
    // The two-colour constructor takes a button and a window colour and derives the rest. Text,
    // base and link are then set per group.
    QPalette p(Qt::white, Qt::black); // white text on black
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        // Disabled text gets its own green, so the disabled group differs from the active one.
        p.setColor(group, QPalette::Text, group == QPalette::Disabled ? QColor(0x3f, 0xf2, 0x3f) : Qt::yellow);
        p.setColor(group, QPalette::Base, Qt::black);
        p.setColor(group, QPalette::Link, Qt::cyan);
    }
    return p;
}

// The address edit or other control a focused part belongs to.
QString controlName(QWidget *w)
{
    // Walks up from the focused widget, so a part inside a CEditIPAddr reports the address edit's
    // name. Otherwise the widget's own name is used, and "(none)" when focus is on nothing.
    for (QWidget *p = w; p; p = p->parentWidget())
        if (qobject_cast<CEditIPAddr *>(p))
            return p->objectName();
    return w ? w->objectName() : QStringLiteral("(none)");
}

bool insideComboBox(QWidget *w)
{
    // Starts at the parent, so a combo box itself is not counted. Its inner line edit and popup
    // list are counted and skipped by the checks.
    for (QObject *p = w->parent(); p; p = p->parent())
        if (qobject_cast<QComboBox *>(p))
            return true;
    return false;
}

} // namespace

class TestWindowAccess : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void textStaysDarkOnWhite_data();
    void textStaysDarkOnWhite();
    void popupsAndBoxesLookLikeTheWindow_data();
    void popupsAndBoxesLookLikeTheWindow();
    void focusFollowsTheSteps_data();
    void focusFollowsTheSteps();
    void engineeringViewTakesFocusOnlyInView();
    void linksOpenWithEnter_data();
    void linksOpenWithEnter();
    void labelsNameTheirInputs_data();
    void labelsNameTheirInputs();
    void everyInputHasAName();
    void accessibilityTreeNamesEveryControl();

private:
    // The default argument, an empty QPalette, stands for the default light theme.
    void open(const QPalette &theme = QPalette());
    // Held by pointer so cleanup can destroy the window after every test function and row.
    std::unique_ptr<TForm1> form;
};

void TestWindowAccess::initTestCase()
{
    QString why;
    // Every test opens the real window with its UDP endpoints, so all of them skip or fail here
    // when the private network namespace cannot be entered.
    if (!PrivateNetwork::enter(true, &why))
        VELTRA_SKIP_OR_FAIL(why);
    // Factor 1.0 keeps the window's timers at their real pace.
    TimeBase::setFactor(1.0);
}

void TestWindowAccess::open(const QPalette &theme)
{
    // The theme goes in before prepareApplication and before the window exists, as a desktop theme
    // would be.
    QApplication::setPalette(theme); // the desktop's theme, set before the window exists
    prepareApplication();             // as the program's main() does
    form = std::make_unique<TForm1>();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    form->activateWindow();
    // The window is made active so keyboard focus and Tab presses reach it.
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    // The window's start-up ends after its first paint (the monitor and its adapters).
    QTRY_VERIFY(form->MonitorPrepared);
}

void TestWindowAccess::cleanup()
{
    // The window is destroyed before the palette is reset, so the next row starts with a fresh
    // window under the default theme.
    form.reset();
    QApplication::setPalette(QPalette());
}

void TestWindowAccess::textStaysDarkOnWhite_data()
{
    QTest::addColumn<QPalette>("theme");
    QTest::newRow("light") << QPalette();
    QTest::newRow("dark") << darkTheme();
    QTest::newRow("high contrast") << highContrastTheme();
}

void TestWindowAccess::textStaysDarkOnWhite()
{
    QFETCH(QPalette, theme);
    open(theme);
    const QColor white(Qt::white);
    // Whatever the desktop theme, the window's own ground stays white.
    QCOMPARE(form->palette().color(QPalette::Window), white);

    // Every label not hidden by design, also those on panels out of view
    // (WEP keys, advanced panel, engineering view), keeps readable text
    // on white ground.
    int labels = 0;
    // Checks every label, including those on panels out of view, against the white ground.
    for (QLabel *label : form->findChildren<QLabel *>()) {
        // Pictures have no text; an address edit's dots are part of the
        // edit and take its documented colours.
        if (label->isHidden() || !label->pixmap().isNull() || controlName(label) != label->objectName())
            continue;
        // A disabled label is judged by its disabled colours, as that is how it is drawn.
        const auto group = label->isEnabled() ? QPalette::Active : QPalette::Disabled;
        const QColor text = label->palette().color(group, label->foregroundRole());
        const QColor ground = label->palette().color(group, QPalette::Window);
        QVERIFY2(ground == white, qPrintable(label->objectName() + " on " + ground.name()));
        QVERIFY2(contrast(text, white) >= 4.5, qPrintable(label->objectName() + " is " + text.name()));
        ++labels;
    }
    // The count guards against the loop passing because it checked almost nothing.
    QVERIFY2(labels >= 25, qPrintable(QString::number(labels)));

    // Links keep the link colour.
    for (QLabel *link : {static_cast<QLabel *>(form->Label11), static_cast<QLabel *>(form->Label13)})
        QCOMPARE(link->palette().color(QPalette::WindowText), QColor(Qt::blue));

    // Fields, lists and memos (the engineering view's too): dark text on a
    // light ground. The disabled address edits keep their documented grey.
    for (QWidget *w : form->findChildren<QWidget *>()) {
        // The kinds of fields whose text must be dark on a light ground.
        const bool field = qobject_cast<QLineEdit *>(w) || qobject_cast<QPlainTextEdit *>(w)
            || qobject_cast<QListWidget *>(w) || qobject_cast<QComboBox *>(w);
        // Combo box internals and the parts of an address edit are left out. The combo and the
        // edit are checked as wholes.
        if (!field || insideComboBox(w) || controlName(w) != w->objectName())
            continue;
        const auto group = w->isEnabled() ? QPalette::Active : QPalette::Disabled;
        const QPalette p = w->palette();
        QVERIFY2(contrast(p.color(group, QPalette::Text), p.color(group, QPalette::Base)) >= 4.5,
                 qPrintable(w->objectName()));
        // A base luminance above 0.8 rejects dark bases even where the contrast would pass.
        QVERIFY2(luminance(p.color(group, QPalette::Base)) > 0.8, qPrintable(w->objectName()));
        // A combo box is painted as a button, so its button roles must be readable too.
        if (qobject_cast<QComboBox *>(w)) // drawn as a button
            QVERIFY2(contrast(p.color(group, QPalette::ButtonText), p.color(group, QPalette::Button)) >= 4.5,
                     qPrintable(w->objectName()));
    }
    // The address edits' ground is checked directly as white.
    for (auto *edit : {form->WLANIp, form->DVRGateway})
        QCOMPARE(edit->palette().color(QPalette::Base), white);
    QTest::keyClicks(form->SpecifyPassword, QStringLiteral("abc"));
    // The password field echoes three stars for three typed characters, so the pass phrase never
    // shows.
    QCOMPARE(form->SpecifyPassword->displayText(), QStringLiteral("***"));

    // For a look by eye: VELTRA_SCREENSHOT_DIR=/some/dir (with
    // QT_SCALE_FACTOR=2 for a high-DPI screen) keeps a picture per theme.
    const QString shots = qEnvironmentVariable("VELTRA_SCREENSHOT_DIR");
    if (!shots.isEmpty()) {
        // Opens the help column first, so the picture shows it too.
        form->Button4->click(); // the help column too
        // The data tag names the file, with spaces made dashes, so "high contrast" becomes
        // high-contrast.png.
        form->grab().save(shots + QLatin1Char('/') + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-')
                          + QStringLiteral(".png"));
    }

    // What is drawn: the darkest pixel of a heading, a field caption and a
    // check box is text-dark, its ground white.
    for (QWidget *w : std::initializer_list<QWidget *>{form->Label15, form->Label9, form->ObscurePassword,
                                                       form->Label10, form->Label12}) {
        const QImage image = w->grab().toImage();
        // Starts at white, so a widget with no darker pixel fails the contrast check below.
        QColor darkest = Qt::white;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (luminance(image.pixelColor(x, y)) < luminance(darkest))
                    darkest = image.pixelColor(x, y);
        // The darkest drawn pixel stands for the text, so the check covers what is actually
        // painted, not just the palette.
        QVERIFY2(contrast(darkest, white) >= 4.5, qPrintable(w->objectName() + " drawn " + darkest.name()));
        // The bottom-right pixel is taken as the widget's ground and must be pure white.
        QCOMPARE(image.pixelColor(image.width() - 1, image.height() - 1), white);
    }
}

void TestWindowAccess::popupsAndBoxesLookLikeTheWindow_data()
{
    // Runs with the same three themes.
    textStaysDarkOnWhite_data();
}

void TestWindowAccess::popupsAndBoxesLookLikeTheWindow()
{
    QFETCH(QPalette, theme);
    open(theme);
    // Each readable on a light ground, as the window is: its drop-down
    // lists, a message box over it, a tool tip and the empty list's hint.
    auto readableOnLight = [](const QPalette &p, QPalette::ColorRole text, QPalette::ColorRole ground) {
        // A ground counts as light above 0.8 luminance, and the text on it must reach 4.5:1.
        return luminance(p.color(ground)) > 0.8 && contrast(p.color(text), p.color(ground)) >= 4.5;
    };
    for (QComboBox *combo : {form->CBPSKorWEP, form->LBNetworkMode}) {
        // The popup is opened so its window exists and carries the palette that will be used.
        combo->showPopup();
        QWidget *popup = combo->view()->window();
        QTRY_VERIFY(popup->isVisible());
        // Checks both the list view's text on base and the popup window's own roles.
        QVERIFY2(readableOnLight(combo->view()->palette(), QPalette::Text, QPalette::Base), qPrintable(combo->objectName()));
        QVERIFY(readableOnLight(popup->palette(), QPalette::WindowText, QPalette::Window));
        combo->hidePopup();
    }
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Veltra Programmer"), QStringLiteral("A message"),
                    QMessageBox::Ok, form.get());
    // A message box parented to the window must take the window's light look.
    QVERIFY(readableOnLight(box.palette(), QPalette::WindowText, QPalette::Window));
    QVERIFY(readableOnLight(box.palette(), QPalette::ButtonText, QPalette::Button));
    // Tool tips use the application palette, not the window's.
    QVERIFY(readableOnLight(QApplication::palette(), QPalette::ToolTipText, QPalette::ToolTipBase));
    // The empty list's hint is found by its object name.
    QPlainTextEdit *hint = form->findChild<QPlainTextEdit *>(QStringLiteral("UnitListHintText"));
    QVERIFY(hint);
    QVERIFY(readableOnLight(hint->palette(), QPalette::Text, QPalette::Base));
    // Disabled controls too: PROGRAM UNIT is disabled at start.
    QVERIFY(!form->BProgramUnit->isEnabled());
    const QPalette button = form->BProgramUnit->palette();
    // Disabled button text must still reach 4.5:1 against the disabled button ground.
    QVERIFY(contrast(button.color(QPalette::Disabled, QPalette::ButtonText), button.color(QPalette::Disabled, QPalette::Button)) >= 4.5);
}

void TestWindowAccess::focusFollowsTheSteps_data()
{
    QTest::addColumn<bool>("wepRouted");
    QTest::addColumn<QStringList>("order");
    // After the links Tab comes back to step 1: nothing out of view is visited.
    const QStringList left = {"Button8", "Button7", "Button6", "Button4", "Button1", "bRestart", "Button3",
                              "Label11", "Label13", "LBUnits"};
    // With nothing to program, only the seven controls of steps 1 to 4 take focus before the
    // buttons.
    QTest::newRow("WPA, bridged, nothing to program")
        << false
        << (QStringList{"LBUnits", "SpecifySSID", "LBSites", "CBPSKorWEP", "SpecifyPassword", "ObscurePassword",
                        "LBNetworkMode"}
            + left);
    // This row also visits the WEP key fields, the six address edits and the two program buttons.
    QTest::newRow("WEP, routed, ready to program")
        << true
        << (QStringList{"LBUnits", "SpecifySSID", "LBSites", "CBPSKorWEP", "CBAthenticationType", "CBKeySelect",
                        "EditKey1", "EditKey2", "EditKey3", "EditKey4", "LBNetworkMode", "WLANIp", "WLANSubnet",
                        "WLANGateway", "DVRIp", "DVRSubnet", "DVRGateway", "BProgramUnit", "BLoadSettings"}
            + left);
}

void TestWindowAccess::focusFollowsTheSteps()
{
    QFETCH(bool, wepRouted);
    QFETCH(QStringList, order);
    open();
    if (wepRouted) {
        // Both combos are set to index 1, and dynamicrefresh then shows or hides fields for that
        // choice.
        form->CBPSKorWEP->setCurrentIndex(1);
        form->LBNetworkMode->setCurrentIndex(1);
        form->dynamicrefresh();
        // As a selected unit with valid entries leaves them; no event runs
        // between here and the key presses, so no timer undoes it.
        form->BProgramUnit->setEnabled(true);
        // Shown and enabled by hand, since no selected unit exists to enable them.
        form->BLoadSettings->show();
        form->BLoadSettings->setEnabled(true);
    }
    // TabFocusReason starts focus as if it were tabbed into.
    form->LBUnits->setFocus(Qt::TabFocusReason);
    // The first control is recorded before any Tab, so the loop presses Tab one time fewer than
    // the expected count.
    QStringList visited{controlName(QApplication::focusWidget())};
    for (int i = 1; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << controlName(QApplication::focusWidget());
    }
    QCOMPARE(visited, order);
}

void TestWindowAccess::engineeringViewTakesFocusOnlyInView()
{
    open();
    // While the engineering view is hidden, its controls take no focus and Tab skips them.
    QCOMPARE(form->doMonitor->focusPolicy(), Qt::NoFocus);
    // A Ctrl double-click on the picture opens the view. GroupBox1 reaching x 568 marks the layout
    // as changed.
    QTest::mouseDClick(form->Image1, Qt::LeftButton, Qt::ControlModifier, QPoint(10, 10));
    QTRY_COMPARE(form->GroupBox1->x(), 568);
    QCOMPARE(form->doMonitor->focusPolicy(), Qt::StrongFocus);
    QCOMPARE(form->LogWin->focusPolicy(), Qt::StrongFocus);
    form->Button3->setFocus(Qt::TabFocusReason);
    QStringList visited;
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << controlName(QApplication::focusWidget());
    }
    // In the view, Tab goes after EXIT to the two links, then into the view's controls.
    QCOMPARE(visited, (QStringList{"Label11", "Label13", "doMonitor", "Button9"}));
    form->Button4->click(); // closes the view again
    // Closing the view takes focus away from its controls again, Memo2 included.
    QCOMPARE(form->doMonitor->focusPolicy(), Qt::NoFocus);
    QCOMPARE(form->Memo2->focusPolicy(), Qt::NoFocus);
}

void TestWindowAccess::linksOpenWithEnter_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<int>("key");
    QTest::addColumn<QUrl>("url");
    QTest::newRow("web page, Return") << "Label11" << int(Qt::Key_Return) << QUrl("http://kestrix.example");
    QTest::newRow("support mail, Enter") << "Label13" << int(Qt::Key_Enter) << QUrl("mailto:help@kestrix.example");
}

void TestWindowAccess::linksOpenWithEnter()
{
    QFETCH(QString, link);
    QFETCH(int, key);
    QFETCH(QUrl, url);
    open();
    // UrlRecorder records every URL asked to open instead of launching anything.
    UrlRecorder desktop;
    auto *label = form->findChild<ClickableLabel *>(link);
    form->Button3->setFocus(Qt::TabFocusReason); // EXIT, the last button: the links follow it
    // Stops at the link, or at the unit list once Tab has wrapped, so the loop cannot run forever.
    while (QApplication::focusWidget() != label && QApplication::focusWidget() != form->LBUnits)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QVERIFY(label->hasFocus());
    QTest::keyClick(label, Qt::Key(key));
    // One key press opens exactly one URL.
    QCOMPARE(desktop.opened, QList<QUrl>{url});
    // A screen reader's press does the same.
    QAccessibleInterface *access = QAccessible::queryAccessibleInterface(label);
    QCOMPARE(access->role(), QAccessible::Link);
    QCOMPARE(access->text(QAccessible::Name), label->text());
    // The accessible press action opens the same URL a second time.
    access->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(desktop.opened, (QList<QUrl>{url, url}));
}

void TestWindowAccess::labelsNameTheirInputs_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("name");
    auto row = [](const char *label, const char *input, const char *name) {
        // The input's name serves as the row's data tag.
        QTest::newRow(input) << QString::fromLatin1(label) << QString::fromLatin1(input) << QString::fromLatin1(name);
    };
    row("LSelected", "LBUnits", "Step 1: Select Unit");
    row("LSites", "SpecifySSID", "Step 2: Specify SSID");
    row("Label15", "CBPSKorWEP", "Step 3: Authentication Type");
    row("Label9", "SpecifyPassword", "PSK Password");
    row("Label16", "CBAthenticationType", "Key Length / Type");
    row("LBKeySelect", "CBKeySelect", "Key Select");
    row("LBKey3", "EditKey3", "Key3");
    row("Label8", "LBNetworkMode", "Step 4: Select Network Mode");
    row("LabelSubnet", "WLANSubnet", "WLAN Side Subnet");
    row("LDVRSide", "DVRIp", "DVR Side IP");
    row("Label14", "MonIpList", "Network Interface To Use");
    row("LRoamTriggerLevel", "RoamLevel", "Roam Trigger Level");
}

void TestWindowAccess::labelsNameTheirInputs()
{
    QFETCH(QString, label);
    QFETCH(QString, input);
    QFETCH(QString, name);
    open();
    auto *l = form->findChild<QLabel *>(label);
    auto *w = form->findChild<QWidget *>(input);
    QVERIFY(l && w);
    // The label's buddy is the input it names.
    QCOMPARE(l->buddy(), w);
    QCOMPARE(w->accessibleName(), name);
    // Screen readers on Linux also learn the label through the relation
    // (lists have none in Qt: their name says it); a drop-down list's name
    // there is its current item.
    QAccessibleInterface *access = QAccessible::queryAccessibleInterface(w);
    // A combo box's accessible name is its current item, so only the other inputs are compared by
    // name.
    if (!qobject_cast<QComboBox *>(w))
        QCOMPARE(access->text(QAccessible::Name), name);
    bool related = false;
    // Looks through the Label relations for one that points back at the label.
    for (const auto &relation : access->relations(QAccessible::Label))
        related = related || relation.first->object() == l;
    // Item views expose no label relation and rely on their name alone.
    QVERIFY(related || qobject_cast<QAbstractItemView *>(w));
}

void TestWindowAccess::everyInputHasAName()
{
    open();
    int inputs = 0;
    for (QWidget *w : form->findChildren<QWidget *>()) {
        // Every kind of input a screen reader stops at, and sliders except scroll bars.
        const bool input = qobject_cast<QLineEdit *>(w) || qobject_cast<QComboBox *>(w)
            || qobject_cast<QAbstractItemView *>(w) || qobject_cast<QPlainTextEdit *>(w)
            || qobject_cast<QAbstractButton *>(w) || qobject_cast<QProgressBar *>(w)
            || qobject_cast<CEditIPAddr *>(w) || (qobject_cast<QAbstractSlider *>(w) && !qobject_cast<QScrollBar *>(w));
        // Inner parts of combo boxes are left out.
        if (!input || insideComboBox(w))
            continue;
        QAccessibleInterface *access = QAccessible::queryAccessibleInterface(w);
        QVERIFY2(access, qPrintable(w->objectName()));
        QVERIFY2(!access->text(QAccessible::Name).trimmed().isEmpty(), qPrintable(w->objectName()));
        ++inputs;
    }
    // The count guards against the loop passing because the window was not found.
    QVERIFY(inputs >= 60);
}

void TestWindowAccess::accessibilityTreeNamesEveryControl()
{
    open();
    // Roles a screen reader announces; each must carry a non-blank name.
    const QSet<QAccessible::Role> announced = {
        QAccessible::EditableText, QAccessible::ComboBox, QAccessible::List, QAccessible::PushButton,
        QAccessible::CheckBox, QAccessible::Slider, QAccessible::ProgressBar, QAccessible::Link, QAccessible::Graphic,
        QAccessible::Grouping};
    QStringList unnamed;
    int named = 0;
    // Recursive walk. An invisible node is skipped along with its whole subtree.
    std::function<void(QAccessibleInterface *)> walk = [&](QAccessibleInterface *node) {
        if (node->state().invisible)
            return;
        if (announced.contains(node->role())) {
            // Unnamed nodes are listed as objectName/className in the failure message.
            if (node->text(QAccessible::Name).trimmed().isEmpty())
                unnamed << node->object()->objectName() + QLatin1Char('/') + node->object()->metaObject()->className();
            else
                ++named;
        }
        for (int i = 0; i < node->childCount(); ++i)
            if (QAccessibleInterface *child = node->child(i))
                walk(child);
    };
    QAccessibleInterface *root = QAccessible::queryAccessibleInterface(form.get());
    // The tree's root is named by the window title.
    QCOMPARE(root->text(QAccessible::Name), form->windowTitle());
    walk(root);
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral(", "))));
    // At least 30 named nodes must be found, so an empty or cut-off tree cannot pass.
    QVERIFY(named >= 30);
}

QTEST_MAIN(TestWindowAccess)
#include "tst_window_access.moc"
