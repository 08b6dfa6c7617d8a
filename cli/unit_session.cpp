#include "unit_session.h"

#include "cli_command.h"
#include "demo_transport.h"
#include "reply_parsing.h"
#include "time_base.h"
#include "udp_unit_transport.h"
#include "unit_message.h"
#include "veltra_error.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

UnitSession::UnitSession(QObject *parent) : QObject(parent)
{
    if (Cli::demoMode()) {
        auto demo = std::make_unique<DemoTransport>();
        // The simulated units' own log would mix with the command's output.
        demo->host().setCommandLog([](const QByteArray &) {});
        demo->host().setNoteLog([](const QByteArray &) {});
        m_transport = std::move(demo);
    } else
        m_transport = std::make_unique<UdpUnitTransport>();
    m_transport->setDatagramHandler(
        [this](const QByteArray &datagram, const DatagramOrigin &origin) { onDatagram(datagram, origin); });
}

UnitSession::~UnitSession() = default;

void UnitSession::onDatagram(const QByteArray &datagram, const DatagramOrigin &origin)
{
    if (datagram.size() > UnitMessage::MaxHandledDatagram)
        return; // the window ignores these too
    m_heard.append({datagram, origin, QDateTime::currentDateTime()});
    if (UnitMessage::classify(datagram) == UnitMessage::Heartbeat)
        m_directory.heard(ReplyParsing::unitIdFromHeartbeat(datagram), origin);
}

void UnitSession::send(const QByteArray &unitId, const QByteArray &commandText)
{
    const QByteArray datagram = UnitMessage::buildSendableCommand(unitId, commandText);
    m_transport->broadcast(datagram, m_directory.interfaceFor(unitId));
    // The send falls somewhere within a tick; the pause ends on the fifth tick boundary.
    const int tick = TimeBase::scaled(UnitMessage::TickMs);
    listen(tick * int(UnitMessage::PauseTicks) - tick / 2);
}

void UnitSession::listen(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

std::optional<QByteArray> UnitSession::waitFor(const std::function<bool(const QByteArray &)> &test, int ms,
                                               qsizetype from)
{
    QElapsedTimer clock;
    clock.start();
    qsizetype next = from;
    for (;;) {
        for (; next < m_heard.size(); ++next)
            if (test(m_heard[next].bytes))
                return m_heard[next].bytes;
        const qint64 left = ms - clock.elapsed();
        if (left <= 0)
            return std::nullopt;
        QEventLoop loop;
        QTimer::singleShot(int(qMin<qint64>(left, 50)), &loop, &QEventLoop::quit);
        loop.exec();
    }
}
