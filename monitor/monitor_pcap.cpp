/*
 * Captures Ethernet frames through the packet library. startCapture opens the chosen adapter into
 * a TCaptureHandle and starts a TPcapThread. That thread's loop calls readFrames to fetch and walk
 * blocks, and handleFrame to filter, count and keep each frame and queue it for OnPacketEvent.
 * stopCapture, or threadEnded once the finished signal arrives, joins the thread before
 * closeHandle releases the adapter and packet object.
 */
#include "monitor_pcap.h"
#include <QElapsedTimer>
#include "adapter_lists.h"
#include <QMetaObject>
#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

namespace {
constexpr int kSnapWithData = 2000;
constexpr int kSnapHeadersOnly = 68; // Ethernet, IPv4 and TCP headers
constexpr int kAdapterNameBuffer = 2048;
constexpr int kFailedReadPauseMs = 50;
constexpr double kUnixEpochDay = 25569.0; // 1 January 1970 as a day number
}

void TPcapThread::run()
{
    // Without a monitor or an open handle the thread ends at once, and its finished signal still
    // reaches threadEnded.
    TCaptureHandle *h = m_monitor ? m_monitor->captureHandle() : nullptr;
    if (!h)
        return;
    const PacketApi *lib = m_monitor->library();
    // The read time-out bounds each blocking read, so the interruption check runs about every 100
    // ms.
    lib->PacketSetReadTimeout(h->adapter, TMonitorPcap::kReadTimeoutMs);
    const auto onFrame = [this](const TFrameHeader &header, TBytes frame) { m_monitor->handleFrame(header, frame); };
    std::uint32_t droppedBefore = 0;
    QElapsedTimer sinceStats;
    sinceStats.start();
    while (!isInterruptionRequested()) {
        if (m_monitor->readFrames(*h, 0, onFrame) < 0)
            msleep(kFailedReadPauseMs); // a failing adapter must not spin a core
        std::uint32_t received = 0, dropped = 0;
        if (lib->PacketGetStats && sinceStats.elapsed() >= TMonitorPcap::kReadTimeoutMs
            && lib->PacketGetStats(h->adapter, &received, &dropped)) {
            sinceStats.restart();
            // Unsigned subtraction gives the new drops across a wrap: going from 0xFFFFFFFF to 3
            // gives 4.
            m_monitor->noteKernelDrops(dropped - droppedBefore); // the counts only grow (and wrap)
            droppedBefore = dropped;
        }
    }
}

TMonitorPcap::TMonitorPcap(QObject *owner, const PacketApi *lib)
    : TMonitorBase(owner)
    , m_lib(lib)
{
    // Versions and adapter names are read once here; the first adapter found becomes the one to
    // monitor, and a failed read leaves its text in LastError.
    m_driverVersion = DriverVersionText(m_lib);
    m_packetVersion = PacketVersionText(m_lib);
    ReadAdapterNames(m_lib, &m_names, &m_descriptions, m_lastError);
    if (!m_names.isEmpty())
        m_monAdapter = m_names.first();
}

TMonitorPcap::~TMonitorPcap()
{
    stopCapture();
}

bool TMonitorPcap::refreshAdapters()
{
    m_names.clear();
    m_descriptions.clear();
    return ReadAdapterNames(m_lib, &m_names, &m_descriptions, m_lastError) > 0;
}

int TMonitorPcap::readAdapterAddresses(const QString &adapter, QStringList *addresses, QStringList *masks,
                                       QStringList *broadcasts)
{
    return ReadAdapterAddresses(m_lib, adapter, addresses, masks, broadcasts, m_lastError);
}

