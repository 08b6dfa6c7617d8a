#pragma once
// The two ends of the wire a test needs besides the window: a sender of
// datagrams to port 50000, and a capture of what reaches a socket (one opened
// in a peer namespace hears the window's broadcasts).
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSocketNotifier>
#include <functional>

// A UDP socket (broadcast allowed) that sends datagrams to port 50000.
class UdpSender {
public:
    UdpSender();                  // a socket of the current namespace
    explicit UdpSender(int fd);   // an open socket, e.g. one of a peer namespace
    ~UdpSender();
    UdpSender(const UdpSender &) = delete;
    UdpSender &operator=(const UdpSender &) = delete;
    bool ok() const { return m_fd >= 0; }
    // True when the whole datagram left.
    bool send(const QByteArray &datagram, const char *address = "127.0.0.1", quint16 port = 50000) const;

private:
    int m_fd;
};

// Every datagram the socket receives, in order, read as soon as it arrives
// (also inside the window's nested waits). Takes over the socket.
class WireCapture : public QObject {
public:
    explicit WireCapture(int fd, QObject *parent = nullptr);
    ~WireCapture() override;

    QList<QByteArray> datagrams;
    // Runs after each datagram is added.
    std::function<void(const QByteArray &datagram)> onDatagram;

    void drain();
    void clear() { datagrams.clear(); }
    // Only the datagrams whose text contains the marker.
    QList<QByteArray> containing(const QByteArray &marker) const;

private:
    int m_fd;
    QSocketNotifier m_notifier;
};
