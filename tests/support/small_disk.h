#pragma once
// A real, small file system for tests of full disks: a tmpfs of a given size
// mounted on a temporary folder inside a mount namespace of the test's own
// (so nothing shows outside it, and a crashed test leaves no mount behind).
// Needs root. Programs the test starts inherit the namespace and see it.
#include <QString>
#include <QTemporaryDir>

class SmallDisk {
public:
    explicit SmallDisk(qint64 bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool ok() const { return m_mounted; }
    QString why() const { return m_why; } // when not ok
    QString path() const { return m_dir.path(); }

    // Takes every block that is left with one file: the next write that
    // needs a block fails with ENOSPC. False when it can't.
    bool fill();
    // Gives the blocks fill took back.
    void release();

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_why;
};
