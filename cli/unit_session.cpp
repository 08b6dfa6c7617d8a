#include "unit_session.h"

#include "interrupt.h"
#include "reply_parsing.h"
#include "time_base.h"
#include "unit_message.h"
#include "veltra_error.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace {

// How often a wait looks up from the event loop for a stop or its datagram.
constexpr int WaitSliceMs = 50;

// Runs the event loop in short slices until done() or ms have passed; a
// stop asked by a signal ends it too.
void hearUntil(int ms, const std::function<bool()> &done)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (done() || Interrupt::stopNow())
            return;
        const qint64 left = ms - clock.elapsed();
        if (left <= 0)
            return;
        QEventLoop loop;
        QTimer::singleShot(int(qMin<qint64>(left, WaitSliceMs)), &loop, &QEventLoop::quit);
        loop.exec();
    }
}

} // namespace

UnitSession::UnitSession(PortUse use, QObject *parent) : QObject(parent), m_transport(OpenUnitTransport(use))
{
    m_transport->setDatagramHandler(
        [this](const QByteArray &datagram, const DatagramOrigin &origin) { onDatagram(datagram, origin); });
}

UnitSession::~UnitSession()
{
    m_transport.reset(); // no datagram arrives while the handlers go
}

UnitSession::Listening::Listening(Listening &&other) noexcept
    : m_session(std::exchange(other.m_session, nullptr)), m_id(other.m_id)
{
}

UnitSession::Listening &UnitSession::Listening::operator=(Listening &&other) noexcept
{
    if (this != &other) {
        if (m_session)
            m_session->m_handlers.erase(m_id);
        m_session = std::exchange(other.m_session, nullptr);
        m_id = other.m_id;
    }
    return *this;
}

UnitSession::Listening::~Listening()
{
    if (m_session)
        m_session->m_handlers.erase(m_id);
}

UnitSession::Listening UnitSession::hearEach(Handler handler)
{
    const int id = m_nextHandler++;
    m_handlers.emplace(id, std::move(handler));
    return Listening(this, id);
}

UnitSession::Catch::Catch(UnitSession &session, Test test, qsizetype limit)
    : m_listening(session.hearEach([this, test = std::move(test), limit](const HeardDatagram &d) {
          if (m_caught.size() < limit && test(d.bytes))
              m_caught.append(d.bytes);
      }))
{
}

void UnitSession::onDatagram(const QByteArray &datagram, const DatagramOrigin &origin)
{
    if (datagram.size() > UnitMessage::MaxHandledDatagram)
        return; // the window ignores these too
    if (UnitMessage::classify(datagram) == UnitMessage::Heartbeat)
        m_directory.heard(ReplyParsing::unitIdFromHeartbeat(datagram), origin);
    if (m_handlers.empty())
        return;
    const HeardDatagram heard{datagram, origin};
    // A handler may end another's listening (or its own): each id is looked
    // up afresh.
    for (int next = m_handlers.begin()->first;;) {
        const auto it = m_handlers.lower_bound(next);
        if (it == m_handlers.end())
            break;
        next = it->first + 1;
        const Handler handler = it->second;
        handler(heard);
    }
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
    hearUntil(ms, [] { return false; });
}

std::optional<QByteArray> UnitSession::waitFor(const Catch &c, int ms)
{
    hearUntil(ms, [&] { return !c.caught().isEmpty(); });
    if (c.caught().isEmpty())
        return std::nullopt;
    return c.caught().first();
}

std::optional<QByteArray> UnitSession::request(const QByteArray &unitId, const QByteArray &commandText,
                                               const Test &test, int ms)
{
    const Catch reply(*this, test);
    send(unitId, commandText);
    return waitFor(reply, ms);
}
