/*
 * Converts byte strings to and from hexadecimal, and runs a byte-wise XOR scrambler whose 16-bit
 * key advances after each byte with the scrambled byte folded in. HexToStr and HexPairsToStr share
 * hexGroupsToBytes and differ only in keeping an odd trailing digit; the two scramble directions
 * share runScrambler.
 */
#include "secret_text.h"

#include "int_text.h"

namespace {

constexpr quint16 KeyMultiplier = 17053;
constexpr quint16 KeyAddend = 30542;

// One group of one or two digits as a byte, or the standard conversion error.
char parseHexGroup(const char *digits, qsizetype count)
{
    int value = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const int d = HexDigitValue(digits[i]);
        if (d < 0)
            RaiseNotAnInteger('$' + QByteArray(digits, count));
        value = value * 16 + d;
    }
    return static_cast<char>(value);
}

// "4A5" gives bytes 0x4A and 0x05 when the trailing digit is kept, and only 0x4A otherwise; an
// empty input gives an empty result.
QByteArray hexGroupsToBytes(const QByteArray &hex, bool keepTrailingDigit)
{
    const qsizetype whole = hex.size() / 2;
    const bool trailing = keepTrailingDigit && (hex.size() % 2) != 0;
    QByteArray out;
    out.reserve(whole + (trailing ? 1 : 0));
    for (qsizetype i = 0; i < whole; ++i)
        out.append(parseHexGroup(hex.constData() + 2 * i, 2));
    if (trailing)
        out.append(parseHexGroup(hex.constData() + hex.size() - 1, 1));
    return out;
}

quint16 nextKey(quint16 key, quint8 feedback)
{
    // Computed in 32 bits and truncated, so the key wraps modulo 65536.
    return static_cast<quint16>((static_cast<quint32>(key) + feedback) * KeyMultiplier + KeyAddend);
}

// Both directions feed the scrambled byte back into the key: the output when
// scrambling, the input when unscrambling.
QByteArray runScrambler(const QByteArray &text, quint16 key, bool feedOutput)
{
    QByteArray out(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const quint8 in = static_cast<quint8>(text[i]);
        const quint8 res = in ^ static_cast<quint8>(key >> 8);
        out[i] = static_cast<char>(res);
        // Feeding back the scrambled byte in both directions keeps the two keys in step, which is
        // why unscrambling restores the text.
        key = nextKey(key, feedOutput ? res : in);
    }
    return out;
}

} // namespace

QByteArray RemoveSpaces(const QByteArray &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (char c : text)
        if (c != ' ')
            out.append(c);
    return out;
}

QByteArray StrToHex(const QByteArray &text)
{
    // toHex writes lower-case digits; toUpper makes them upper case.
    return text.toHex().toUpper();
}

QByteArray HexToStr(const QByteArray &hex)
{
    return hexGroupsToBytes(hex, true);
}

QByteArray HexPairsToStr(const QByteArray &hex)
{
    return hexGroupsToBytes(hex, false);
}

QByteArray ScrambleText(const QByteArray &text, quint16 startKey)
{
    return runScrambler(text, startKey, true);
}

QByteArray UnscrambleText(const QByteArray &text, quint16 startKey)
{
    return runScrambler(text, startKey, false);
}
