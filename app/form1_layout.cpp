// Builds every control of the main window at its documented place, with its
// design-time caption, items, fonts, colours, visibility and enabled state.
#include "form1.h"
#include "window_palette.h"
#include "artwork.h"
#include "clickable_label.h"
#include "list_box.h"
#include "edit_ip_addr.h"
#include "limited_chars_edit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QEvent>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QSlider>

namespace {

constexpr int EditHeight = 21;

QFont arial8(bool bold = false)
{
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(11);
    f.setBold(bold);
    return f;
}

// Names the widget and sets its geometry in parent coordinates. A negative width or height means
// natural size: adjustSize fits the widget to its content, and only the missing dimension is taken
// from that. For example, place(l, "x", 10, 20) on a label gives it its text's natural size, while
// place(b, "x", 10, 20, 120, 24) never calls adjustSize.
template <class W>
W *place(W *w, const char *name, int x, int y, int width = -1, int height = -1)
{
    // The object name repeats the member's name, so the control can also be found by name with
    // findChild.
    w->setObjectName(QString::fromLatin1(name));
    if (width < 0 || height < 0) {
        w->adjustSize();
        if (width < 0)
            width = w->width();
        if (height < 0)
            height = w->height();
    }
    w->setGeometry(x, y, width, height);
    return w;
}

// A label at its natural size. With a null font it keeps the font inherited from its parent, which
// inside WEPPanel is the panel's Arial.
QLabel *label(QWidget *parent, const char *name, const QString &text, int x, int y,
              const QFont *font = nullptr)
{
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText); // unit texts are shown as they come, never as markup
    if (font)
        l->setFont(*font);
    return place(l, name, x, y);
}

// Starts with no text and has a caller-given width and a fixed height of 14, so text put into it
// later is centred in that box rather than resizing it. The colour goes through the palette's
// WindowText role.
QLabel *fixedLabel(QWidget *parent, const char *name, int x, int y, int width, const QColor &colour)
{
    auto *l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText);
    l->setFont(arial8());
    l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, colour);
    l->setPalette(p);
    return place(l, name, x, y, width, 14);
}

// The buttons of the engineering area pass arial = false and keep the inherited form font.
QPushButton *button(QWidget *parent, const char *name, const QString &caption, int x, int y, int w, int h,
                    bool arial = true)
{
    auto *b = new QPushButton(caption, parent);
    if (arial)
        b->setFont(arial8());
    // Keeps the button from becoming the default one that Enter presses, whatever kind of window
    // holds it.
    b->setAutoDefault(false);
    return place(b, name, x, y, w, h);
}

QComboBox *dropDown(QWidget *parent, const char *name, const QStringList &items, int x, int y, int w)
{
    auto *c = new QComboBox(parent);
    c->addItems(items);
    // Selects the first item; with an empty list the combo box keeps no selection.
    c->setCurrentIndex(0);
    return place(c, name, x, y, w, EditHeight);
}

// Multi-line text box without wrapping, so long lines scroll sideways. helpText builds on it and
// switches wrapping back on.
QPlainTextEdit *memo(QWidget *parent, const char *name, const QString &text, int x, int y, int w, int h)
{
    auto *m = new QPlainTextEdit(parent);
    m->setPlainText(text);
    m->setLineWrapMode(QPlainTextEdit::NoWrap);
    return place(m, name, x, y, w, h);
}

// Help paragraph: read-only, frameless, wrapped to the widget's width and without scroll bars, so
// text taller than the box is cut off rather than scrolled.
QPlainTextEdit *helpText(QWidget *parent, const char *name, const QString &text, int x, int y, int w, int h)
{
    auto *m = memo(parent, name, text, x, y, w, h);
    m->setFont(arial8());
    m->setReadOnly(true);
    m->setFrameShape(QFrame::NoFrame);
    m->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m->setEnabled(false); // text only
    // Disabled, yet read as plain text on the page.
    QPalette p = m->palette();
    // Only the Disabled colour group needs setting, because the widget is disabled just above:
    // white page, dark grey (64, 64, 64) text.
    p.setColor(QPalette::Disabled, QPalette::Base, Qt::white);
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(64, 64, 64));
    m->setPalette(p);
    return m;
}

QCheckBox *checkBox(QWidget *parent, const char *name, const QString &caption, int x, int y, int w,
                    bool checked = false)
{
    auto *c = new QCheckBox(caption, parent);
    c->setChecked(checked);
    // Check boxes take the caller's width and a fixed height of 17.
    return place(c, name, x, y, w, 17);
}

QFrame *panel(QWidget *parent, const char *name, int x, int y, int w, int h)
{
    auto *p = new QFrame(parent);
    p->setFrameShape(QFrame::NoFrame);
    // Without autoFillBackground the white Window colour below would not be painted and the panel
    // would show the window's background.
    p->setAutoFillBackground(true);
    QPalette pal = p->palette();
    pal.setColor(QPalette::Window, Qt::white);
    p->setPalette(pal);
    return place(p, name, x, y, w, h);
}

