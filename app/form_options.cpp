// Option panels and the mode-dependent layout: which security panel shows,
// which address column can be edited, the right-hand column toggles, the
// roam settings and the engineering view.
#include "form1.h"
#include "clickable_label.h"
#include "edit_ip_addr.h"
#include "form_rules.h"
#include "limited_chars_edit.h"
#include "list_box.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QUrl>

namespace {

constexpr int ClosedClientWidth = 560;
constexpr int OpenClientWidth = 875;
constexpr int HiddenGroupLeft = 880;   // engineering group boxes out of view
constexpr int EngineeringGroupLeft = 568;
constexpr QSize EngineeringOuterSize(1270, 675);

const QString AdvancedOpen = QStringLiteral("&ADVANCED ->");
const QString AdvancedClose = QStringLiteral("&ADVANCED <-");
const QString HelpOpen = QStringLiteral("&HELP ->");
const QString HelpClose = QStringLiteral("&HELP <-");

const QColor DisabledAddressColour(128, 128, 128);

void setLeft(QWidget *w, int left)
{
    w->move(left, w->y());
}

void setClientWidth(QWidget *window, int width)
{
    // Fixed until the engineering view makes the window resizable; it then
    // stays resizable and keeps the height the user gave it.
    if (window->minimumSize() == window->maximumSize())
        window->setFixedSize(width, window->height());
    else
        window->resize(width, window->height());
}

} // namespace

void TForm1::dynamicrefresh()
{
    // Whatever belongs to the type not chosen is emptied on every call, so
    // no stale pass phrase or key is ever sent with the other type.
    const int security = CBPSKorWEP->currentIndex();
    if (security == 0) {
        WEPPanel->hide();
        PSKPanel->show();
        for (TEditEx *key : {EditKey1, EditKey2, EditKey3, EditKey4})
            key->clear();
    } else if (IsWepSecurity(security)) {
        WEPPanel->show();
        PSKPanel->hide();
        SpecifyPassword->clear();
    }

    // Disabled edits keep their addresses; only their look changes.
    const QColor windowText = palette().color(QPalette::Active, QPalette::WindowText);
    auto applySide = [&](QLabel *heading, std::initializer_list<CEditIPAddr *> edits, bool on) {
        heading->setEnabled(on);
        for (CEditIPAddr *edit : edits) {
            edit->setEnabled(on);
            edit->setFontColor(on ? windowText : DisabledAddressColour);
        }
    };
    const int mode = LBNetworkMode->currentIndex();
    if (mode < 0 || mode > 2)
        return;
    const bool wlanOn = mode == 1;           // Routed: the unit has its own WLAN address
    const bool dvrOn = mode == 1 || mode == 2; // either routed mode: the DVR side is set here
    applySide(LWLANSide, {WLANIp, WLANSubnet, WLANGateway}, wlanOn);
    applySide(LDVRSide, {DVRIp, DVRSubnet, DVRGateway}, dvrOn);
}

void TForm1::CBPSKorWEPChange()
{
    dynamicrefresh();
}

void TForm1::LBNetworkModeChange()
{
    dynamicrefresh();
}

void TForm1::CBAthenticationTypeClick()
{
    const std::optional<WepKeyType> type = WepKeyTypeAt(CBAthenticationType->currentIndex());
    if (!type)
        return;
    for (TEditEx *key : {EditKey1, EditKey2, EditKey3, EditKey4}) {
        key->setMaxLength(type->length);
        // Emptied before the limiting changes, so switching it on never
        // meets characters it would refuse.
        key->clear();
        key->setIsLimitChars(type->hexOnly);
    }
}

// The right-hand column is closed (560 wide) or shows the advanced panel or
// the help texts (875 wide); the buttons' captions tell which, compared
// exactly.
void TForm1::Button1Click()
{
    setLeft(GroupBox1, HiddenGroupLeft);
    setLeft(Working, HiddenGroupLeft);
    if (Button1->text() == AdvancedOpen) {
        for (QWidget *w : {help1, help2, help3})
            w->hide();
        Image4->hide();
        AdvancedPanel->show();
        Label14->show();
        MonIpList->show();
        Button1->setText(AdvancedClose);
        Button4->setText(HelpOpen);
        setClientWidth(this, OpenClientWidth);
    } else {
        Button1->setText(AdvancedOpen);
        setClientWidth(this, ClosedClientWidth);
    }
}

void TForm1::Button4Click()
{
    setLeft(GroupBox1, HiddenGroupLeft);
    setLeft(Working, HiddenGroupLeft);
    if (Button4->text() == HelpOpen) {
        AdvancedPanel->hide();
        Label14->hide();
        MonIpList->hide();
        for (QWidget *w : {help1, help2, help3})
            w->show();
        Image4->show();
        Button4->setText(HelpClose);
        Button1->setText(AdvancedOpen);
        setClientWidth(this, OpenClientWidth);
    } else {
        Button4->setText(HelpOpen);
        setClientWidth(this, ClosedClientWidth);
    }
}

void TForm1::RoamLevelChange()
{
    // The track bar holds the level's magnitude; the sign is part of the text.
    LRoamTriggerLevel->setText(QStringLiteral("Roam Trigger Level: -%1 dBm").arg(RoamLevel->value()));
}

void TForm1::RoamTriggerPeriodChange()
{
    LRoamTriggerPeriod->setText(QStringLiteral("Roam Trigger Period: %1 Seconds").arg(RoamTriggerPeriod->value()));
}

void TForm1::Button5Click()
{
    // The labels follow through the track bars' change handlers.
    RoamLevel->setValue(75);
    RoamTriggerPeriod->setValue(60);
}

void TForm1::ObscurePasswordClick()
{
    SpecifyPassword->setEchoMode(ObscurePassword->isChecked() ? QLineEdit::Password : QLineEdit::Normal);
}

void TForm1::Image1DblClick()
{
    // The modifier state of the double-click itself, not of some later moment.
    if (!(QGuiApplication::keyboardModifiers() & Qt::ControlModifier))
        return;

    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // The outer size includes the window manager's frame, known only once
    // the window is shown; without one both sizes are the same.
    const QSize frame = frameGeometry().size() - geometry().size();
    resize(EngineeringOuterSize - frame);
    if (const QScreen *s = screen()) {
        const QRect area = s->geometry();
        move(area.x() + (area.width() - EngineeringOuterSize.width()) / 2,
             area.y() + (area.height() - EngineeringOuterSize.height()) / 2);
    }
    // The group boxes cover the right-hand column: drawn opaque, so nothing
    // of an open help or advanced panel shows through them.
    for (QGroupBox *box : {GroupBox1, Working}) {
        box->setAutoFillBackground(true);
        setLeft(box, EngineeringGroupLeft);
    }
}

void TForm1::Label11Click()
{
    // A failure to open is of no consequence to the program.
    QDesktopServices::openUrl(QUrl(QStringLiteral("http://") + Label11->text()));
}

void TForm1::Label13Click()
{
    QDesktopServices::openUrl(QUrl(QStringLiteral("mailto:") + Label13->text()));
}

void TForm1::SpecifySSIDChange()
{
    // Entries are checked by the form state check on every tick, not here.
}
