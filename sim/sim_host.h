#pragma once
// Runs simulated units on a link: hands every datagram heard to each unit,
// sends their replies, their heartbeats and ends their restarts on timers.
// The link is a function that sends one datagram to the program; what
// carries it (in-process queue, UDP broadcast) is the caller's.
#include "sim_unit.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <functional>
#include <memory>
#include <vector>

class QTimer;

class SimHost : public QObject {
    Q_OBJECT
public:
    using Sender = std::function<void(const QByteArray &datagram)>;
    using LineSink = std::function<void(const QByteArray &line)>;

    static constexpr int DefaultHeartbeatMs = 2000;
    static constexpr int DefaultRestartMs = 5000;

    explicit SimHost(Sender sender, QObject *parent = nullptr);
    ~SimHost() override;

    // The unit is copied in; the reference stays valid while the host lives.
    SimUnit &addUnit(const SimUnit &unit);
    int unitCount() const { return int(m_slots.size()); }
    SimUnit &unit(int index);
    SimUnit *findUnit(const QByteArray &id);

    // Intervals in unscaled milliseconds; timers run them through TimeBase.
    // A heartbeat interval of 0 or less sends no heartbeats at all.
    void setHeartbeatInterval(int ms);
    int heartbeatInterval() const { return m_heartbeatMs; }
    void setRestartDuration(int ms) { m_restartMs = ms; }
    int restartDuration() const { return m_restartMs; }

    // Every datagram that is not a unit reply is logged to the command sink,
    // whichever unit it names; notes tell what units did with commands.
    void setCommandLog(LineSink sink) { m_commandLog = std::move(sink); }
    void setNoteLog(LineSink sink);

    // Starts heartbeats: one from every unit at once, then one per interval.
    void start();
    void stop();
    bool isRunning() const { return m_running; }

    // One datagram heard on the link.
    void receive(const QByteArray &datagram);

    // Every command heard, in order (the same datagrams as the command log).
    const QList<QByteArray> &receivedCommands() const { return m_received; }

private:
    struct Slot;
    void armHeartbeat(Slot &slot, bool beatNow);
    void sendHeartbeat(Slot &slot);
    void send(const QByteArray &datagram);

    Sender m_sender;
    LineSink m_commandLog;
    LineSink m_noteLog;
    std::vector<std::unique_ptr<Slot>> m_slots;
    QList<QByteArray> m_received;
    int m_heartbeatMs = DefaultHeartbeatMs;
    int m_restartMs = DefaultRestartMs;
    bool m_running = false;
};