QLabel *picture(QWidget *parent, const char *name, const QPixmap &pixmap, int x, int y)
{
    auto *l = new QLabel(parent);
    l->setPixmap(pixmap);
    // Sized to the pixmap exactly, so the picture is neither scaled nor cropped.
    return place(l, name, x, y, pixmap.width(), pixmap.height());
}

ClickableLabel *linkLabel(QWidget *parent, const char *name, const QString &text, int x, int y)
{
    auto *l = new ClickableLabel(text, parent);
    QFont f = arial8();
    f.setUnderline(true);
    l->setFont(f);
    QPalette p = l->palette();
    // The text takes the palette's Link colour, so the label looks like a hyperlink in whatever
    // palette it inherits.
    p.setColor(QPalette::WindowText, p.color(QPalette::Link));
    l->setPalette(p);
    l->setCursor(Qt::PointingHandCursor);
    l->setFocusPolicy(Qt::StrongFocus); // reached with Tab, opened with Enter
    return place(l, name, x, y);
}

// Address entries are all 121 wide, start disabled and show their text in grey (128, 128, 128)
// until something enables them.
CEditIPAddr *addressEdit(QWidget *parent, const char *name, const QString &text, int x, int y)
{
    auto *e = new CEditIPAddr(parent);
    place(e, name, x, y, 121, EditHeight);
    e->setText(text);
    e->setEnabled(false);
    e->setFontColor(QColor(128, 128, 128));
    return e;
}

TEditEx *keyEdit(QWidget *parent, const char *name, int x, int y)
{
    auto *e = new TEditEx(parent);
    // 26 is the longest key that step 3's help names (hex, 128 bit). The next line limits typing
    // to hex digits in either case.
    e->setMaxLength(26);
    e->setAcceptableChars(QStringLiteral("0123456789ABCDEFabcdef"));
    e->setIsLimitChars(true);
    return place(e, name, x, y, 257, EditHeight);
}

// Adjacent literals join into one paragraph, and "\n" starts a new one. helpText wraps them to its
// width.
const char *const Help1Text =
    "Step 1: Connect the Veltra to this PC's network and power it up. "
    "Within a few seconds it is listed by its MAC address: click it to "
    "select it. Its firmware, link status and signal show on the left.";
const char *const Help2Text =
    "Step 2: Type the name (SSID) of the wireless network the Veltra is to "
    "join, exactly as the access point sends it (capitals count), or click "
    "it in the list below the name.\n"
    "The list holds the networks the selected Veltra can hear and fills a "
    "few seconds after selecting it. A hidden network, or a name with a "
    "comma in it, has to be typed.";
const char *const Help3Text =
    "Step 3: Choose the security the network uses.\n"
    "WPA / WPA2: type the pass phrase, 8 to 63 characters. Untick Obscure "
    "Password to check what you typed.\n"
    "WEP: choose the key length and type, type the keys (hex: 26 digits for "
    "128 bit, 10 for 64 bit; ascii: 13 or 5 characters) and select the key "
    "the network uses.";

