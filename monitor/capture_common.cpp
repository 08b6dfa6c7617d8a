/*
 * Shared pieces of the capture monitors. CaptureClock gives local timestamps as a day count from
 * kDay0 with the time of day as the fraction, reading the wall clock once and advancing by the
 * steady clock after that. TAddressFilter drops packets by ignored address or LAN mask, and
 * TTrafficTotals keeps send and receive counts in atomics. TMonitorBase passes records from any
 * thread to its own through a bounded queue and one posted drain at a time.
 */
#include "capture_common.h"
#include "packet_text.h"
#include <QDateTime>
#include <chrono>
#include <ctime>
#include <mutex>

namespace {
std::mutex g_clockMutex;
bool g_haveBase = false;
double g_baseDays = 0;
std::chrono::steady_clock::time_point g_baseTick;
constexpr double kMsPerDay = 86400000.0;
const qint64 kDay0 = QDate(1899, 12, 30).toJulianDay();
}

double CaptureClock::localDateTimeNow()
{
    const QDateTime now = QDateTime::currentDateTime();
    // Noon on the day after kDay0 gives 1 + 43200000 / 86400000 = 1.5.
    return double(now.date().toJulianDay() - kDay0) + now.time().msecsSinceStartOfDay() / kMsPerDay;
}

double CaptureClock::localOffsetDays()
{
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    // tm_gmtoff is seconds east of UTC, so an offset of 3600 seconds gives 1/24, about 0.0417
    // days.
    return double(local.tm_gmtoff) / 86400.0;
}

void CaptureClock::resetBase()
{
    std::lock_guard<std::mutex> lock(g_clockMutex);
    // The next now() call reads the wall clock again and starts a new steady-clock base.
    g_haveBase = false;
}

double CaptureClock::now()
{
    std::lock_guard<std::mutex> lock(g_clockMutex);
    const auto tick = std::chrono::steady_clock::now();
    // The wall clock is read only here. Later values add steady-clock time to that base, so a
    // change of system time does not move timestamps until resetBase is called.
    if (!g_haveBase) {
        g_baseDays = localDateTimeNow();
        g_baseTick = tick;
        g_haveBase = true;
    }
    const std::chrono::duration<double, std::milli> since = tick - g_baseTick;
    return g_baseDays + since.count() / kMsPerDay;
}

TAddressFilter::TAddressFilter()
{
    // The list is marked sorted before any entry is added, matching the addSorted calls that fill
    // it and the find calls in drops.
    m_ignore.sorted = true;
}

void TAddressFilter::addIgnoredAddress(const QString &text)
{
    TIpAddr ip;
    // Text that doesn't parse as an address is skipped without error.
    if (TextToIp(text, ip))
        m_ignore.addSorted(ipValue(ip), compareUnsigned);
}

void TAddressFilter::clearIgnoredAddresses()
{
    m_ignore.clear();
}

void TAddressFilter::setLan(std::uint32_t mask, bool ignoreLan)
{
    m_lanMask = mask;
    m_ignoreLan = ignoreLan;
}

bool TAddressFilter::drops(const TPacketInfo &p) const
{
    const std::uint32_t source = ipValue(p.ipSource);
    const std::uint32_t dest = ipValue(p.ipDest);
    if (m_ignore.count() > 0) {
        int at;
        if (m_ignore.find(source, compareUnsigned, at) || m_ignore.find(dest, compareUnsigned, at))
            return true;
    }
    // With a mask set and ignoreLan on, a packet whose two ends share a network is dropped, and so
    // is one sent to address 0. With mask 0xFFFFFF00, ends that differ only in the last byte are
    // dropped.
    if (m_lanMask != 0 && m_ignoreLan)
        return (source & m_lanMask) == (dest & m_lanMask) || dest == 0;
    return false;
}

std::uint32_t lanMaskValue(const QString &maskText)
{
    TIpAddr mask;
    const QString trimmed = maskText.trimmed();
    // Empty or unparsable text gives 0, which turns the LAN test in drops off.
    return !trimmed.isEmpty() && TextToIp(trimmed, mask) ? ipValue(mask) : 0;
}

void TTrafficTotals::reset()
{
    m_recvBytes = 0;
    m_sendBytes = 0;
    m_recvPackets = 0;
    m_sendPackets = 0;
}

void TTrafficTotals::count(const TPacketInfo &p)
{
    if (p.outbound) {
        // Relaxed order: each counter is kept on its own, so a reader may see bytes and packets
        // from slightly different moments.
        m_sendBytes.fetch_add(p.packetLength, std::memory_order_relaxed);
        m_sendPackets.fetch_add(1, std::memory_order_relaxed);
    } else {
        m_recvBytes.fetch_add(p.packetLength, std::memory_order_relaxed);
        m_recvPackets.fetch_add(1, std::memory_order_relaxed);
    }
}

void TTrafficTotals::count(bool outbound, std::int32_t packets, std::int64_t bytes)
{
    if (outbound) {
        m_sendBytes.fetch_add(bytes, std::memory_order_relaxed);
        m_sendPackets.fetch_add(packets, std::memory_order_relaxed);
    } else {
        m_recvBytes.fetch_add(bytes, std::memory_order_relaxed);
        m_recvPackets.fetch_add(packets, std::memory_order_relaxed);
    }
}

void TMonitorBase::enqueueRecord(TPacketInfo &&p)
{
    std::lock_guard<std::mutex> lock(m_queueMutex);
    // A full queue drops the newest record and counts it, instead of growing without bound.
    if (m_queue.size() >= kMaxQueuedRecords) {
        ++m_dropped;
        return;
    }
    m_queue.push_back(std::move(p)); // the record owns a copy of its bytes
    // Only one drain is posted at a time; records added before it runs are delivered in the same
    // batch.
    if (!m_drainPosted) {
        m_drainPosted = true;
        QMetaObject::invokeMethod(this, &TMonitorBase::deliverQueued, Qt::QueuedConnection);
    }
}

void TMonitorBase::deliverQueued()
{
    std::deque<TPacketInfo> batch;
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        // The queue is swapped out under the lock so handlers run without holding it. Resetting
        // the flag here means a record that arrives during delivery posts a new drain.
        batch.swap(m_queue);
        m_drainPosted = false;
    }
    for (const TPacketInfo &p : batch)
        if (OnPacketEvent)
            OnPacketEvent(this, p);
}

void TMonitorBase::clearQueue()
{
    std::lock_guard<std::mutex> lock(m_queueMutex);
    m_queue.clear();
    // The drop count is reset along with the queue; m_kernelDrops is left as it is.
    m_dropped = 0;
}

std::size_t TMonitorBase::droppedRecords() const
{
    std::lock_guard<std::mutex> lock(m_queueMutex);
    return m_dropped;
}

void TMonitorBase::noteKernelDrops(std::uint64_t count)
{
    // A count of zero adds nothing and emits no signal.
    if (count == 0)
        return;
    m_kernelDrops.fetch_add(count, std::memory_order_relaxed);
    emit kernelDropped(quint64(count)); // queued to the owner's thread
}
