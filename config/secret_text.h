#pragma once
// Secret text encoding of pass phrases and WEP keys, and the hexadecimal
// forms they travel and rest in. All routines take byte strings and return
// new ones; the argument is never changed.
#include <QByteArray>
#include <QtGlobal>

// The text without any space character (code 32).
QByteArray RemoveSpaces(const QByteArray &text);

// Each byte as two upper-case hexadecimal digits, high nibble first.
QByteArray StrToHex(const QByteArray &text);

// Reads the digits in steps of two; a single trailing digit makes a byte of
// its own. Raises VeltraError "'$xy' is not a valid integer value" on a pair
// that is not hexadecimal.
QByteArray HexToStr(const QByteArray &hex);

// As HexToStr, but only whole pairs are read; a trailing digit is ignored.
QByteArray HexPairsToStr(const QByteArray &hex);

// Byte-wise stream scrambling with a 16-bit running key fed back by the
// scrambled byte. Unscrambling with the same start key restores the text.
QByteArray ScrambleText(const QByteArray &text, quint16 startKey);
QByteArray UnscrambleText(const QByteArray &text, quint16 startKey);

constexpr quint16 UnitStartKey = 24861;     // everything exchanged with a unit
constexpr quint16 StorageStartKey = 38206;  // the local settings file
