#pragma once
// Unit messages: building commands, reading replies. One byte is one
// character; nothing is translated on the way out or in.
#include <QByteArray>
#include <QString>

namespace UnitMessage {

constexpr int SendBufferSize = 1001;   // a whole command, terminator included
constexpr int MaxHandledDatagram = 2048;
constexpr quint16 Port = 50000;

enum ReplyKind {
    None = 0,
    Heartbeat = 1,
    Status = 2,
    SiteSurvey = 3,
    Version = 4,
    Settings = 5,
    Info = 6,
};

// unit id + command text + carriage return.
QByteArray buildCommand(const QByteArray &unitId, const QByteArray &commandText);
// As buildCommand; raises VeltraError when the datagram is longer than the
// send buffer, so nothing is cut or written past it.
QByteArray buildSendableCommand(const QByteArray &unitId, const QByteArray &commandText);

// Every command is followed by a pause of this many ticks of the window's
// 250 ms form timer (1.0 to 1.25 s), during which replies are handled.
constexpr quint32 PauseTicks = 5;
constexpr int TickMs = 250;

// Every keyword found sets the kind; the one latest in table order decides.
ReplyKind classify(const QByteArray &raw);

// Bytes 0..31 become "<n>"; every other byte stays one character (Latin-1).
QString printableText(const QByteArray &raw);
// The unfiltered log's line: the printable text, cut after
// UnfilteredLineChars characters (never inside a "<n>") with " ... (N bytes)"
// behind, so a long binary datagram costs a line of its own size only.
constexpr int UnfilteredLineChars = 256;
QString unfilteredLogLine(const QByteArray &raw);
// Every byte as one character, control characters included.
QString rawText(const QByteArray &raw);
// The raw text for a one-line log: carriage return and line feed shown as
// their control pictures, so one datagram stays one line.
QString rawLogLine(const QByteArray &raw);

// The selected unit id occurs in the upper-cased raw text; an empty id never matches.
bool unitIdMatches(const QByteArray &selectedUnitId, const QByteArray &raw);

// The reply names the unit at its front (its first 12 characters, upper-cased,
// are the unit id), where a unit puts its own id; an empty id never matches.
// Stricter than unitIdMatches, which finds the id anywhere in the text.
bool isReplyFrom(const QByteArray &unitId, const QByteArray &raw);

// Kinds whose raw text goes to the filtered log (status and site survey only when they match).
bool goesToFilteredLog(ReplyKind kind, bool idMatches);

} // namespace UnitMessage
