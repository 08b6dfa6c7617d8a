#pragma once
// The real link: a receiver bound to 0.0.0.0:50000 served by one thread that
// hands the datagrams waiting at the socket synchronously to the GUI thread
// (handled there one at a time, in order), and a sender that broadcasts to
// 255.255.255.255:50000 out of one interface or of each.
#include "unit_transport.h"
#include <QObject>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>
#include <sys/types.h>

class UdpUnitTransport : public QObject, public UnitTransport {
    Q_OBJECT
public:
    // Raises VeltraError "Could not bind socket. Address and port are already
    // in use." or "Cannot allocate socket." when the endpoints can't open.
    explicit UdpUnitTransport(QObject *parent = nullptr, quint16 port = 50000,
                              const char *broadcastAddress = "255.255.255.255");
    ~UdpUnitTransport() override;

    void broadcast(const QByteArray &datagram, int interfaceIndex = 0) override;

    static constexpr int ReadBufferSize = 8192;

private:
    struct Received {
        QByteArray datagram;
        DatagramOrigin origin;
    };
    // At most this many datagrams go to the GUI thread in one hand-over.
    static constexpr size_t MaxBatch = 256;

    void receiveLoop();
    bool receiveOne(QByteArray &buffer, Received &out);
    void handOver(std::vector<Received> batch);
    ssize_t sendOut(const QByteArray &datagram, int interfaceIndex);

    int m_receiver = -1;
    int m_sender = -1;
    int m_wake = -1; // eventfd that ends the receiving thread's wait at once
    quint16 m_port;
    quint32 m_broadcastAddress; // network order
    std::thread m_thread;
    std::atomic<bool> m_stopping{false};
    std::mutex m_mutex;
    std::condition_variable m_handled;
    bool m_done = false;
};
