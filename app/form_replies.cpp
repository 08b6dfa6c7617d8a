// The window's handling of unit replies: discovery and selection, status
// polling, site survey, firmware version and diagnostic info.
#include "form1.h"
#include "handler_timer.h"
#include "list_box.h"
#include "reply_parsing.h"
#include "str_functions.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace ReplyParsing;

namespace {
QString latin1(const QByteArray &bytes) { return QString::fromLatin1(bytes); }

// Captions built from what a unit sent are shown as the bytes came, never
// read as markup: a unit must not be able to style or fill the window.
} // namespace

// ---- discovery and selection

void TForm1::HandleHeartbeat(const QByteArray &raw)
{
    const QString entry = latin1(unitEntry(unitIdFromHeartbeat(raw)));
    if (LBUnits->findItems(entry, Qt::MatchExactly | Qt::MatchCaseSensitive).isEmpty())
        LBUnits->addItem(entry);
}

void TForm1::LBUnitsClick()
{
    TStatusRefresh->setInterval(500);
    ResetSelection();
    const QListWidgetItem *item = LBUnits->currentItem();
    const QString line = item && item->isSelected() ? item->text() : QString();
    LSelected->setText(QStringLiteral("Step 1: Select Unit: ") + line);
    SelectedUnitId = unitIdFromEntry(line.toLatin1());
    bGetDebug->setEnabled(true);
    BSiteSurveyClick();
}

void TForm1::ResetSelection()
{
    LBSites->clear();
    BStatus->setEnabled(false);
    BProgramUnit->setEnabled(false);
    SelectedUnitId.clear();
    LAPMAC->clear();
    LSelected->setText(QStringLiteral("Step 1: Select Unit: -"));
    LStatus->clear();
    LFirmwareVersion->clear();
    for (QLabel *signal : {Signal0, Signal1, Signal2, Signal3, Signal4})
        signal->hide();
    BLoadSettings->setEnabled(false);
}

// ---- status polling

namespace {
// Requests sent by the status timer whose pause is still running. Every
// request waits 1.0 to 1.25 s and a tick comes every 500 ms, so while a unit
// stays silent each tick would nest one more wait inside the last, without
// end, until the stack runs out. A unit that answers never has more than
// three under way (one pause spans three ticks); a tick that finds three
// sends nothing and the next one tries again.
constexpr int MaxPollsUnderWay = 3;

struct PollUnderWay {
    explicit PollUnderWay(int &count) : m_count(count) { ++m_count; }
    ~PollUnderWay() { --m_count; }
    PollUnderWay(const PollUnderWay &) = delete;
    PollUnderWay &operator=(const PollUnderWay &) = delete;
    int &m_count;
};
} // namespace

void TForm1::TStatusRefreshTimer()
{
    if (!LStatus->text().isEmpty())
        TStatusRefresh->setInterval(3000);
    if (SelectedUnitId.isEmpty() || StatusPollsUnderWay >= MaxPollsUnderWay)
        return;
    const PollUnderWay poll(StatusPollsUnderWay);
    if (LFirmwareVersion->text().isEmpty()) {
        BFWVersionClick();
        return;
    }
    if (SignalViewPolls(SelectedUnitId))
        return; // the open signal view asks it every second; its replies reach the status line too
    BStatusClick();
}

void TForm1::AskSelectedUnit(const QByteArray &commandText)
{
    if (SelectedUnitId.isEmpty())
        return; // only the info request and the radio mode go out without a unit id
    filtered->clear();
    SendCommand(commandText);
}

void TForm1::BStatusClick()
{
    AskSelectedUnit(",#STATUS");
}

