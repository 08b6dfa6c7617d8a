/*
 * Mounts a tmpfs of the requested size on a temporary folder, after moving the process once into a
 * private mount namespace; ok() is true only when the mount succeeded. fill and release take and
 * give back all of its free space through one hidden file, and the destructor detaches the mount.
 */
#include "small_disk.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

// Once per process: mounts made afterwards stay inside it.
bool enterPrivateMounts(QString *why)
{
    // Cached, so later disks reuse the first attempt's result and reason without unsharing again.
    static int state = 0; // 0 not yet, 1 in, -1 failed
    static QString reason;
    if (state == 0) {
        if (::geteuid() != 0) {
            reason = QStringLiteral("needs root to mount a small file system");
        } else if (::unshare(CLONE_NEWNS) != 0) {
            reason = QStringLiteral("could not create a mount namespace: ") + QString::fromLocal8Bit(std::strerror(errno));
        } else if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            reason = QStringLiteral("could not make the mounts private: ") + QString::fromLocal8Bit(std::strerror(errno));
        }
        state = reason.isEmpty() ? 1 : -1;
    }
    *why = reason;
    return state == 1;
}

QByteArray fillerPath(const QString &dir)
{
    return QFile::encodeName(dir + QStringLiteral("/.filler"));
}

} // namespace

SmallDisk::SmallDisk(qint64 bytes)
{
    if (!m_dir.isValid()) {
        m_why = QStringLiteral("no temporary folder");
        return;
    }
    if (!enterPrivateMounts(&m_why))
        return;
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
    if (::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                options.constData())
        != 0) {
        m_why = QStringLiteral("could not mount a tmpfs: ") + QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    m_mounted = true;
}

SmallDisk::~SmallDisk()
{
    if (m_mounted)
        ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
}

bool SmallDisk::fill()
{
    const int fd = ::open(fillerPath(path()).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const QByteArray block(4096, 'f');
    bool full = false;
    for (;;) {
        // Short writes just loop again; only an error ends the loop, and only ENOSPC counts as
        // full.
        const ssize_t n = ::write(fd, block.constData(), size_t(block.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            full = errno == ENOSPC;
            break;
        }
    }
    ::close(fd);
    return full;
}

void SmallDisk::release()
{
    ::unlink(fillerPath(path()).constData());
}