// The application's style, with "*" as the password character.
class StarPasswordStyle : public QProxyStyle {
public:
    // Answers only the password-character hint with '*'. Every other hint goes to the wrapped
    // style, which is the application's because none is passed in.
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return '*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// An input's accessible name is its label's text without the accelerator
// mark and the trailing ":" or "-"; the label becomes its buddy, so the
// label's mnemonic (where it has one) moves the focus to the input.
QString labelName(const QLabel *label)
{
    // Example: "Step 1: Select Unit: -" loses no '&', then its trailing '-', then its ':', and
    // becomes "Step 1: Select Unit". "Key1:" becomes "Key1".
    QString t = label->text().remove(QLatin1Char('&')).trimmed();
    while (t.endsWith(QLatin1Char(':')) || t.endsWith(QLatin1Char('-')))
        t = t.chopped(1).trimmed();
    return t;
}

void labelFor(QLabel *label, QWidget *input, const QString &name = QString())
{
    label->setBuddy(input);
    // An empty name falls back to the label's cleaned text. A name given here wins when the
    // label's text would be a poor name.
    input->setAccessibleName(name.isEmpty() ? labelName(label) : name);
}

void nameAddress(CEditIPAddr *edit, const QString &name)
{
    edit->setAccessibleName(name);
    // With the name "WLAN Side IP", the edit itself is named that, and its fields become "WLAN
    // Side IP, octet 1", "WLAN Side IP, octet 2" and so on, one per field.
    for (int k = 0; k < CEditIPAddr::OctetCount; ++k)
        edit->octetField(k)->setAccessibleName(QStringLiteral("%1, octet %2").arg(name).arg(k + 1));
}

// Must run after every control exists and has its starting text, because most names are read from
// the labels' texts.
void nameControls(TForm1 *f)
{
    labelFor(f->LSelected, f->LBUnits);
    // Given explicitly, in place of the label's "Step 2: Specify SSID (or select)".
    labelFor(f->LSites, f->SpecifySSID, QStringLiteral("Step 2: Specify SSID"));
    f->LBSites->setAccessibleName(QStringLiteral("Step 2: select SSID, networks found by the site survey"));
    labelFor(f->Label15, f->CBPSKorWEP);
    labelFor(f->Label9, f->SpecifyPassword);
    labelFor(f->Label16, f->CBAthenticationType);
    labelFor(f->LBKeySelect, f->CBKeySelect);
    const std::pair<QLabel *, TEditEx *> keys[] = {
        {f->LBKey1, f->EditKey1}, {f->LBKey2, f->EditKey2}, {f->LBKey3, f->EditKey3}, {f->LBKey4, f->EditKey4}};
    for (const auto &[label, edit] : keys)
        labelFor(label, edit);
    labelFor(f->Label8, f->LBNetworkMode);
    // Each row label (IP, Subnet, Gateway) is shared by a WLAN-side and a DVR-side edit. A label
    // has only one buddy, so it takes the WLAN edit, while both edits get names that join the
    // column label and the row label.
    const std::pair<QLabel *, std::pair<CEditIPAddr *, CEditIPAddr *>> rows[] = {
        {f->Label10, {f->WLANIp, f->DVRIp}},
        {f->LabelSubnet, {f->WLANSubnet, f->DVRSubnet}},
        {f->LabelGateway, {f->WLANGateway, f->DVRGateway}}};
    for (const auto &[rowLabel, edits] : rows) {
        rowLabel->setBuddy(edits.first);
        // For the first row this yields "WLAN Side IP", and the DVR edit on the next line gets
        // "DVR Side IP".
        nameAddress(edits.first, labelName(f->LWLANSide) + QLatin1Char(' ') + labelName(rowLabel));
        nameAddress(edits.second, labelName(f->LDVRSide) + QLatin1Char(' ') + labelName(rowLabel));
    }
    // The column headings are buddies of their column's first edit, so each heading's mnemonic, if
    // it has one, lands on that column.
    f->LWLANSide->setBuddy(f->WLANIp);
    f->LDVRSide->setBuddy(f->DVRIp);
    f->ProgressBar1->setAccessibleName(QStringLiteral("Programming progress"));

    f->Image1->setAccessibleName(QStringLiteral("Kestrix logo"));
    QLabel *const signalPictures[] = {f->Signal0, f->Signal1, f->Signal2, f->Signal3, f->Signal4};
    // Runs i from 0 to 4, giving "Signal strength 0 of 4" up to "Signal strength 4 of 4", one per
    // picture.
    for (int i = 0; i < 5; ++i)
        signalPictures[i]->setAccessibleName(QStringLiteral("Signal strength %1 of 4").arg(i));
    f->Image4->setAccessibleName(QStringLiteral("Bridged mode: address set on the DVR; Routed mode: address set on "
                                                "the unit, Wi-Fi traffic routed through it"));
    f->help1->setAccessibleName(QStringLiteral("Help for step 1"));
    f->help2->setAccessibleName(QStringLiteral("Help for step 2"));
    f->help3->setAccessibleName(QStringLiteral("Help for step 3"));

    labelFor(f->Label14, f->MonIpList);
    // Explicit names, because these labels' texts end in a value (-75 dBm, 60 Seconds) that would
    // otherwise become part of the name.
    labelFor(f->LRoamTriggerLevel, f->RoamLevel, QStringLiteral("Roam Trigger Level"));
    labelFor(f->LRoamTriggerPeriod, f->RoamTriggerPeriod, QStringLiteral("Roam Trigger Period"));
    f->Memo3->setAccessibleName(QStringLiteral("Help for Roam Trigger Level"));
    f->Memo5->setAccessibleName(QStringLiteral("Help for Roam Trigger Period"));

    labelFor(f->Label7, f->AdapterList);
    labelFor(f->Label1, f->IgnoreIPs);
    // IpMask has no label of its own. It is named after the check box beside it, with only the
    // trailing space trimmed, giving "Ignore LAN Traffic with Mask:".
    f->IpMask->setAccessibleName(f->IgnoreLAN->text().trimmed());
    f->ComboBox1->setAccessibleName(QStringLiteral("Radio mode for Set Cap"));
    f->LogWin->setAccessibleName(QStringLiteral("Monitor log"));
    f->unfiltered->setAccessibleName(QStringLiteral("Received datagrams, unfiltered"));
    f->filtered->setAccessibleName(QStringLiteral("Received datagrams, filtered"));
    f->Memo2->setAccessibleName(QStringLiteral("Diagnostic text"));
    f->Memo1->setAccessibleName(QStringLiteral("Settings read-back work area"));
    labelFor(f->Label2, f->Edit3);
    labelFor(f->Label3, f->Edit1);
    labelFor(f->Label4, f->Edit2);
}

// The engineering view's group boxes wait outside the window until the view
// opens: while out of view their controls take no keyboard focus, so Tab
// never wanders into controls nobody can see. Follows the boxes' moves and
// the window's resizes; the controls' own focus policies come back in view.
class OutOfViewFocusGuard : public QObject {
public:
    // Parented to the window, so it is deleted with it. The window's filter catches its resizes,
    // and each box's filter catches that box's moves. The first update sets the focus state right
    // away, without waiting for an event.
    OutOfViewFocusGuard(QWidget *window, std::initializer_list<QWidget *> boxes)
        : QObject(window), m_window(window), m_boxes(boxes)
    {
        window->installEventFilter(this);
        for (QWidget *box : m_boxes)
            box->installEventFilter(this);
        update();
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Any Move or Resize of the window or of a box triggers a full recount, which is cheap and
        // harmless when nothing changed.
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
            update();
        // Returning false lets the event carry on to its target as usual.
        return false;
    }

private:
    void update()
    {
        for (QWidget *box : m_boxes) {
            // The boxes are direct children of the window, so their geometry is already in window
            // coordinates. For example, with the window 870 wide, GroupBox1 starting at x 880
            // misses the rect, and its controls get NoFocus.
            const bool inView = m_window->rect().intersects(box->geometry());
            for (QWidget *w : box->findChildren<QWidget *>()) {
                if (w->focusProxy()) // (a memo's viewport) its policy is its proxy's
                    continue;
                // A control's policy is recorded the first time it is seen and restored from this
                // record from then on. A policy set later by other code is overwritten on the next
                // update.
                if (!m_policies.contains(w))
                    m_policies.insert(w, w->focusPolicy());
                w->setFocusPolicy(inView ? m_policies.value(w) : Qt::NoFocus);
            }
        }
    }

