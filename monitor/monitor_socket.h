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

class TMonitorSocket : public QObject {
    Q_OBJECT
public:
    explicit TMonitorSocket(QObject *owner = nullptr);
    ~TMonitorSocket() override;

    QString Addr() const { return m_addr; }
    // Stored trimmed; a different value while capturing raises
    // "Cannot change Addr if not closed".
    void setAddr(const QString &addr);
    QString AddrMask() const { return m_addrMask; }
    void setAddrMask(const QString &mask) { m_addrMask = mask; }
    bool IgnoreData() const { return m_ignoreData; }
    void setIgnoreData(bool on) { m_ignoreData = on; }
    bool IgnoreLAN() const { return m_ignoreLan; }
    void setIgnoreLAN(bool on) { m_ignoreLan = on; }

    std::int64_t TotRecvBytes() const { return m_totals.recvBytes(); }
    std::int64_t TotSendBytes() const { return m_totals.sendBytes(); }
    std::int32_t TotRecvPackets() const { return m_totals.recvPackets(); }
    std::int32_t TotSendPackets() const { return m_totals.sendPackets(); }

    // Every accepted, decoded datagram, on the owner's thread. Without a
    // handler datagrams are only filtered and counted.
    TPacketEvent OnPacketEvent;

    void addIgnoredAddress(const QString &text) { m_filter.addIgnoredAddress(text); }
    void clearIgnoredAddresses() { m_filter.clearIgnoredAddresses(); }
    const TFindList &ignoreList() const { return m_filter.ignoreList(); }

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
    QString m_addrMask;
    bool m_ignoreData = false;
    bool m_ignoreLan = false;
    TAddressFilter m_filter;
    TTrafficTotals m_totals;
    std::uint32_t m_ownAddress = 0;
    int m_fd = -1;
    bool m_loopback = false;
    int m_lastError = 0;
    QSocketNotifier *m_notifier = nullptr;
};

// The socket error text: description + " (#" + code + " in " + operation + ")".
QString socketErrorText(int wsaCode, const QString &operation);
