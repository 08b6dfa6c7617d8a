#pragma once
// The monitor's log lines for every packet of a pcap capture file, written
// to a descriptor as they are read: memory stays small whatever the size.
#include <QString>

struct TDecodeFileResult {
    int exitCode = 0;      // 0: every record was read (a truncated last one included)
    QString message;       // why reading stopped, or the truncated record
    unsigned long long records = 0;
};

TDecodeFileResult decodeCaptureFile(const QString &path, bool fullData, int outFd);
