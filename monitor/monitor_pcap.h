#pragma once
// Capture through the packet library: whole Ethernet frames from one adapter,
// optionally promiscuous, read on a capture thread, filtered, counted and
// decoded there, and handed to the owner's thread for OnPacketEvent.
#include "capture_common.h"
#include "packet_blocks.h"
#include "packet_lib.h"
#include <QObject>
#include <QStringList>
#include <QThread>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

class TMonitorPcap;

// One open adapter with its packet object and receive buffer.
struct TCaptureHandle {
    TPacketAdapter *adapter = nullptr;
    TPacketObject *packet = nullptr;
    int snapLength = 0;
    std::vector<std::uint8_t> buffer;
    std::size_t readPosition = 0;
    std::size_t bytesLeft = 0;
    QString error;
};

class TPcapThread : public QThread {
    Q_OBJECT
public:
    explicit TPcapThread(TMonitorPcap *monitor) : m_monitor(monitor) {}

protected:
    void run() override;

private:
    TMonitorPcap *m_monitor;
};

class TMonitorPcap : public TMonitorBase {
    Q_OBJECT
public:
    static constexpr int kReceiveBufferSize = 256000;
    static constexpr int kDriverBufferSize = 1000000;
    static constexpr int kReadTimeoutMs = 100;

    // lib: the packet library to use; the program-wide one by default,
    // nullptr behaves as with no packet driver installed.
    explicit TMonitorPcap(QObject *owner = nullptr, const PacketApi *lib = packetLibrary());
    ~TMonitorPcap() override;

    QStringList AdapterNameList() const { return m_names; }
    QStringList AdapterDescList() const { return m_descriptions; }
    QString DriverVersion() const { return m_driverVersion; }
    QString PacketVersion() const { return m_packetVersion; }
    QString MonAdapter() const { return m_monAdapter; }
    void setMonAdapter(const QString &name) { m_monAdapter = name; }
    bool Connected() const { return m_connected; }
    QString LastError() const { return m_lastError; }
    QString Addr() const { return m_addr; }
    void setAddr(const QString &addr) { m_addr = addr; }
    bool IgnoreNonIP() const { return m_ignoreNonIp; }
    void setIgnoreNonIP(bool on) { m_ignoreNonIp = on; }
    bool Promiscuous() const { return m_promiscuous; }
    void setPromiscuous(bool on) { m_promiscuous = on; }


    // OnPacketEvent (every accepted frame, on the owner's thread) must be set before starting.

    bool refreshAdapters();
    int readAdapterAddresses(const QString &adapter, QStringList *addresses, QStringList *masks,
                             QStringList *broadcasts);

    // Failures leave Connected false and the reason in LastError.
    void startCapture();
    // Returns once the capture thread has ended (within about the read time-out).
    void stopCapture();

    TMacAddr adapterMac() const { return m_mac; }

    // The steps below are the capture thread's; public for the tests' use.
    // Reads one block (or continues one) and hands each frame to onFrame;
    // the number of frames, or -1 when the read failed.
    int readFrames(TCaptureHandle &h, int limit,
                   const std::function<void(const TFrameHeader &, TBytes)> &onFrame);
    void handleFrame(const TFrameHeader &header, TBytes frame);
    TCaptureHandle *captureHandle() const { return m_handle.get(); }
    const PacketApi *library() const { return m_lib; }

private:
    friend class TPcapThread;
    std::unique_ptr<TCaptureHandle> openAdapter(const QString &name, int snapLength, bool promiscuous,
                                                QString &error);
    void closeHandle();
    bool readMac();
    void threadEnded(quint64 generation);

    const PacketApi *m_lib;
    QStringList m_names, m_descriptions;
    QString m_driverVersion, m_packetVersion, m_monAdapter, m_lastError, m_addr;
    bool m_connected = false;
    bool m_ignoreNonIp = false, m_promiscuous = false;
    TMacAddr m_mac{};
    double m_localOffsetDays = 0;
    bool m_deliver = false; // a handler was attached at start
    std::unique_ptr<TCaptureHandle> m_handle;
    std::unique_ptr<TPcapThread> m_thread;
    quint64 m_generation = 0;
};
