/*
 * Turns every record of a pcap stream into one log line and writes the lines to a descriptor in
 * batches. Both entry points open a TPcapReader, from a path or from an open descriptor, and hand
 * it with the open result to decodeAll. decodeAll decodes Ethernet frames or bare IP datagrams by
 * the file's link type and stamps each with local days. It fills one buffer that writeAll empties
 * each time kFlushAt bytes are reached.
 */
#include "capture_file_decode.h"
#include "packet_decode.h"
#include "packet_line.h"
#include "pcap_file.h"
#include <cerrno>
#include <cstring>
#include <vector>
#include <unistd.h>

namespace {
constexpr std::size_t kFlushAt = 256 * 1024;

// Loops until every byte is out, since a write may take fewer bytes; EINTR retries, and any other
// failure or a zero-byte write stops with the system's error text in message.
bool writeAll(int fd, const char *bytes, std::size_t size, QString &message)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            message = QStringLiteral("cannot write the lines: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        done += std::size_t(n);
    }
    return true;
}
} // namespace

namespace {
TDecodeFileResult decodeAll(TPcapReader &reader, bool opened, bool fullData, int outFd)
{
    TDecodeFileResult result;
    if (!opened) {
        result.exitCode = 2;
        result.message = reader.message();
        return result;
    }
    const bool ethernet = reader.linkType() == kLinkTypeEthernet;
    TLocalDays localDays;
    // Lines are written straight into this buffer, which is flushed when
    // it holds kFlushAt bytes and grows only for a line longer than the rest.
    std::vector<char> out(kFlushAt + 4096);
    std::size_t used = 0;
    TPcapRecord r;
    TPcapReader::Result status;
    while ((status = reader.next(r)) == TPcapReader::Result::Record) {
        TPacketInfo p;
        if (ethernet) {
            decodeFrameHeader(r.bytes, int(std::min<std::uint32_t>(r.wireLength, 0x7fffffff)), p);
            decodeFramePayload(r.bytes, TPayloadKeep::Borrow, p);
        } else {
            decodeDatagramHeader(r.bytes, p);
            decodeIpPayload(r.bytes, kRawReceiveLimit, TPayloadKeep::Borrow, p);
        }
        p.timestamp = localDays.of(r.seconds, r.nanoseconds);
        // One more byte for the newline. Example: with 266240 bytes allocated, 262000 used and a
        // line needing 5000, only 4240 are left, so the buffer grows to 267000; the flush then
        // resets used but keeps that size.
        const std::size_t room = packetLineRoom(p, fullData) + 1;
        if (out.size() - used < room)
            out.resize(used + room);
        char *end = putPacketLine(out.data() + used, p, fullData);
        *end++ = '\n';
        used = std::size_t(end - out.data());
        if (used >= kFlushAt) {
            if (!writeAll(outFd, out.data(), used, result.message)) {
                result.exitCode = 1;
                return result;
            }
            used = 0;
        }
    }
    // Taken before the last flush, so a failing last write still reports how many records were
    // read.
    result.records = reader.recordsRead();
    if (!writeAll(outFd, out.data(), used, result.message)) {
        result.exitCode = 1;
        return result;
    }
    if (status == TPcapReader::Result::Error) {
        result.exitCode = 2;
        result.message = reader.message();
    } else if (status == TPcapReader::Result::Truncated) {
        // A truncated stream keeps exit code 0; only the message tells of it.
        result.message = reader.message(); // reported, but every whole record was decoded
    }
    return result;
}
} // namespace

TDecodeFileResult decodeCaptureFile(const QString &path, bool fullData, int outFd)
{
    TPcapReader reader;
    const bool opened = reader.open(path);
    return decodeAll(reader, opened, fullData, outFd);
}

TDecodeFileResult decodeCaptureDescriptor(int inFd, const QString &name, bool fullData, int outFd)
{
    TPcapReader reader;
    const bool opened = reader.openDescriptor(inFd, name);
    return decodeAll(reader, opened, fullData, outFd);
}
