#pragma once
// The command line's side of the unit link: opens the transport (the real
// UDP endpoints, or simulated units with --demo), keeps every datagram it
// hears, and sends commands with the same pause as the window.
#include "unit_directory.h"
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
    DatagramOrigin origin;
    QDateTime at;
};

class UnitSession : public QObject {
    Q_OBJECT
public:
    // Raises VeltraError when the endpoints can't open (port 50000 held).
    explicit UnitSession(QObject *parent = nullptr);
    ~UnitSession() override;

    // The selected unit id in front, the carriage return behind, out of the
    // interface the unit was last heard on (every interface when unknown);
    // then the pause every command is followed by (five ticks of 250 ms:
    // 1.0 to 1.25 s), hearing replies meanwhile. Raises VeltraError when the
    // send fails.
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
    // Where every unit was last heard, from its heartbeats.
    const UnitDirectory &directory() const { return m_directory; }

private:
    void onDatagram(const QByteArray &datagram, const DatagramOrigin &origin);

    std::unique_ptr<UnitTransport> m_transport;
    UnitDirectory m_directory;
    QList<HeardDatagram> m_heard;
};
