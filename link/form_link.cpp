// The window's side of the unit link: sending with its pause, and the
// handling of every received datagram.
#include "buffered_log.h"
#include "form1.h"
#include "unit_message.h"
#include "unit_transport.h"
#include "veltra_error.h"

#include <QCoreApplication>
#include <QPlainTextEdit>

void TForm1::SendCommand(const QByteArray &commandText)
{
    const QByteArray datagram = UnitMessage::buildCommand(SelectedUnitId, commandText);
    if (datagram.size() > UnitMessage::SendBufferSize)
        throw VeltraError(QStringLiteral("Command too long to send: %1 bytes, at most %2 fit in one datagram.")
                              .arg(datagram.size())
                              .arg(UnitMessage::SendBufferSize));
    m_transport->broadcast(datagram);
    WaitTicks(5);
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

void TForm1::IdUDPServer1UDPRead(const QByteArray &datagram)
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
    case Heartbeat: HandleHeartbeat(datagram); break;
    case Status: HandleStatus(datagram); break;
    case SiteSurvey: HandleSiteSurvey(datagram); break;
    case Version: HandleVersion(datagram); break;
    case Settings: ProcessGetProfile(datagram); break;
    case Info: HandleInfo(datagram); break;
    }
}
