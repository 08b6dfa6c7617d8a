#pragma once
// The path between the program and the units. The real one is UDP on port
// 50000 (UdpUnitTransport); demo mode uses simulated units in the process.
#include <QByteArray>
#include <functional>

class UnitTransport {
public:
    using DatagramHandler = std::function<void(const QByteArray &datagram)>;

    virtual ~UnitTransport() = default;

    // Sends one datagram to every unit (the limited broadcast address, port
    // 50000, on the real link). Raises VeltraError with the send error text.
    virtual void broadcast(const QByteArray &datagram) = 0;

    // The handler runs on the GUI thread, one datagram at a time, in arrival
    // order, and only while the GUI thread dispatches events.
    void setDatagramHandler(DatagramHandler handler) { m_handler = std::move(handler); }

protected:
    void deliver(const QByteArray &datagram)
    {
        if (m_handler)
            m_handler(datagram);
    }

private:
    DatagramHandler m_handler;
};
