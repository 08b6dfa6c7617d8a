#pragma once
// Small text routines the reply parsers rest on. Texts are byte strings in
// the single-byte code page; positions count from 1. None of them fails:
// arguments out of range give an empty text or 0.
#include <QByteArray>
#include <QtGlobal>

// Removes every byte with code 0 to 32 from both ends.
QByteArray TrimText(const QByteArray &text);

// Field n (from 1) of the text split at the delimiter, as it stands.
// n below 1 gives an empty text, as does a field beyond the last one.
// The next delimiter is looked for from one byte after the start of the
// previous one, so a delimiter longer than one byte leaves its tail at the
// front of the field; callers pass single bytes.
QByteArray GetFieldUntrimmed(const QByteArray &text, const QByteArray &delimiter, int n);

// Field n of the text split at the delimiter, trimmed; n = 0 gives empty.
QByteArray GetField(const QByteArray &text, const QByteArray &delimiter, quint8 n);

// Position of the keyword in the part of the text that begins at start,
// counted from start (1 = at start); 0 when absent or the keyword is empty.
int PosFrom(int start, const QByteArray &text, const QByteArray &keyword);

// At most count bytes from position start on. A start below 1 is taken as 1
// with the count shortened by the difference.
QByteArray MidText(const QByteArray &text, int start, int count);

// The text without bytes 0..32 (dropLow) and without bytes 128..255 (dropHigh).
QByteArray FilterChars(const QByteArray &text, bool dropLow, bool dropHigh);
