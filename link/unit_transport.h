#pragma once
// The path between the program and the units. The real one is UDP on port
// 50000 (UdpUnitTransport); demo mode uses simulated units in the process.
#include <QByteArray>
#include <QtGlobal>
#include <functional>

// Where a datagram came in: the local interface and the sender. Zero or empty
// means unknown (demo mode names its in-process link "demo").
struct DatagramOrigin {
    int interfaceIndex = 0;
    QByteArray interfaceName;
    quint32 sourceAddress = 0; // host order
    quint16 sourcePort = 0;
};

class UnitTransport {
public:
    using DatagramHandler = std::function<void(const QByteArray &datagram, const DatagramOrigin &origin)>;

    virtual ~UnitTransport() = default;

    // Sends one datagram to every unit (the limited broadcast address, port
    // 50000, on the real link) out of the given interface; 0 sends it once
    // out of every interface that is up, can broadcast and isn't loopback.
    // Raises VeltraError (SendError for a socket error) with the send error
    // text, after every other interface has had the datagram.
    virtual void broadcast(const QByteArray &datagram, int interfaceIndex = 0) = 0;

    // The handler runs on the GUI thread, one datagram at a time, in arrival
    // order, and only while the GUI thread dispatches events.
    void setDatagramHandler(DatagramHandler handler) { m_handler = std::move(handler); }

protected:
    void deliver(const QByteArray &datagram, const DatagramOrigin &origin)
    {
        if (m_handler)
            m_handler(datagram, origin);
    }

private:
    DatagramHandler m_handler;
};
