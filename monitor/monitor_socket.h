#pragma once
// Capture of the IPv4 traffic of one local address without a capture driver:
// a packet socket (IPv4 datagrams, no link header) bound to the interface
// that owns Addr sees every datagram sent or received there. The kernel
// fills a memory-mapped ring; a capture thread of its own reads it block by
// block, filters, counts and decodes there, and hands the wanted records to
// the owner's thread in batches. Where no ring can be had, the socket is
// read on the owner's thread as its readiness comes through the event loop.
#include "capture_common.h"
#include "packet_decode.h"
#include <QObject>
#include <QString>
#include <atomic>
#include <memory>
#include <thread>
#include <time.h>

class QSocketNotifier;

class TMonitorSocket : public TMonitorBase {
    Q_OBJECT
public:
    // The kernel ring the capture reads (it counts in the process's memory).
    static constexpr std::size_t RingBytes = std::size_t(16) << 20;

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
    bool usesRing() const { return m_ring != nullptr; }
    int lastError() const { return m_lastError; } // WinSock-style code of the last failure

    // One received datagram (the IPv4 header first): filter, count, decode
    // and deliver. The socket's reader calls it; tests may feed it directly.
    void handleDatagram(TBytes datagram);

private:
    // Decodes, filters and counts one datagram of wireLength bytes (of
    // which the captured ones are given); false when it is dropped or
    // nobody wants its record.
    bool acceptDatagram(TBytes datagram, std::size_t wireLength, const timespec &when, TPacketInfo &p);
    bool setUpRing(int fd);
    void ringLoop();
    void readKernelDrops();
    void readPending();
    [[noreturn]] void raiseSocketError(int wsaCode, const char *operation);

    QString m_addr;
    std::uint32_t m_ownAddress = 0;
    int m_fd = -1;
    bool m_loopback = false;
    int m_lastError = 0;
    int m_mtu = 1500;
    QSocketNotifier *m_notifier = nullptr;
    // The ring: blocks the kernel fills and the capture thread hands back.
    std::uint8_t *m_ring = nullptr;
    std::size_t m_ringSize = 0, m_blockSize = 0, m_blockCount = 0;
    int m_wakeFd = -1; // written to stop the capture thread
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
};

// The socket error text: description + " (#" + code + " in " + operation + ")".
QString socketErrorText(int wsaCode, const QString &operation);
