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
    const QByteArray datagram = UnitMessage::buildSendableCommand(SelectedUnitId, commandText);
    try {
        m_transport->broadcast(datagram, Units.interfaceFor(SelectedUnitId));
    } catch (const SendError &e) {
        ShowSendFailure(e.shortText());
        throw;
    }
    ShowSendFailure({});
    WaitTicks(UnitMessage::PauseTicks);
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
        Diagnosis.setCaptureState(Capture->available(), Capture->problem());
    } else {
        Diagnosis.setCaptureState(false, QStringLiteral("demo mode"));
    }
    UnitsHint = new UnitListHint(LBUnits, [this] { return Diagnosis.advice(LocalInterfaces::list()); });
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
    TBufferedLog::append(unfiltered, printableText(datagram));
    const auto kind = classify(datagram);
    ReplyKind = kind;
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
    case Version: HandleVersion(datagram); break;
    case Settings: ProcessGetProfile(datagram); break;
    case Info: HandleInfo(datagram); break;
    }
}
