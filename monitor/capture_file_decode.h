#pragma once
// The monitor's log lines for every packet of a pcap capture file, written
// to a descriptor as they are read: memory stays small whatever the size.
#include <QString>

struct TDecodeFileResult {
    // 0: every record was read (a truncated last one included); 1: the lines
    // could not be written; 2: the file could not be read or is damaged.
    int exitCode = 0;
    QString message;       // why reading stopped, or the truncated record
    unsigned long long records = 0;
};

TDecodeFileResult decodeCaptureFile(const QString &path, bool fullData, int outFd);
// The same from an open descriptor; name is used in messages.
TDecodeFileResult decodeCaptureDescriptor(int inFd, const QString &name, bool fullData, int outFd);
