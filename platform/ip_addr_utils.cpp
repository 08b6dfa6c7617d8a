/*
 * Validates dotted IPv4 text by converting it to a fixed 12-digit form and checking that form, and
 * raises VeltraError with a message on any problem. GetIPOctet validates before it returns one
 * piece.
 */
#include "ip_addr_utils.h"
#include "str_functions.h"
#include "veltra_error.h"

namespace {

constexpr int MaxDottedLength = 15;
constexpr int FixedLength = 12;

[[noreturn]] void fail(const QString &message)
{
    throw VeltraError(message);
}

QString latin1(const QByteArray &text)
{
    return QString::fromLatin1(text);
}

} // namespace

QByteArray GetToken(const QByteArray &text, int n, char delimiter)
{
    return GetFieldUntrimmed(text, QByteArray(1, delimiter), n);
}

int CountChar(const QByteArray &text, char c)
{
    return int(text.count(c));
}

QByteArray RemoveChars(const QByteArray &text, const QByteArray &chars)
{
    QByteArray result;
    result.reserve(text.size());
    for (char c : text) {
        if (!chars.contains(c))
            result.append(c);
    }
    return result;
}

bool IsAllDigits(const QByteArray &text)
{
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

QByteArray IPStrToFixed(const QByteArray &dotted)
{
    const QString s = latin1(dotted);
    if (dotted.size() > MaxDottedLength)
        fail(QStringLiteral("Illegal length for IPString![%1(%2)]").arg(s, QString::number(dotted.size())));
    if (CountChar(dotted, '.') != 3)
        fail(QStringLiteral("Must include exactly 3 dots! [%1]").arg(s));
    QByteArray fixed;
    for (int i = 1; i <= 4; ++i) {
        const QByteArray piece = GetToken(dotted, i, '.');
        if (piece.isEmpty() || piece.size() > 3)
            fail(QStringLiteral("IPAddress must include 4 pieces of length 1..3. IPAddressString[%1]").arg(s));
        // "01" is refused, while a lone "0" is allowed.
        if (piece.size() > 1 && piece.at(0) == '0')
            fail(QStringLiteral("Leading zero not allowed. IPAddressString[%1]").arg(s));
        fixed += QByteArray(3 - piece.size(), '0') + piece;
    }
    return RemoveChars(fixed, QByteArrayLiteral("."));
}

void CheckFixedIP(const QByteArray &fixed, const QByteArray &dotted)
{
    const QString s = latin1(dotted);
    if (fixed.size() != FixedLength)
        fail(QStringLiteral("Illegal length for IPString![%1 (Length:%2) ]").arg(s, QString::number(fixed.size())));
    for (int group = 0; group < 4; ++group) {
        if (!IsAllDigits(fixed.mid(group * 3, 3)))
            fail(QStringLiteral("%1. IPAddressString[%2]").arg(QStringLiteral("IP Address contains illegal symbols"), s));
    }
    for (int group = 0; group < 4; ++group) {
        // Reached only after the loop above proved that each group is three digits, so toInt()
        // reads a real number.
        if (fixed.mid(group * 3, 3).toInt() > 255)
            fail(QStringLiteral("Triplets must be of range 0..255  IPAddressString[%1]").arg(s));
    }
}

void CheckIPString(const QByteArray &dotted)
{
    CheckFixedIP(IPStrToFixed(dotted), dotted);
}

int GetIPOctet(const QByteArray &dotted, quint8 n)
{
    CheckIPString(dotted);
    // The whole address is validated first, so an invalid address raises even when n is out of
    // range; a valid one with n outside 1 to 4 gives 0.
    if (n < 1 || n > 4)
        return 0;
    return GetToken(dotted, n, '.').toInt();
}
