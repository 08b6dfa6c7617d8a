#pragma once
// The monitor log line written straight into a reusable byte buffer: no
// temporary texts per field, so a capture file of a million packets formats
// in well under a second.
#include "packet_info.h"
#include <QByteArrayView>
#include <cstddef>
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

// The same written at out, which must have packetLineRoom(p, fullData)
// bytes of room; returns the end of the line.
char *putPacketLine(char *out, const TPacketInfo &p, bool fullData, TLineDestination *destination = nullptr);
std::size_t packetLineRoom(const TPacketInfo &p, bool fullData);

// Text forms written at p, each returning the end of what it wrote.
char *putIpText(char *p, const TIpAddr &ip);    // at most 15 bytes (16 written)
char *putMacText(char *p, const TMacAddr &mac); // 17 bytes
char *putTimeText(char *p, double timestamp);   // 12 bytes, "hh:nn:ss:zzz"
char *putFlagsText(char *p, std::uint8_t flags); // at most 31 bytes

// The service column, in lower case and padded with blanks to 12
// characters: the "ports.txt" name of the destination port, else of the
// source port; else the first built-in row naming either port; else
// "<source port>" below 1024, "<destination port>" from there on. The only
// implementation of these rules. Needs 16 + the longest "ports.txt" name
// bytes of room at p; returns the end of the column.
char *putServiceColumn(char *p, int portSource, int portDest);