void TForm1::HandleStatus(const QByteArray &raw)
{
    const QByteArray payload = statusPayload(raw);
    const QByteArray upper = payload.toUpper();
    const QByteArray linkState = GetField(payload, ",", 1);
    const QByteArray level = GetField(payload, ",", 2);
    const QByteArray apField = GetField(payload, ",", 3);

    if (!apField.isEmpty()) {
        const QByteArray mac = accessPointMac(apField);
        LAPMAC->setText(mac.contains("00:00:00:00:00:00") ? QStringLiteral("AP MAC: N/A")
                                                             : QStringLiteral("AP MAC: ") + latin1(mac));
    }
    LStatus->setText(latin1(linkState + " @ " + level + "dBm"));
    if (upper.contains("NOT")) {
        ++OutOfRangeCount; // wraps at 16 bits
        LStatus->setText(OutOfRangeCount > 2 ? QStringLiteral("Out of Range / (Not Setup Yet)")
                                                : QStringLiteral("Please Wait..."));
        ShowSignal(0);
    }
    LStatus->setText(QStringLiteral("Status: ") + LStatus->text());

    if (upper.contains("AUTHENTICATED") && payload.contains(',')) {
        OutOfRangeCount = 0;
        const auto dBm = wholeNumber(level);
        if (!dBm)
            return; // an unreadable level stops here; what was shown stays
        if (const auto picture = signalPictureForLevel(*dBm))
            ShowSignal(*picture);
        return;
    }
    if (upper.contains("ASSOCIATED") && !upper.contains("NOT")) {
        OutOfRangeCount = 0;
        if (!wholeNumber(level))
            return;
        LStatus->setText(QStringLiteral("Status: associated, invalid password"));
    }
}

void TForm1::ShowSignal(int level)
{
    QLabel *const pictures[] = {Signal0, Signal1, Signal2, Signal3, Signal4};
    if (level < 0 || level > 4)
        return;
    for (QLabel *picture : pictures)
        picture->hide();
    pictures[level]->show();
}

// ---- site survey

void TForm1::BSiteSurveyClick()
{
    AskSelectedUnit(",#SITESURVEY");
}

void TForm1::HandleSiteSurvey(const QByteArray &raw)
{
    if (const auto entry = siteEntry(raw))
        LBSites->addItem(latin1(*entry));
}

void TForm1::LBSitesClick()
{
    const QListWidgetItem *item = LBSites->currentItem();
    if (!item)
        return;
    SpecifySSID->setText(latin1(ssidFromSiteEntry(item->text().toLatin1())));
}

// ---- firmware version and diagnostic info

void TForm1::BFWVersionClick()
{
    if (SelectedUnitId.isEmpty())
        return; // only the info request and the radio mode go out without a unit id
    // Repeated answers within the time are all taken: the latest counts.
    ExpectReply(UnitMessage::Version, SelectedUnitId, AskedReplies::VersionValidMs, false);
    SendCommand(",#VERSION");
}

void TForm1::bGetDebugClick()
{
    // The clipboard takes the first answer only, from the selected unit (or,
    // with none selected, from whichever unit answers the request without id).
    ExpectReply(UnitMessage::Info, SelectedUnitId, AskedReplies::InfoValidMs, true);
    try {
        SendCommand(",#GETINFO");
    } catch (...) {
        Asked.withdraw(UnitMessage::Info);
        throw;
    }
}

void TForm1::HandleVersion(const QByteArray &raw)
{
    // Firmware is the replying unit's own; the window shows the selected one's.
    const QByteArray unitId = unitIdFromHeartbeat(raw);
    const QByteArray text = versionText(raw);
    const auto number = versionNumber(text);
    const bool selected = unitId == SelectedUnitId;
    // Kept for the record even when unreadable (then its number is unknown).
    Units.setFirmware(unitId, text, number.value_or(0));
    if (selected)
        FirmwareVersionText = text;
    if (!number || !selected)
        return; // unreadable: the label stays empty and the version is asked again
    FirmwareVersionNumber = *number;
    LFirmwareVersion->setText(QStringLiteral("FW: ") + latin1(FirmwareVersionText));
    if (FirmwareVersionNumber >= SettingsReadableFrom)
        BLoadSettings->setEnabled(true);
}

void TForm1::HandleInfo(const QByteArray &raw)
{
    const QString text = latin1(raw);
    Memo2->setPlainText(text);
    QApplication::clipboard()->setText(text);
}
