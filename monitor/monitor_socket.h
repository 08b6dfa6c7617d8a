#pragma once
// Capture of the IPv4 traffic of one local address without a capture driver:
// a packet socket (IPv4 datagrams, no link header) bound to the interface
// that owns Addr sees every datagram sent or received there. Runs on the
// owner's thread; readiness comes through the event loop.
#include "capture_common.h"
#include "packet_decode.h"
#include <QObject>
#include <QString>

class QSocketNotifier;

class TMonitorSocket : public TMonitorBase {
    Q_OBJECT
public:
    explicit TMonitorSocket(QObject *owner = nullptr);
    ~TMonitorSocket() override;

    QString Addr() const { return m_addr; }
    // Stored trimmed; a different value while capturing raises
    // "Cannot change Addr if not closed".
    void setAddr(const QString &addr);
    // Raises VeltraError with the socket error text, e.g.
    // "Permission denied (#10013 in socket)"; the socket stays closed then.
    void startCapture();
    void stopCapture();
    bool isCapturing() const { return m_fd >= 0; }
    int lastError() const { return m_lastError; } // WinSock-style code of the last failure

    // One received datagram (the IPv4 header first): filter, count, decode
    // and deliver. The socket's reader calls it; tests may feed it directly.
    void handleDatagram(TBytes datagram);

private:
    void readPending();
    [[noreturn]] void raiseSocketError(int wsaCode, const char *operation);

    QString m_addr;
    std::uint32_t m_ownAddress = 0;
    int m_fd = -1;
    bool m_loopback = false;
    int m_lastError = 0;
    QSocketNotifier *m_notifier = nullptr;
};

// The socket error text: description + " (#" + code + " in " + operation + ")".
QString socketErrorText(int wsaCode, const QString &operation);
