#pragma once
// What both capture back-ends share: the capture clock, the address filters
// and the traffic totals.
#include "capture_ring.h"
#include "find_list.h"
#include "packet_info.h"
#include <QObject>
#include <QString>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

// Capture timestamps: a steady clock anchored to the local wall clock once
// per capture start, so timestamps keep their resolution and never jump.
namespace CaptureClock {
void resetBase();  // the next now() takes a new base
double now();      // local time, days since 1899-12-30
double localDateTimeNow();
double localOffsetDays(); // the local zone's offset from UTC, in days (daylight saving included)
}

// The ignore list and the LAN filter.
class TAddressFilter {
public:
    TAddressFilter();
    // Unparsable texts are skipped; an address listed twice is kept once.
    void addIgnoredAddress(const QString &text);
    void clearIgnoredAddresses();
    const TFindList &ignoreList() const { return m_ignore; }
    // mask 0 switches the LAN rule off.
    void setLan(std::uint32_t mask, bool ignoreLan);
    bool drops(const TPacketInfo &p) const;

private:
    TFindList m_ignore;
    std::uint32_t m_lanMask = 0;
    bool m_ignoreLan = false;
};

// The mask value of an AddrMask text: 0 when empty (after trimming) or unparsable.
std::uint32_t lanMaskValue(const QString &maskText);

// Written by the capturing thread, read by the window's timer: atomic, so a
// 64-bit total is never seen half-written.
class TTrafficTotals {
public:
    void reset();
    void count(const TPacketInfo &p);
    // A packet that went out as several on the wire (segmentation offload).
    void count(bool outbound, std::int32_t packets, std::int64_t bytes);
    std::int64_t recvBytes() const { return m_recvBytes.load(std::memory_order_relaxed); }
    std::int64_t sendBytes() const { return m_sendBytes.load(std::memory_order_relaxed); }
    std::int32_t recvPackets() const { return m_recvPackets.load(std::memory_order_relaxed); }
    std::int32_t sendPackets() const { return m_sendPackets.load(std::memory_order_relaxed); }

private:
    std::atomic<std::int64_t> m_recvBytes{0};
    std::atomic<std::int64_t> m_sendBytes{0};
    std::atomic<std::int32_t> m_recvPackets{0};
    std::atomic<std::int32_t> m_sendPackets{0};
};

// What the window sets and reads on either back-end: the address mask, the
// data and LAN options, the ignore list, the totals and the packet handler.
class TMonitorBase : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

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

    // Every accepted packet, on the owner's thread. Without a handler
    // packets are only filtered and counted.
    TPacketEvent OnPacketEvent;
    // When set (before starting), only the records it wants cross from the
    // capture thread to OnPacketEvent; the others are still counted. It is
    // asked before the payload is copied: the record's data is then a view
    // of the captured bytes, valid during the call only.
    std::function<bool(const TPacketInfo &)> PacketWanted;

    // Records waiting for the owner's thread beyond this are dropped, so a
    // stalled owner cannot make the queue grow without bound.
    static constexpr std::size_t kMaxQueuedRecords = 65536;
    std::size_t droppedRecords() const;
    // Packets the system dropped before the capture could read them.
    std::uint64_t KernelDrops() const { return m_kernelDrops.load(std::memory_order_relaxed); }

    // The last packets captured (at most TCaptureRing::kPackets, the first
    // bytes of each) as a pcap file that tcpdump and Wireshark read.
    bool saveCapture(const QString &path, QString *why) const { return m_captured.save(path, m_captureLinkType, why); }
    std::size_t capturedPacketsKept() const { return m_captured.size(); }

signals:
    // The system dropped packets before the capture read them (count since the last report).
    void kernelDropped(quint64 count);

public:

    void addIgnoredAddress(const QString &text) { m_filter.addIgnoredAddress(text); }
    void clearIgnoredAddresses() { m_filter.clearIgnoredAddresses(); }
    const TFindList &ignoreList() const { return m_filter.ignoreList(); }

protected:
    // From the capture thread: the record goes to the owner's thread, where
    // OnPacketEvent gets the waiting records in one batch.
    void enqueueRecord(TPacketInfo &&p);
    void deliverQueued();
    void clearQueue();
    void noteKernelDrops(std::uint64_t count);

    // At every start: the mask as given (trimmed) sets the LAN rule, and
    // the totals begin again.
    void prepareFilterAndTotals()
    {
        m_addrMask = m_addrMask.trimmed();
        m_filter.setLan(lanMaskValue(m_addrMask), m_ignoreLan);
        m_totals.reset();
        m_kernelDrops = 0;
        clearQueue();
        m_captured.clear();
    }

    QString m_addrMask;
    bool m_ignoreData = false;
    bool m_ignoreLan = false;
    TAddressFilter m_filter;
    TTrafficTotals m_totals;
    std::atomic<std::uint64_t> m_kernelDrops{0};
    TCaptureRing m_captured;
    std::uint32_t m_captureLinkType = 1; // as pcap files name it: 1 Ethernet, 101 bare IP

private:
    mutable std::mutex m_queueMutex;
    std::deque<TPacketInfo> m_queue;
    bool m_drainPosted = false;
    std::size_t m_dropped = 0;
};
