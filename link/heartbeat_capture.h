#pragma once
// A small listener on a packet socket that sees the units' heartbeats on
// every interface before the system's filters (reverse-path filter, firewall)
// can drop them. Used only to tell the user why no unit shows. Needs
// cap_net_raw; without it, available() is false and problem() says why.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class QSocketNotifier;

struct CapturedHeartbeat {
    int interfaceIndex = 0;
    QByteArray unitId;
    quint32 sourceAddress = 0; // host order
};

// The heartbeat in one IPv4 packet (IP header first) sent to UDP port 50000;
// nothing for any other packet, a fragment or a short one.
std::optional<CapturedHeartbeat> heartbeatInPacket(const QByteArray &ipPacket);

class HeartbeatCapture : public QObject {
public:
    explicit HeartbeatCapture(QObject *parent = nullptr);
    ~HeartbeatCapture() override;
    bool available() const { return m_fd >= 0; }
    QString problem() const { return m_problem; }
    // It can't look for want of the cap_net_raw right.
    bool lacksRight() const { return m_lacksRight; }
    // Runs on the GUI thread for every heartbeat that comes in.
    std::function<void(const CapturedHeartbeat &)> onHeartbeat;

private:
    void readAll();
    int m_fd = -1;
    QString m_problem;
    bool m_lacksRight = false;
    QSocketNotifier *m_notifier = nullptr;
};