std::unique_ptr<TCaptureHandle> TMonitorPcap::openAdapter(const QString &name, int snapLength, bool promiscuous,
                                                          QString &error)
{
    if (!m_lib) {
        error = kNoPacketLibrary;
        return nullptr;
    }
    std::unique_ptr<TCaptureHandle> h(new (std::nothrow) TCaptureHandle);
    if (!h) {
        error = QStringLiteral("Cannot allocate pcap object");
        return nullptr;
    }
    // Undoes whatever was opened so far; the unique_ptr frees the handle itself when the null
    // result is returned.
    const auto fail = [&](const QString &text) {
        error = text;
        if (h->packet)
            m_lib->PacketFreePacket(h->packet);
        if (h->adapter)
            m_lib->PacketCloseAdapter(h->adapter);
        return nullptr;
    };
    char nameBuffer[kAdapterNameBuffer] = {};
    const QByteArray name8 = name.toLocal8Bit();
    // At most 2047 bytes are copied into the zeroed buffer, so the name is always terminated; a
    // longer name is cut.
    std::memcpy(nameBuffer, name8.constData(), std::min<std::size_t>(std::size_t(name8.size()), sizeof nameBuffer - 1));
    h->adapter = m_lib->PacketOpenAdapter(nameBuffer);
    if (!h->adapter)
        return fail(QStringLiteral("Cannot Open Adapter \"%1\"").arg(name));
    if (!m_lib->PacketSetHwFilter(h->adapter, promiscuous ? kFilterPromiscuous : kFilterDirected))
        return fail(promiscuous ? QStringLiteral("Cannot set Device Filter to Promiscuous mode")
                                : QStringLiteral("Cannot set Device Filter to Directed mode"));
    TNetType type;
    if (!m_lib->PacketGetNetType(h->adapter, &type))
        return fail(QStringLiteral("Cannot determine network type and speed"));
    try {
        h->buffer.assign(kReceiveBufferSize, 0);
    } catch (const std::bad_alloc &) {
        return fail(QStringLiteral("Cannot allocate Link Header space"));
    }
    h->snapLength = m_lib->PacketSetSnapLen ? m_lib->PacketSetSnapLen(h->adapter, snapLength) : snapLength;
    h->packet = m_lib->PacketAllocatePacket();
    if (!h->packet)
        return fail(QStringLiteral("Cannot allocate Global Packet Object"));
    m_lib->PacketInitPacket(h->packet, h->buffer.data(), kReceiveBufferSize);
    if (!m_lib->PacketSetBuff(h->adapter, kDriverBufferSize))
        return fail(QStringLiteral("Not enough memory to allocate Driver buffer"));
    return h;
}

void TMonitorPcap::closeHandle()
{
    if (!m_handle)
        return;
    if (m_lib) {
        if (m_handle->adapter)
            m_lib->PacketCloseAdapter(m_handle->adapter);
        // The packet object goes with the handle, or every start would leak one.
        if (m_handle->packet)
            m_lib->PacketFreePacket(m_handle->packet);
    }
    m_handle.reset();
}

bool TMonitorPcap::readMac()
{
    m_mac = {};
    if (!m_lib) {
        m_lastError = kNoPacketLibrary;
        return false;
    }
    TPacketOidData request;
    request.oid = kOidCurrentAddress;
    request.length = 6;
    if (!m_handle || !m_lib->PacketRequest(m_handle->adapter, false, &request)) {
        m_lastError = QStringLiteral("Failed to get adaptor MAC");
        return false;
    }
    std::memcpy(m_mac.data(), request.data, 6);
    return true;
}

void TMonitorPcap::startCapture()
{
    if (m_names.isEmpty() || m_monAdapter.isEmpty()) {
        m_lastError = QStringLiteral("No Adaptors Found to Monitor");
        return;
    }
    if (m_connected || m_handle || m_thread) {
        m_lastError = QStringLiteral("PCap Driver Already Running");
        return;
    }
    m_addr = m_addr.trimmed();
    prepareFilterAndTotals();
    // Taken once per start and added to every frame's timestamp in handleFrame.
    m_localOffsetDays = CaptureClock::localOffsetDays();
    m_connected = false;
    m_lastError.clear();
    m_handle = openAdapter(m_monAdapter, m_ignoreData ? kSnapHeadersOnly : kSnapWithData, m_promiscuous, m_lastError);
    if (!m_handle)
        return;
    // A failed MAC read leaves its text in LastError but does not stop the start.
    readMac();
    // Read once here: a handler attached after the start gets no records, since handleFrame checks
    // only this flag.
    m_deliver = bool(OnPacketEvent);
    m_thread = std::make_unique<TPcapThread>(this);
    // Each start gets a new number, which threadEnded compares to ignore the finished signal of an
    // earlier thread.
    const quint64 generation = ++m_generation;
    connect(m_thread.get(), &QThread::finished, this, [this, generation] { threadEnded(generation); },
            Qt::QueuedConnection);
    m_thread->start();
    m_connected = true;
}

