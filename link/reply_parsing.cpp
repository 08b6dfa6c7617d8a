/*
 * Pure helpers that cut fields out of the units' reply texts at fixed offsets and reshape ids and
 * MACs by inserting or removing colons; versionNumber builds on wholeNumber and GetField.
 */
#include "reply_parsing.h"
#include "int_text.h"
#include "str_functions.h"


namespace ReplyParsing {

QByteArray insertAt(QByteArray text, int pos, char ch)
{
    if (pos < 1 || pos > text.size() + 1)
        return text;
    return text.insert(pos - 1, ch);
}

std::optional<int> wholeNumber(const QByteArray &text)
{
    return TextToInt(text);
}

QByteArray unitIdFromHeartbeat(const QByteArray &raw)
{
    return raw.left(12).toUpper();
}

QByteArray unitEntry(const QByteArray &unitId)
{
    QByteArray entry = unitId;
    // Positions ascend, so each inserted colon shifts the rest: "001122334455" gets ":" before its
    // 3rd character, then before the new 6th, and so on, giving "00:11:22:33:44:55".
    for (int pos : {3, 6, 9, 12, 15})
        entry = insertAt(entry, pos, ':');
    return entry;
}

QByteArray unitIdFromEntry(const QByteArray &entry)
{
    QByteArray id = entry;
    return id.replace(":", "");
}

QByteArray statusPayload(const QByteArray &raw)
{
    return raw.mid(21);
}

QByteArray accessPointMac(const QByteArray &field)
{
    QByteArray mac = field;
    // Positions descend, so an insertion never moves the places still to come: 11 puts ":" before
    // "55", then 9 before "44", down to 3.
    for (int pos : {11, 9, 7, 5, 3})
        mac = insertAt(mac, pos, ':');
    return mac;
}

std::optional<int> signalPictureForLevel(int dBm)
{
    if (dBm >= 0)
        return std::nullopt;
    // Example: -85 dBm is above -90 but at most -83, so picture 1.
    if (dBm <= -90)
        return 0;
    if (dBm <= -83)
        return 1;
    if (dBm <= -79)
        return 2;
    if (dBm <= -69)
        return 3;
    return 4;
}

std::optional<QByteArray> siteEntry(const QByteArray &raw)
{
    if (!raw.contains("*SITESURVEY"))
        return std::nullopt;
    QByteArray text = raw.left(raw.size() - 1).mid(24);
    if (text.isEmpty())
        return std::nullopt;
    // The payload's first byte is overwritten by "[", not kept.
    text[0] = '[';
    text += ']';
    return text;
}

QByteArray ssidFromSiteEntry(const QByteArray &entry)
{
    QByteArray rest = entry.mid(1);
    const int comma = rest.indexOf(',');
    return comma >= 0 ? rest.left(comma) : rest;
}

QByteArray versionText(const QByteArray &raw)
{
    return raw.mid(22);
}

std::optional<quint32> versionNumber(const QByteArray &text)
{
    quint32 number = 0;
    for (int field = 1, shift = 16; field <= 3; ++field, shift -= 8) {
        const auto part = wholeNumber(GetField(text, ".", quint8(field)));
        if (!part)
            return std::nullopt;
        // "2.5.0" gives 2 << 16 | 5 << 8 | 0 = 0x20500.
        number |= quint32(*part) << shift;
    }
    return number;
}

} // namespace ReplyParsing
