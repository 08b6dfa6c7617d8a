/*
 * Reads a whole file into memory while counting the bytes as they arrive, stopping one byte past
 * the cap to tell a file that is too large from one that fits exactly.
 */
#include "bounded_read.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

BoundedRead ReadBounded(const QString &path, qint64 cap)
{
    BoundedRead result;
    // Every failure returns with its content cleared and the system's reason text set.
    auto failed = [&](int error) {
        result.status = error == ENOENT || error == ENOTDIR ? BoundedRead::Missing : BoundedRead::Unreadable;
        result.error = QString::fromLocal8Bit(std::strerror(error));
        result.content.clear();
        return result;
    };
    // Opening a FIFO waits for a writer unless it is opened without blocking;
    // the reads below block again, as for any file.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return failed(errno);
    const int flags = ::fcntl(fd, F_GETFL);
    // Blocking is restored so the read loop below waits for data as it would for any file.
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int error = errno;
        ::close(fd);
        return failed(error);
    }
    constexpr qint64 Chunk = 64 * 1024;
    for (;;) {
        // With cap 10, reading stops after 11 bytes; 11 > 10 then gives TooLarge.
        const qint64 room = cap + 1 - result.content.size(); // one byte past the cap tells TooLarge
        if (room <= 0)
            break;
        const qsizetype before = result.content.size();
        const qint64 want = qMin(room, Chunk);
        // The buffer is grown before the read and then cut to the bytes actually read.
        result.content.resize(before + want);
        const ssize_t n = ::read(fd, result.content.data() + before, size_t(want));
        if (n < 0 && errno == EINTR) {
            result.content.resize(before);
            continue;
        }
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            return failed(error);
        }
        result.content.resize(before + n);
        if (n == 0)
            break;
    }
    ::close(fd);
    if (result.content.size() > cap) {
        result.status = BoundedRead::TooLarge;
        result.content.clear();
    }
    return result;
}
