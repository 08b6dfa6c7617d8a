/*
 * Parses signed decimal or "$"/"0x" hexadecimal integers into 32 bits, with a raising variant.
 */
#include "int_text.h"

#include "veltra_error.h"

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

std::optional<qint32> TextToInt(const QByteArray &text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int base = 10;
    if (i < n && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // A sign or prefix with no digits, such as "+" or "0x", is rejected.
    if (i >= n)
        return std::nullopt;
    qint64 value = 0;
    for (; i < n; ++i) {
        const int d = HexDigitValue(text[i]);
        if (d < 0 || d >= base)
            return std::nullopt;
        value = value * base + d;
        // Stopping just past 2^32 keeps value * 16 + 15 well inside qint64.
        if (value > qint64(1) << 32)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    // Unsigned hex wraps: "$FFFFFFFF" gives -1. Decimal "4294967295" fails the range check below.
    if (base == 16 && !negative && value <= 0xFFFFFFFFLL)
        return static_cast<qint32>(static_cast<quint32>(value));  // hex spans the whole 32 bits
    if (value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return static_cast<qint32>(value);
}

qint32 TextToIntOrRaise(const QByteArray &text)
{
    if (auto v = TextToInt(text))
        return *v;
    // RaiseNotAnInteger throws, so control never falls off the end.
    RaiseNotAnInteger(text);
}

void RaiseNotAnInteger(const QByteArray &text)
{
    throw VeltraError(QStringLiteral("'%1' is not a valid integer value").arg(QString::fromLatin1(text)));
}