    QWidget *m_window;
    QList<QWidget *> m_boxes;
    // Keyed by control; entries are only ever added, never removed.
    QHash<QWidget *, Qt::FocusPolicy> m_policies;
};

// Tab follows the steps, then the left-hand buttons and the two links, then
// the right-hand column and the engineering view. Hidden and disabled
// controls are passed over; an address edit is entered at its first octet.
void orderTabStops(TForm1 *f)
{
    // 43 entries, in step order and then column by column. Address edits appear as their first
    // octet field, so Tab enters each edit at its start.
    QWidget *const chain[] = {
        f->LBUnits, f->SpecifySSID, f->LBSites, f->CBPSKorWEP, f->SpecifyPassword, f->ObscurePassword,
        f->CBAthenticationType, f->CBKeySelect, f->EditKey1, f->EditKey2, f->EditKey3, f->EditKey4,
        f->LBNetworkMode, f->WLANIp->octetField(0), f->WLANSubnet->octetField(0), f->WLANGateway->octetField(0),
        f->DVRIp->octetField(0), f->DVRSubnet->octetField(0), f->DVRGateway->octetField(0), f->BProgramUnit,
        f->BLoadSettings, f->Button8, f->Button7, f->Button6, f->Button4, f->Button1, f->bRestart, f->Button3,
        f->Label11, f->Label13, f->MonIpList, f->RoamLevel, f->RoamTriggerPeriod, f->Button5, f->doMonitor,
        f->Button9, f->ComboBox1, f->AdapterList, f->LogWin, f->unfiltered, f->filtered, f->Memo2, f->bGetDebug};
    // Chains each neighbouring pair, 42 calls for 43 entries, so the order runs from LBUnits to
    // bGetDebug.
    for (size_t i = 1; i < std::size(chain); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
    // Made last, once every control exists, so that its first update sees all the boxes' children.
    // The window owns it.
    new OutOfViewFocusGuard(f, {f->GroupBox1, f->Working});
}

} // namespace

void TForm1::createControls()
{
    // Builds every control with the helpers above. It must run before nameControls and
    // orderTabStops, which are called at its end and read the finished controls.
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Veltra Configuration Utility [V1.44 15/05/17]"));
    setWindowIcon(Artwork::icon());
    // An 11-pixel form font that every control inherits, except those given Arial explicitly.
    QFont formFont(QStringLiteral("MS Sans Serif"));
    formFont.setPixelSize(11);
    setFont(formFont);
    setAutoFillBackground(true);
    setPalette(WindowPalette()); // before any control is made: they inherit it

    const QFont arial = arial8();
    const QFont arialBold = arial8(true);
    // A bold copy of the form font, used for the step 1 and step 2 headings.
    QFont bold = formFont;
    bold.setBold(true);

    // ---- left column
    Image1 = new ClickableLabel(this);
    Image1->setPixmap(Artwork::logo());
    Image1->setScaledContents(true); // proportionally stretched: the picture has the control's aspect
    // Image1 shows a busy cursor while the pointer is over it.
    Image1->setCursor(Qt::BusyCursor);
    place(Image1, "Image1", 24, 24, 202, 107);
    Label12 = label(this, "Label12", QStringLiteral("Kestrix Ltd - wireless video links"), 18, 138, &arial);
    Label11 = linkLabel(this, "Label11", QStringLiteral("kestrix.example"), 18, 151);
    Label13 = linkLabel(this, "Label13", QStringLiteral("help@kestrix.example"), 122, 151);
    // Pointers to the members, so the loop fills Signal0 to Signal4 directly.
    QLabel **pictures[] = {&Signal0, &Signal1, &Signal2, &Signal3, &Signal4};
    for (int i = 0; i < 5; ++i) {
        // Builds the names "Signal0" to "Signal4" to match the members.
        const QByteArray name = "Signal" + QByteArray::number(i);
        *pictures[i] = picture(this, name.constData(), Artwork::signal(i), 98, 218);
        (*pictures[i])->setGeometry(98, 218, 52, 52);
        (*pictures[i])->hide();
    }
    // Three stacked empty 220-wide lines at y 272, 288 and 304: the first green, the other two
    // blue.
    LAPMAC = fixedLabel(this, "LAPMAC", 10, 272, 220, QColor(0, 128, 0));
    LStatus = fixedLabel(this, "LStatus", 10, 288, 220, Qt::blue);
    LFirmwareVersion = fixedLabel(this, "LFirmwareVersion", 10, 304, 220, Qt::blue);
    // Hidden and disabled, so it is passed over by Tab although it is in the chain.
    BLoadSettings = button(this, "BLoadSettings", QStringLiteral("LOAD FROM &UNIT"), 63, 352, 120, 24);
    BLoadSettings->hide();
    BLoadSettings->setEnabled(false);
    Button8 = button(this, "Button8", QStringLiteral("&DEFAULT SETTINGS"), 63, 392, 120, 24);
    Button7 = button(this, "Button7", QStringLiteral("&LOAD DEFAULTS"), 63, 424, 120, 24);
    Button6 = button(this, "Button6", QStringLiteral("&SAVE DEFAULTS"), 63, 456, 120, 24);
    Button4 = button(this, "Button4", QStringLiteral("&HELP ->"), 63, 496, 120, 24);
    Button1 = button(this, "Button1", QStringLiteral("&ADVANCED ->"), 63, 528, 120, 24);
    bRestart = button(this, "bRestart", QStringLiteral("&RESTART"), 63, 568, 120, 24);
    Button3 = button(this, "Button3", QStringLiteral("E&XIT"), 63, 600, 120, 24);

    // ---- steps column
    LSelected = label(this, "LSelected", QStringLiteral("Step 1: Select Unit: -"), 248, 8, &bold);
    LSelected->resize(300, LSelected->height()); // room for the unit entry
    // Unit list, 300 wide, directly under the step 1 heading.
    LBUnits = place(new TListBox(this), "LBUnits", 248, 24, 300, 65);
    LSites = label(this, "LSites", QStringLiteral("Step 2: Specify SSID (or select):"), 248, 104, &bold);
    // The free-text entries leave out the line break a copied line brings.
    auto *ssidEdit = place(new TEditEx(this), "SpecifySSID", 248, 120, 300, EditHeight);
    ssidEdit->setDropsTrailingLineBreaks(true);
    // Built through a local of its own type so the TEditEx setter can be called before the control
    // is stored in the member.
    SpecifySSID = ssidEdit;
    LBSites = place(new TListBox(this), "LBSites", 248, 144, 300, 97);
    Label15 = label(this, "Label15", QStringLiteral("Step 3: Authentication Type:"), 248, 256, &arialBold);
    // Three security choices. The first, WPA / WPA2, is selected, matching the PSK panel being
    // shown and the WEP panel hidden.
    CBPSKorWEP = dropDown(this, "CBPSKorWEP", {QStringLiteral("WPA / WPA2"), QStringLiteral("WEP (Shared)"),
                                               QStringLiteral("WEP (Open)")}, 416, 253, 133);

    // PSK controls sit on a white panel and are placed relative to it: the label at its top, the
    // entry at 18 and the check box at 44.
    PSKPanel = panel(this, "PSKPanel", 248, 648, 313, 65);
    Label9 = label(PSKPanel, "Label9", QStringLiteral("PSK Password:"), 0, 2, &arialBold);
    auto *passwordEdit = place(new TEditEx(PSKPanel), "SpecifyPassword", 0, 18, 300, EditHeight);
    passwordEdit->setDropsTrailingLineBreaks(true);
    SpecifyPassword = passwordEdit;
    SpecifyPassword->setFont(arial);
    // 63 is the longest pass phrase allowed by step 3's help.
    SpecifyPassword->setMaxLength(63);
    SpecifyPassword->setEchoMode(QLineEdit::Password);
    // Shown as "*". A style rather than a style sheet: a style sheet would
    // take the field off the window's palette and paint it in the desktop
    // theme's colours.
    // Owned by the window and made after the field, so it outlives it.
    auto *stars = new StarPasswordStyle;
    stars->setParent(this);
    SpecifyPassword->setStyle(stars);
    // Starts ticked, so the pass phrase starts as stars.
    ObscurePassword = checkBox(PSKPanel, "ObscurePassword", QStringLiteral("Obscure Password"), 0, 44, 150, true);

    // WEP controls share one panel with Arial set on it, so labels built without a font here take
    // Arial.
    WEPPanel = panel(this, "WEPPanel", 248, 278, 305, 147);
    WEPPanel->setFont(arial);
    Label16 = label(WEPPanel, "Label16", QStringLiteral("Key Length / Type:"), 0, 8);
    CBAthenticationType = dropDown(WEPPanel, "CBAthenticationType",
                                   {QStringLiteral("128bit / hex"), QStringLiteral("128bit / ascii"),
                                    QStringLiteral("64bit / hex"), QStringLiteral("64bit / ascii")},
                                   112, 4, 185);
    LBKeySelect = label(WEPPanel, "LBKeySelect", QStringLiteral("Key Select:"), 0, 32);
    CBKeySelect = dropDown(WEPPanel, "CBKeySelect",
                           {QStringLiteral("Unselected"), QStringLiteral("Key 1"), QStringLiteral("Key 2"),
                            QStringLiteral("Key 3"), QStringLiteral("Key 4")},
                           112, 28, 185);
    QLabel **keyLabels[] = {&LBKey1, &LBKey2, &LBKey3, &LBKey4};
    TEditEx **keyEdits[] = {&EditKey1, &EditKey2, &EditKey3, &EditKey4};
    for (int i = 0; i < 4; ++i) {
        // Key rows are 23 apart, starting at 54. Key1 sits at y 54 with its label at 58, and Key4
        // at 123, whose bottom at 144 fits the panel's 147.
        const int y = 54 + 23 * i;
        const QByteArray n = QByteArray::number(i + 1);
        *keyLabels[i] = label(WEPPanel, ("LBKey" + n).constData(), QStringLiteral("Key%1:").arg(i + 1), 0, y + 4);
        *keyEdits[i] = keyEdit(WEPPanel, ("EditKey" + n).constData(), 40, y);
    }
    // Hidden at start, as WPA / WPA2 is the selected security.
    WEPPanel->hide();

    Label8 = label(this, "Label8", QStringLiteral("Step 4: Select Network Mode"), 248, 440, &arialBold);
    // Bridged is selected first, and the side labels below start disabled like the address edits.
    LBNetworkMode = dropDown(this, "LBNetworkMode", {QStringLiteral("Bridged"), QStringLiteral("Routed"),
                                                     QStringLiteral("Routed (DHCP)")}, 248, 456, 297);
    LWLANSide = label(this, "LWLANSide", QStringLiteral("WLAN Side"), 248, 488, &arial);
    LDVRSide = label(this, "LDVRSide", QStringLiteral("DVR Side"), 496, 488, &arial);
    LWLANSide->setEnabled(false);
    LDVRSide->setEnabled(false);
    // Row labels 50 wide at x 370 fit the gap between the WLAN edits (248 + 121 = 369) and the DVR
    // edits starting at 424.
    auto centred = [this](const char *name, const QString &text, int y) {
        auto *l = new QLabel(text, this);
        l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        return place(l, name, 370, y, 50, 14);
    };
    Label10 = centred("Label10", QStringLiteral("IP"), 508);
    LabelSubnet = centred("LabelSubnet", QStringLiteral("Subnet"), 532);
    LabelGateway = centred("LabelGateway", QStringLiteral("Gateway"), 556);
    // Each column stacks IP, subnet and gateway at y 504, 528 and 552, level with the row labels
    // (4 higher).
    WLANIp = addressEdit(this, "WLANIp", QStringLiteral("10.0.0.200"), 248, 504);
    WLANSubnet = addressEdit(this, "WLANSubnet", QStringLiteral("255.255.255.0"), 248, 528);
    WLANGateway = addressEdit(this, "WLANGateway", QStringLiteral("10.0.0.254"), 248, 552);
    DVRIp = addressEdit(this, "DVRIp", QStringLiteral("192.168.10.30"), 424, 504);
    DVRSubnet = addressEdit(this, "DVRSubnet", QStringLiteral("255.255.255.0"), 424, 528);
    DVRGateway = addressEdit(this, "DVRGateway", QStringLiteral("192.168.10.249"), 424, 552);
    ProgressBar1 = place(new QProgressBar(this), "ProgressBar1", 248, 584, 297, 15);
    // Counts 0 to 38 with no percentage text shown.
    ProgressBar1->setRange(0, 38);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    BProgramUnit = button(this, "BProgramUnit", QStringLiteral("&PROGRAM UNIT"), 248, 600, 297, 24);
    // Starts disabled, as does bGetDebug below.
    BProgramUnit->setEnabled(false);

    // ---- right-hand column
    help1 = helpText(this, "help1", QString::fromLatin1(Help1Text), 568, 24, 281, 65);
    help2 = helpText(this, "help2", QString::fromLatin1(Help2Text), 568, 120, 281, 137);
    // Starts at y 245, so it overlaps the bottom of help2 (120 + 137 = 257).
    help3 = helpText(this, "help3", QString::fromLatin1(Help3Text), 568, 245, 289, 116);
    Image4 = picture(this, "Image4", Artwork::modeDiagram(), 568, 432);

    // Covers the help texts' area from y 16 to 417, above Image4 at 432, and starts hidden.
    AdvancedPanel = panel(this, "AdvancedPanel", 560, 16, 289, 401);
    Label14 = label(AdvancedPanel, "Label14", QStringLiteral("Network Interface To Use"), 8, 4);
    MonIpList = place(new TListBox(AdvancedPanel), "MonIpList", 8, 20, 273, 57);
    MonIpList->setFont(arial);
    LRoamTriggerLevel = label(AdvancedPanel, "LRoamTriggerLevel", QStringLiteral("Roam Trigger Level: -75 dBm"), 8, 92);
    LRoamTriggerLevel->resize(273, LRoamTriggerLevel->height());
    RoamLevel = place(new QSlider(Qt::Horizontal, AdvancedPanel), "RoamLevel", 8, 108, 273, 28);
    // The range runs from 70 to 90, starting at 75, and the label's first text shows that start as
    // -75 dBm.
    RoamLevel->setRange(70, 90);
    RoamLevel->setValue(75);
    // The tick marks go below the slider, and the tick interval is left at its default.
    RoamLevel->setTickPosition(QSlider::TicksBelow);
    Memo3 = helpText(AdvancedPanel, "Memo3",
                     // Lines that end in a space run on into the next: shown as one wrapped paragraph.
                     QStringLiteral("Roam Trigger Level sets the point at which the Veltra will "
                                    "begin to look around for a stronger station.\n\n"
                                    "   -70 dBm is farly strong\n"
                                    "   -80 dBm is beginning to become bad\n"
                                    "   -90 dBm is extremely bad"),
                     8, 140, 273, 92);
    LRoamTriggerPeriod = label(AdvancedPanel, "LRoamTriggerPeriod", QStringLiteral("Roam Trigger Period: 60 Seconds"), 8, 244);
    LRoamTriggerPeriod->resize(273, LRoamTriggerPeriod->height());
    RoamTriggerPeriod = place(new QSlider(Qt::Horizontal, AdvancedPanel), "RoamTriggerPeriod", 8, 260, 273, 28);
    // From 10 to 150 with a tick every 7, that is 140 / 7 = 20 steps, or 21 marks. It starts at
    // 60, matching the label's first text.
    RoamTriggerPeriod->setRange(10, 150);
    RoamTriggerPeriod->setTickInterval(7);
    RoamTriggerPeriod->setTickPosition(QSlider::TicksBelow);
    RoamTriggerPeriod->setValue(60);
    Memo5 = helpText(AdvancedPanel, "Memo5",
                     QStringLiteral("Roam Trigger Period sets the point at how often it will look "
                                    "around for a stronger station. Setting too low is not a good "
                                    "idea and 60 seconds is considered a good setting."),
                     8, 292, 273, 62);
    Button5 = button(AdvancedPanel, "Button5", QStringLiteral("&Default"), 8, 362, 75, 25);
    AdvancedPanel->hide();

    // ---- engineering area
    GroupBox1 = place(new QGroupBox(QStringLiteral("Monitor"), this), "GroupBox1", 880, 8, 673, 393);
    // A plain frame inside the Monitor box. It is 96 high from y 15, leaving the log to start at
    // 111.
    Panel1 = place(new QFrame(GroupBox1), "Panel1", 2, 15, 669, 96);
    Label6 = label(Panel1, "Label6", QStringLiteral("IP Address to Monitor"), 8, 4);
    // Engineering buttons keep the form font instead of Arial.
    doMonitor = button(Panel1, "doMonitor", QStringLiteral("Start Monitor"), 8, 22, 97, 25, false);
    Button9 = button(Panel1, "Button9", QStringLiteral("Set Cap"), 8, 54, 57, 25, false);
    // Eleven radio-mode strings, the first selected.
    ComboBox1 = dropDown(Panel1, "ComboBox1",
                         {QStringLiteral("BGAN"), QStringLiteral("ABGN"), QStringLiteral("AN"), QStringLiteral("GN"),
                          QStringLiteral("BGN"), QStringLiteral("BGA"), QStringLiteral("ABG"), QStringLiteral("A"),
                          QStringLiteral("G"), QStringLiteral("BG"), QStringLiteral("B")},
                         72, 56, 73);
    // Its text is left as given. The checkbox IgnoreLAN is also placed at (160, 4).
    Label7 = label(Panel1, "Label7", QStringLiteral("Adapter to Monitor (WinPCap only)"), 160, 4);
    AdapterList = place(new TListBox(Panel1), "AdapterList", 160, 20, 500, 49);
    AdapterList->setEnabled(false);
    LabelTraffic = label(Panel1, "LabelTraffic", QStringLiteral("Traffic:"), 160, 72);
    LabelTraffic->resize(420, 28); // two lines of totals
    {
        QPalette p = LabelTraffic->palette();
        // Traffic totals are drawn in red through the palette.
        p.setColor(QPalette::WindowText, Qt::red);
        LabelTraffic->setPalette(p);
    }
    Label1 = label(Panel1, "Label1", QStringLiteral("Ignore Traffic to/from IPs:"), 400, 4);
    Label5 = label(Panel1, "Label5", QStringLiteral("Raw sockets see only IP traffic of the chosen address."), 160, 80);
    doExit = button(Panel1, "doExit", QStringLiteral("Exit"), 590, 68, 75, 25, false);
    IgnoreLAN = checkBox(Panel1, "IgnoreLAN", QStringLiteral("Ignore LAN Traffic with Mask: "), 160, 4, 170);
    IgnoreData = checkBox(Panel1, "IgnoreData", QStringLiteral("Ignore Data"), 160, 24, 100);
    IpMask = place(new QLineEdit(QStringLiteral("255.255.255.0"), Panel1), "IpMask", 330, 2, 97, EditHeight);
    FullData = checkBox(Panel1, "FullData", QStringLiteral("Display Full Data"), 160, 44, 120);
    IgnoreIPs = memo(Panel1, "IgnoreIPs", QStringLiteral("192.168.1.4\n192.168.1.255"), 400, 20, 120, 49);
    UseWinPCap = checkBox(Panel1, "UseWinPCap", QStringLiteral("Use WinPCap Driver"), 530, 4, 135);
    UseWinPCap->setEnabled(false);
    IgnoreNonIp = checkBox(Panel1, "IgnoreNonIp", QStringLiteral("Ignore Non-IP Traffic"), 530, 24, 135, true);
    IgnoreNonIp->setEnabled(false);
    Promiscuous = checkBox(Panel1, "Promiscuous", QStringLiteral("Promiscuous"), 530, 44, 135, true);
    Promiscuous->setEnabled(false);
    doClear = button(Panel1, "doClear", QStringLiteral("Clear"), 510, 68, 75, 25, false);
    // All of these start hidden. Hidden controls are also passed over by Tab.
    for (QWidget *w : std::initializer_list<QWidget *>{LabelTraffic, Label1, Label5, doExit, IgnoreLAN, IgnoreData,
                                                       IpMask, FullData, IgnoreIPs, UseWinPCap, IgnoreNonIp,
                                                       Promiscuous, doClear})
        w->hide();
    // The log fills the box below Panel1, from y 111 to 391 in a box 393 high.
    LogWin = place(new QPlainTextEdit(GroupBox1), "LogWin", 2, 111, 669, 280);
    {
        // Courier New makes every character the same width, so columns of logged text line up.
        QFont courier(QStringLiteral("Courier New"));
        courier.setPixelSize(11);
        LogWin->setFont(courier);
        LogWin->setLineWrapMode(QPlainTextEdit::NoWrap);
        LogWin->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        LogWin->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    }

    // The second engineering box starts at y 408, just below GroupBox1's end at 401, and shares
    // its x of 880.
    Working = place(new QGroupBox(QStringLiteral("Working"), this), "Working", 880, 408, 673, 217);
    unfiltered = memo(Working, "unfiltered", QString(), 8, 24, 321, 129);
    filtered = memo(Working, "filtered", QString(), 336, 24, 321, 129);
    // Both traffic panes keep a vertical scroll bar always shown and never show a horizontal one,
    // although their lines do not wrap.
    for (QPlainTextEdit *m : {unfiltered, filtered}) {
        m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        m->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    // A one-strip diagnostic box across the whole width of the Working box.
    Memo2 = memo(Working, "Memo2", QStringLiteral("Memo2"), 8, 160, 649, 41);
    Label2 = label(Working, "Label2", QStringLiteral("Port"), 8, 204);
    Label3 = label(Working, "Label3", QStringLiteral("Broadcast IP"), 120, 204);
    Label4 = label(Working, "Label4", QStringLiteral("Data"), 280, 204);
    Edit1 = place(new QLineEdit(QStringLiteral("255.255.255.255"), Working), "Edit1", 184, 200, 90, EditHeight);
    Edit2 = place(new QLineEdit(Working), "Edit2", 312, 200, 121, EditHeight);
    Edit3 = place(new QLineEdit(QStringLiteral("50000"), Working), "Edit3", 40, 200, 73, EditHeight);
    // The port, broadcast and data row starts hidden.
    for (QWidget *w : std::initializer_list<QWidget *>{Label2, Label3, Label4, Edit1, Edit2, Edit3})
        w->hide();

    // A direct child of the window, not of a group box, so the focus guard does not manage it. It
    // starts hidden.
    Memo1 = memo(this, "Memo1", QStringLiteral("Memo1"), 888, 128, 433, 113);
    Memo1->hide();
    // Also a direct child of the window, outside both guarded boxes.
    bGetDebug = button(this, "bGetDebug", QStringLiteral("GET INFO AND COPY TO CLIPBOARD"), 992, 586, 229, 20, false);
    bGetDebug->setEnabled(false);
    // Four more buttons below the left column start hidden, and BSiteSurvey and BStatus also start
    // disabled.
    BSiteSurvey = button(this, "BSiteSurvey", QStringLiteral("SITESURVEY"), 8, 672, 81, 25, false);
    BSiteSurvey->hide();
    BSiteSurvey->setEnabled(false);
    BFWVersion = button(this, "BFWVersion", QStringLiteral("FW VERSION"), 96, 672, 113, 25, false);
    BFWVersion->hide();
    BStatus = button(this, "BStatus", QStringLiteral("&QUERY STATUS"), 88, 704, 121, 25, false);
    BStatus->hide();
    BStatus->setEnabled(false);
    Button2 = button(this, "Button2", QStringLiteral("Button2"), 8, 704, 75, 25, false);
    Button2->hide();

    // Naming needs the finished texts, and the tab chain needs every control to exist, hence this
    // order at the very end.
    nameControls(this);
    orderTabStops(this);
}
