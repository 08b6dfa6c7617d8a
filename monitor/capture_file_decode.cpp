#include "capture_file_decode.h"
#include "packet_decode.h"
#include "packet_line.h"
#include "pcap_file.h"
#include <cerrno>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {
constexpr std::size_t kFlushAt = 256 * 1024;

bool writeAll(int fd, const std::string &bytes, QString &message)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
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
    std::string out;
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
        appendPacketLine(out, p, fullData);
        out += '\n';
        if (out.size() >= kFlushAt) {
            if (!writeAll(outFd, out, result.message)) {
                result.exitCode = 1;
                return result;
            }
            out.clear();
        }
    }
    result.records = reader.recordsRead();
    if (!writeAll(outFd, out, result.message)) {
        result.exitCode = 1;
        return result;
    }
    if (status == TPcapReader::Result::Error) {
        result.exitCode = 2;
        result.message = reader.message();
    } else if (status == TPcapReader::Result::Truncated) {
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
