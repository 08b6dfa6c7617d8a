#pragma once
// Reading the units' replies: pure functions over the raw bytes.
#include <QByteArray>
#include <optional>

namespace ReplyParsing {

// Inserts ch before position pos (counted from 1) when pos falls inside the
// text or just behind its end; any other position leaves the text as it is,
// so a short id or MAC gets colons only where its characters reach.
QByteArray insertAt(QByteArray text, int pos, char ch);

// A whole number as the program reads one everywhere (optional sign,
// decimal, or "$"/"0x" hexadecimal); nullopt for anything else.
std::optional<int> wholeNumber(const QByteArray &text);

// Heartbeat: the unit id (first 12 characters, upper-cased) and its list
// entry with ":" after every pair.
QByteArray unitIdFromHeartbeat(const QByteArray &raw);
QByteArray unitEntry(const QByteArray &unitId);
QByteArray unitIdFromEntry(const QByteArray &entry);

// Status reply: the payload behind "<id>,*STATUS,".
QByteArray statusPayload(const QByteArray &raw);
// "001122334455" -> "00:11:22:33:44:55".
QByteArray accessPointMac(const QByteArray &field);
// Signal picture for a level in dBm; nullopt for 0 or above (no change).
std::optional<int> signalPictureForLevel(int dBm);

// Site survey: "[<payload>]" or nothing when the reply carries no payload.
std::optional<QByteArray> siteEntry(const QByteArray &raw);
// The network name of a site entry: behind "[" up to the first ",".
QByteArray ssidFromSiteEntry(const QByteArray &entry);

// Version reply: the text behind "<id>,*VERSION," and its number
// (major << 16 | minor << 8 | patch), nullopt when a field isn't a number.
QByteArray versionText(const QByteArray &raw);
std::optional<quint32> versionNumber(const QByteArray &versionText);
constexpr quint32 SettingsReadableFrom = 0x20500; // 2.5.0

} // namespace ReplyParsing
