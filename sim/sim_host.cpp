/*
 * Runs a set of simulated units behind one sender function. Each unit lives in a heap Slot with
 * its own heartbeat and restart timers, and the timer lambdas capture that Slot's address. receive
 * hands each command datagram to every unit in turn and sends their replies out through m_sender.
 * start and stop switch the heartbeats on and off. A unit that goes into restart gets its
 * single-shot restart timer, and when that fires the unit announces itself again.
 */
#include "sim_host.h"

#include "sim_protocol.h"
#include "time_base.h"
#include "unit_message.h"

#include <QTimer>

struct SimHost::Slot {
    explicit Slot(const SimUnit &u) : unit(u) {}
    SimUnit unit;
    QTimer heartbeat;
    QTimer restart;
};

SimHost::SimHost(Sender sender, QObject *parent) : QObject(parent), m_sender(std::move(sender)) {}

SimHost::~SimHost() = default;

SimUnit &SimHost::addUnit(const SimUnit &unit)
{
    auto slot = std::make_unique<Slot>(unit);
    Slot *s = slot.get();
    s->unit.setNoteSink([this](const QByteArray &line) {
        if (m_noteLog)
            m_noteLog(line);
    });
    // s points at the object owned by the unique_ptr, which stays where it is when m_slots
    // reallocates.
    connect(&s->heartbeat, &QTimer::timeout, this, [this, s] { sendHeartbeat(*s); });
    s->restart.setSingleShot(true);
    connect(&s->restart, &QTimer::timeout, this, [this, s] {
        s->unit.finishRestart();
        if (m_noteLog)
            m_noteLog(s->unit.id() + ": up again, " + SimUnit::linkStateWord(s->unit.linkState()));
        // A unit announces itself as soon as it is back.
        if (m_running && m_heartbeatMs > 0)
            sendHeartbeat(*s);
    });
    m_slots.push_back(std::move(slot));
    // A unit added after start gets its heartbeat armed and one beat sent at once.
    if (m_running)
        armHeartbeat(*s, true);
    return s->unit;
}

SimUnit &SimHost::unit(int index)
{
    return m_slots.at(size_t(index))->unit;
}

SimUnit *SimHost::findUnit(const QByteArray &id)
{
    // Only the argument is upper-cased, so a stored id with lower-case letters never matches.
    for (auto &s : m_slots)
        if (s->unit.id() == id.toUpper())
            return &s->unit;
    return nullptr;
}

void SimHost::setHeartbeatInterval(int ms)
{
    m_heartbeatMs = ms;
    // Re-arms without an immediate beat; an interval of 0 or less stops every heartbeat.
    if (m_running)
        for (auto &s : m_slots)
            armHeartbeat(*s, false);
}

void SimHost::setNoteLog(LineSink sink)
{
    m_noteLog = std::move(sink);
}

void SimHost::start()
{
    if (m_running)
        return;
    m_running = true;
    for (auto &s : m_slots)
        armHeartbeat(*s, true);
}

void SimHost::stop()
{
    m_running = false;
    for (auto &s : m_slots)
        s->heartbeat.stop();
}

void SimHost::receive(const QByteArray &datagram)
{
    // Datagrams that look like unit replies are ignored, so the host never answers its own
    // broadcasts when they come back.
    if (SimProtocol::isUnitReply(datagram))
        return;
    m_received.append(datagram);
    if (m_commandLog)
        m_commandLog(UnitMessage::printableText(datagram).toLatin1());
    for (auto &s : m_slots) {
        const QList<QByteArray> replies = s->unit.handleCommand(datagram);
        for (const QByteArray &r : replies)
            send(r);
        // The isActive check keeps a later command from pushing a running restart further out.
        if (s->unit.isRestarting() && !s->restart.isActive())
            s->restart.start(TimeBase::scaled(m_restartMs));
    }
}

void SimHost::armHeartbeat(Slot &slot, bool beatNow)
{
    // With a period of 0 or less the timer is stopped and no beat is sent, even when beatNow is
    // set.
    if (m_heartbeatMs <= 0) {
        slot.heartbeat.stop();
        return;
    }
    slot.heartbeat.start(TimeBase::scaled(m_heartbeatMs));
    if (beatNow)
        sendHeartbeat(slot);
}

void SimHost::sendHeartbeat(Slot &slot)
{
    const QByteArray beat = slot.unit.heartbeat();
    // An empty text from the unit means no beat this time.
    if (!beat.isEmpty())
        send(beat);
}

void SimHost::send(const QByteArray &datagram)
{
    // With no sender set, the datagram is dropped.
    if (m_sender)
        m_sender(datagram);
}
