// Capture files: the pcap reader and the decoding of every record into a
// log line, on whatever bytes a file may hold.
#include "capture_file_decode.h"
#include <cstdint>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    // The input as a file: the reader reads a descriptor, as it does files.
    const int fd = memfd_create("capture", MFD_CLOEXEC);
    if (fd < 0)
        return 0;
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0)
            break;
        done += std::size_t(n);
    }
    ::lseek(fd, 0, SEEK_SET);
    const TDecodeFileResult result = decodeCaptureDescriptor(fd, QStringLiteral("input"), size % 2, devNull);
    // Whatever the bytes, reading ends with a clear outcome.
    if (result.exitCode != 0 && result.message.isEmpty())
        __builtin_trap();
    ::close(fd);
    return 0;
}
