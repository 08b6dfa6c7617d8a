// The window's side of the unit link: sending with its pause, and the
// handling of every received datagram.
#include "buffered_log.h"
#include "form1.h"
#include "unit_message.h"
#include "unit_transport.h"
#include "veltra_error.h"
#include "error_box.h"
#include "reply_parsing.h"
#include "send_error.h"
#include "heartbeat_capture.h"
#include "list_box.h"
#include "unit_list_hint.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPlainTextEdit>

void TForm1::SendCommand(const QByteArray &commandText)
{
    SendCommandTo(SelectedUnitId, commandText);
}

void TForm1::SendCommandTo(const QByteArray &unitId, const QByteArray &commandText)
{
    const QByteArray datagram = UnitMessage::buildSendableCommand(unitId, commandText);
    try {
        m_transport->broadcast(datagram, Units.interfaceFor(unitId));
    } catch (const SendError &e) {
        ShowSendFailure(e.shortText());
        throw;
    }
    ShowSendFailure({});
    WaitTicks(UnitMessage::PauseTicks);
}

qint64 TForm1::clockMs() const
{
    return qint64(GuiTickCounter) * UnitMessage::TickMs;
}

void TForm1::ExpectReply(UnitMessage::ReplyKind kind, const QByteArray &unitId, qint64 validMs, bool once)
{
    Asked.ask({kind, unitId, Units.interfaceFor(unitId), clockMs(), validMs, once});
}

quint32 TForm1::FirmwareNumberOf(const QByteArray &unitId) const
{
    const auto place = Units.find(unitId);
    return place ? place->firmwareNumber : 0;
}

QByteArray TForm1::FirmwareTextOf(const QByteArray &unitId) const
{
    const auto place = Units.find(unitId);
    return place ? place->firmwareText : QByteArray();
}

void TForm1::ShowSendFailure(const QString &text)
{
    if (text.isEmpty()) {
        if (SendFailureText.isEmpty())
            return;
        // Sending works again: the status line shows what it showed before,
        // unless a reply has set it meanwhile; a later failure gets its box.
        if (LStatus->text() == SendFailureText)
            LStatus->setText(StatusBeforeSendFailure);
        SendFailureText.clear();
        forgetLastErrorShown();
        return;
    }
    const QString previous = SendFailureText;
    SendFailureText = text;
    // The status line belongs to the selected unit: with none selected it
    // stays empty, and the failure is the clicked command's box alone.
    if (SelectedUnitId.isEmpty())
        return;
    if (previous.isEmpty() || LStatus->text() != previous)
        StatusBeforeSendFailure = LStatus->text();
    LStatus->setText(text);
}

void TForm1::PrepareLinkDiagnosis()
{
    if (!DemoMode) {
        Capture = new HeartbeatCapture(this);
        Capture->onHeartbeat = [this](const CapturedHeartbeat &h) {
            Diagnosis.seenOnWire(h.interfaceIndex, h.unitId, h.sourceAddress);
        };
        Diagnosis.setCaptureState(Capture->available(), Capture->problem(), Capture->lacksRight());
    } else {
        Diagnosis.setCaptureState(false, QStringLiteral("demo mode"));
    }
    UnitsHint = new UnitListHint(LBUnits, [this] { return Diagnosis.findings(LocalInterfaces::list()); });
}

void TForm1::WaitTicks(quint32 ticks)
{
    const quint32 target = GuiTickCounter + ticks;
    while (GuiTickCounter < target) {
        if (m_terminating)
            throw VeltraAbort();
        // Sleeps until the next event instead of spinning a core.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

void TForm1::IdUDPServer1UDPRead(const QByteArray &datagram, const DatagramOrigin &origin)
{
    using namespace UnitMessage;
    if (datagram.size() > MaxHandledDatagram)
        return;
    ReplyKind = None;
    TBufferedLog::append(unfiltered, unfilteredLogLine(datagram));
    const auto kind = classify(datagram);
    ReplyKind = kind;
    // A run's unit is heard again whatever is selected meanwhile.
    if (kind == Heartbeat || kind == Status)
        RunUnitHeard(datagram, kind == Status);
    if (kind == Status)
        SignalViewHeard(datagram);
    const bool matches = unitIdMatches(SelectedUnitId, datagram);
    if ((kind == Status || kind == SiteSurvey) && !matches)
        return;
    // Logged before parsing, so the line is there even when parsing stops early.
    if (goesToFilteredLog(kind, matches))
        TBufferedLog::append(filtered, rawLogLine(datagram));
    switch (kind) {
    case None: break;
    case Heartbeat:
        Units.heard(ReplyParsing::unitIdFromHeartbeat(datagram), origin);
        Diagnosis.heardByProgram(origin.interfaceIndex);
        HandleHeartbeat(datagram);
        break;
    case Status: HandleStatus(datagram); break;
    case SiteSurvey: HandleSiteSurvey(datagram); break;
    // Only answers to the program's own requests, from the unit asked.
    case Version:
        if (Asked.take(Version, datagram, origin, clockMs()))
            HandleVersion(datagram);
        break;
    case Settings: SettingsReplyArrived(datagram, origin); break;
    case Info:
        if (Asked.take(Info, datagram, origin, clockMs()))
            HandleInfo(datagram);
        break;
    }
}
