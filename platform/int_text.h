#pragma once
// Whole numbers written as text, read the way the rest of the program
// expects: optional sign, then decimal digits or "$"/"0x" and hexadecimal
// digits, within the 32-bit signed range.
#include <QByteArray>
#include <optional>

// The value of one hexadecimal digit, -1 for any other character.
int HexDigitValue(char c);

std::optional<qint32> TextToInt(const QByteArray &text);

// As TextToInt, or raises VeltraError "'<text>' is not a valid integer value".
qint32 TextToIntOrRaise(const QByteArray &text);

[[noreturn]] void RaiseNotAnInteger(const QByteArray &text);