void TMonitorPcap::stopCapture()
{
    m_connected = false;
    if (m_thread) {
        // The thread never waits for this one, so a plain wait cannot deadlock;
        // the read time-out bounds it.
        m_thread->requestInterruption();
        m_thread->wait();
        m_thread.reset();
    }
    closeHandle();
}

void TMonitorPcap::threadEnded(quint64 generation)
{
    if (generation != m_generation || !m_thread)
        return; // a thread of an earlier start, already cleaned up
    m_connected = false;
    // The finished signal has been sent, so this wait returns once run has fully left, before the
    // thread object is destroyed.
    m_thread->wait();
    m_thread.reset();
    closeHandle();
}

int TMonitorPcap::readFrames(TCaptureHandle &h, int limit,
                             const std::function<void(const TFrameHeader &, TBytes)> &onFrame)
{
    if (!m_lib) {
        h.error = kNoPacketLibrary;
        return -1;
    }
    // A new block is read only after the last one has been walked to its end.
    if (h.bytesLeft == 0) {
        if (!m_lib->PacketReceivePacket(h.adapter, h.packet, true)) {
            h.error = QStringLiteral("Read Error: PacketRecievePacket failed");
            return -1;
        }
        h.readPosition = 0;
        h.bytesLeft = std::min<std::size_t>(h.packet->bytesReceived, h.buffer.size());
    }
    const std::size_t end = h.readPosition + h.bytesLeft;
    const TFrameWalk walk = walkFrames(TBytes(h.buffer.data(), end), h.readPosition, limit, onFrame);
    // When the walk stops early, the place is kept for the next call: in a 1000-byte block stopped
    // at 600, readPosition becomes 600 and bytesLeft 400.
    h.readPosition = walk.finished ? 0 : walk.offset;
    h.bytesLeft = walk.finished ? 0 : end - walk.offset;
    return walk.frames;
}

void TMonitorPcap::handleFrame(const TFrameHeader &header, TBytes frame)
{
    // The length must fit the int that the decoder takes; frames of length zero are dropped.
    if (header.wireLength == 0 || header.wireLength > std::uint32_t(INT_MAX))
        return;
    TPacketInfo p;
    decodeFrameHeader(frame, int(header.wireLength), p);
    p.outbound = p.etherSource == m_mac;
    // Unix seconds become local days since 1899-12-30: 86400 seconds and 500000 microseconds give
    // 1 + 25569 + 0.5/86400, plus the zone offset.
    p.timestamp = header.seconds / 86400.0 + kUnixEpochDay + header.microseconds / 1e6 / 86400.0 + m_localOffsetDays;
    // Only IP frames go through the address filter; other frames pass unless IgnoreNonIP is set.
    if (p.etherType == kEtherTypeIp) {
        if (m_filter.drops(p))
            return;
    } else if (m_ignoreNonIp) {
        return;
    }
    // Totals and the ring include every accepted frame, whether it is delivered or not.
    m_totals.count(p);
    m_captured.add(header.seconds, header.microseconds * 1000, header.wireLength, frame);
    if (!m_deliver)
        return;
    // A non-IP frame with nothing past the Ethernet header is counted but not delivered.
    if (p.etherType != kEtherTypeIp && p.packetLength - kEthernetHeaderLength <= 0)
        return;
    // Only a wanted record gets a copy of its payload.
    decodeFramePayload(frame, TPayloadKeep::Borrow, p);
    if (PacketWanted && !PacketWanted(p))
        return;
    // The borrowed view points into the frame, which is valid only during this call, so it is
    // dropped before the decode that keeps the payload.
    p.data.clear();
    decodeFramePayload(frame, m_ignoreData, p);
    enqueueRecord(std::move(p));
}

