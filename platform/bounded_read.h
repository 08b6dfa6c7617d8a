#pragma once
// Reading a whole input file with a cap that holds for any kind of file:
// devices (/dev/zero), FIFOs and /proc files report no useful size, so the
// bytes are counted as they arrive and the size a file claims is never used.
#include <QByteArray>
#include <QString>

struct BoundedRead {
    enum Status { Ok, Missing, Unreadable, TooLarge };
    Status status = Ok; // Missing: no such file, or a part of its path is no folder
    QByteArray content; // when Ok
    QString error;      // the system's reason when Unreadable
};

// At most cap bytes; one more makes the file TooLarge. A FIFO without a
// writer reads as empty instead of waiting for one.
BoundedRead ReadBounded(const QString &path, qint64 cap);
