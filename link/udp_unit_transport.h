#pragma once
// The real link: a receiver bound to 0.0.0.0:50000 served by one thread that
// reads whatever waits at the socket into a queue and goes on reading while
// the GUI thread handles the queue one datagram at a time, in arrival order;
// and a sender that broadcasts to 255.255.255.255:50000 out of one
// interface or of each. While another program holds the port, the receiver
// can be a packet socket instead, which sees the same datagrams beside it
// (with cap_net_raw).
#include <deque>
#include "unit_transport.h"
#include "veltra_error.h"
#include <QObject>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>
#include <sys/types.h>

// The bind failed because another socket holds the port.
class PortInUseError : public VeltraError {
public:
    using VeltraError::VeltraError;
};

class UdpUnitTransport : public QObject, public UnitTransport {
    Q_OBJECT
public:
    enum class Receive {
        BoundPort,    // bind the port: the program's own way
        PacketSocket, // beside the port's holder: every datagram to port 50000 from a packet socket
    };
    // Raises VeltraError "Could not bind socket. Address and port are already
    // in use." (a PortInUseError when another socket holds it) or "Cannot
    // allocate socket." when the endpoints can't open; with a packet socket,
    // the socket's error text ("Permission denied (#10013 in socket)"
    // without cap_net_raw).
    explicit UdpUnitTransport(QObject *parent = nullptr, quint16 port = 50000,
                              const char *broadcastAddress = "255.255.255.255", Receive receive = Receive::BoundPort);
    ~UdpUnitTransport() override;

    void broadcast(const QByteArray &datagram, int interfaceIndex = 0) override;

    static constexpr int ReadBufferSize = 8192;

private:
    struct Received {
        QByteArray datagram;
        DatagramOrigin origin;
    };
    // At most this many datagrams are read from the socket at a time, those
    // that come within GatherMs of the first.
    static constexpr size_t MaxBatch = 256;
    static constexpr int GatherMs = 5;
    // The queue holds at most this many datagrams and bytes: beyond that the
    // receiving thread waits, and the socket's own buffer fills.
    static constexpr size_t MaxWaiting = 8192;
    static constexpr size_t MaxWaitingBytes = 4u << 20;
    // The GUI thread handles at most this many in one go, then lets the
    // window's other events in before it goes on.
    static constexpr int MaxHandledInOneGo = 256;

    void openSender();
    void receiveLoop();
    bool receiveOne(QByteArray &buffer, Received &out);
    bool receiveOnePacket(QByteArray &buffer, Received &out);
    void queue(std::vector<Received> &batch);
    void handleWaiting(); // GUI thread
    ssize_t sendOut(const QByteArray &datagram, int interfaceIndex);

    int m_receiver = -1;
    bool m_packets = false; // m_receiver is a packet socket
    int m_sender = -1;
    int m_wake = -1; // eventfd that ends the receiving thread's wait at once
    quint16 m_port;
    quint32 m_broadcastAddress; // network order
    std::thread m_thread;
    std::atomic<bool> m_stopping{false};
    std::mutex m_mutex;
    std::condition_variable m_room;
    std::deque<Received> m_waiting; // guarded by m_mutex
    size_t m_waitingBytes = 0;      // guarded by m_mutex
    bool m_handlingPosted = false;  // guarded by m_mutex: a handleWaiting call is on its way
    bool m_handling = false;        // GUI thread: handleWaiting is on the stack
};
