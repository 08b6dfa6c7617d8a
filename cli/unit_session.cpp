#include "unit_session.h"

#include "cli_command.h"
#include "demo_transport.h"
#include "time_base.h"
#include "udp_unit_transport.h"
#include "unit_message.h"
#include "veltra_error.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace {

// The window waits five ticks of its 250 ms timer after every command.
constexpr int PauseTicks = 5;
constexpr int TickMs = 250;

} // namespace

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
    m_transport->setDatagramHandler([this](const QByteArray &datagram) { onDatagram(datagram); });
}

UnitSession::~UnitSession() = default;

void UnitSession::onDatagram(const QByteArray &datagram)
{
    if (datagram.size() > UnitMessage::MaxHandledDatagram)
        return; // the window ignores these too
    m_heard.append({datagram, QDateTime::currentDateTime()});
}

void UnitSession::send(const QByteArray &unitId, const QByteArray &commandText)
{
    const QByteArray datagram = UnitMessage::buildCommand(unitId, commandText);
    if (datagram.size() > UnitMessage::SendBufferSize)
        throw VeltraError(QStringLiteral("Command too long to send: %1 bytes, at most %2 fit in one datagram.")
                              .arg(datagram.size())
                              .arg(UnitMessage::SendBufferSize));
    m_transport->broadcast(datagram);
    // The send falls somewhere within a tick; the pause ends on the fifth tick boundary.
    const int tick = TimeBase::scaled(TickMs);
    listen(tick * PauseTicks - tick / 2);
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
