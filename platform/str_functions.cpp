/*
 * Byte-string helpers with 1-based positions, built on one private search, findFrom. It converts
 * to QByteArray's 0-based indexOf and back, so that 0 means not found. GetFieldUntrimmed walks
 * delimiter hits with it, GetField trims that result with TrimText, and PosFrom re-bases a hit on
 * its own start. MidText clamps a 1-based slice, and bytes 0..32 and 128..255 are the low and high
 * classes used by trimming and FilterChars.
 */
#include "str_functions.h"

namespace {

bool isLowByte(char c)
{
    return static_cast<unsigned char>(c) <= 32;
}

bool isHighByte(char c)
{
    return static_cast<unsigned char>(c) >= 128;
}

// 1-based position of the first occurrence of needle starting at 1-based
// position from; 0 when there is none. An empty needle is never found.
qsizetype findFrom(const QByteArray &text, const QByteArray &needle, qsizetype from)
{
    if (needle.isEmpty() || from < 1 || from > text.size())
        return 0;
    // indexOf gives -1 when the needle is absent, so adding 1 yields 0 for none and the 1-based
    // position otherwise.
    return text.indexOf(needle, from - 1) + 1;
}

} // namespace

QByteArray TrimText(const QByteArray &text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && isLowByte(text.at(first)))
        ++first;
    while (last > first && isLowByte(text.at(last - 1)))
        --last;
    return text.mid(first, last - first);
}

QByteArray GetFieldUntrimmed(const QByteArray &text, const QByteArray &delimiter, int n)
{
    if (n < 1)
        return {};
    qsizetype p = findFrom(text, delimiter, 1);
    if (n == 1)
        return p == 0 ? text : text.left(p - 1);
    qsizetype b = 0;
    for (int i = 1; i < n; ++i) {
        // b is the 1-based position of the delimiter before the wanted field. For "a,b,c" with n =
        // 2: p starts at 2, the loop sets b = 2 and p = 4, and mid(2, 1) gives "b".
        b = p;
        if (b == 0)
            return {};
        p = findFrom(text, delimiter, b + 1);
    }
    // The field runs from b + 1 up to p - 1, or to the end when p is 0.
    if (p == 0)
        return text.mid(b);
    return text.mid(b, p - 1 - b);
}

QByteArray GetField(const QByteArray &text, const QByteArray &delimiter, quint8 n)
{
    return TrimText(GetFieldUntrimmed(text, delimiter, n));
}

int PosFrom(int start, const QByteArray &text, const QByteArray &keyword)
{
    const qsizetype from = start < 1 ? 1 : start;
    if (from > text.size())
        return 0;
    const qsizetype at = findFrom(text, keyword, from);
    // at counts from the start of the text, so it is re-based on from: start 3 with the keyword at
    // byte 5 gives 3.
    return at == 0 ? 0 : int(at - from + 1);
}

QByteArray MidText(const QByteArray &text, int start, int count)
{
    qint64 first = start;
    qint64 length = count;
    if (first < 1) {
        // Counting in qint64 keeps count minus a very negative start from overflowing int. For
        // start -1 and count 5, two bytes come off the count, leaving bytes 1..3.
        length -= 1 - first;
        first = 1;
    }
    if (length <= 0 || first > text.size())
        return {};
    // The length is clamped to what remains from first to the end.
    return text.mid(qsizetype(first - 1), qsizetype(qMin<qint64>(length, text.size() - first + 1)));
}

QByteArray FilterChars(const QByteArray &text, bool dropLow, bool dropHigh)
{
    QByteArray result;
    result.reserve(text.size());
    for (char c : text) {
        if ((dropLow && isLowByte(c)) || (dropHigh && isHighByte(c)))
            continue;
        result.append(c);
    }
    return result;
}
