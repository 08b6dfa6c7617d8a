#pragma once
// The command line's side of the unit link: opens the transport (the real
// UDP endpoints, or simulated units with --demo), keeps every datagram it
// hears, and sends commands with the same pause as the window.
#include "unit_transport.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

struct HeardDatagram {
    QByteArray bytes;
    QDateTime at;
};

class UnitSession : public QObject {
    Q_OBJECT
public:
    // Raises VeltraError when the endpoints can't open (port 50000 held).
    explicit UnitSession(QObject *parent = nullptr);
    ~UnitSession() override;

    // The selected unit id in front, the carriage return behind; then the
    // pause every command is followed by (five ticks of 250 ms: 1.0 to 1.25 s),
    // hearing replies meanwhile. Raises VeltraError when the send fails.
    void send(const QByteArray &unitId, const QByteArray &commandText);

    // Hears for ms milliseconds.
    void listen(int ms);

    // Hears until a datagram from position `from` on satisfies the test, or
    // ms milliseconds have passed; the datagram, or nothing.
    std::optional<QByteArray> waitFor(const std::function<bool(const QByteArray &)> &test, int ms,
                                      qsizetype from = 0);

    // Every datagram heard so far, in order.
    const QList<HeardDatagram> &heard() const { return m_heard; }
    qsizetype mark() const { return m_heard.size(); }

    UnitTransport &transport() { return *m_transport; }

private:
    void onDatagram(const QByteArray &datagram);

    std::unique_ptr<UnitTransport> m_transport;
    QList<HeardDatagram> m_heard;
};
