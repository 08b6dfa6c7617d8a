#pragma once
// The monitor log line written straight into a reusable byte buffer: no
// temporary texts per field, so a capture file of a million packets formats
// in well under a second.
#include "packet_info.h"
#include <QByteArrayView>
#include <cstdint>
#include <string>

// The destination column of an IPv4 line ("a.b.c.d:port"); empty otherwise.
struct TLineDestination {
    char text[32];
    int size = 0;
    QByteArrayView view() const { return QByteArrayView(text, size); }
};

// Appends the log line of p (without a line break) to out.
void appendPacketLine(std::string &out, const TPacketInfo &p, bool fullData,
                      TLineDestination *destination = nullptr);

// Text forms written at p, each returning the end of what it wrote.
char *putIpText(char *p, const TIpAddr &ip);    // at most 15 bytes
char *putMacText(char *p, const TMacAddr &mac); // 17 bytes
char *putTimeText(char *p, double timestamp);   // 12 bytes, "hh:nn:ss:zzz"
char *putFlagsText(char *p, std::uint8_t flags); // at most 31 bytes

// The service column, in lower case: the "ports.txt" name of the destination
// port, else of the source port; else the first built-in row naming either
// port; else "<source port>" below 1024, "<destination port>" from there on.
// The only implementation of these rules. scratch holds the "<port>" form.
QByteArrayView serviceNameLower(int portSource, int portDest, char (&scratch)[16]);
