/*
 * Turns the simulator's comma-separated command-line lists into checked values (networks, unit
 * ids, firmware versions, ignored set-command keywords), and buildUnits then combines ids,
 * firmware and networks into SimUnit objects. Each parser returns an empty list for empty input.
 * On the first bad item it returns nullopt and, when error is non-null, stores a message quoting
 * that item through fail and quoted. Networks are split in two passes: splitEscaped cuts entries
 * at unescaped commas and keeps the backslashes, then cuts each entry's fields at unescaped colons
 * and drops them.
 */
#include "sim_options.h"

#include "reply_parsing.h"
#include "sim_defaults.h"
#include "sim_protocol.h"

namespace SimOptions {

namespace {

// Shared failure path for every parser: it writes the message only when the caller passed an error
// pointer, so a null pointer just gets nullopt.
template <typename T>
std::optional<T> fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return std::nullopt;
}

// Splits at every separator not preceded by a backslash. The outer split keeps
// the backslashes for the inner one; the inner split drops them.
QList<QByteArray> splitEscaped(const QByteArray &text, char separator, bool unescape)
{
    // Trace with ":" as separator and unescape on: "a\:b:c" gives "a:b" and "c". With unescape
    // off, the same input stays "a\:b:c" for the next pass.
    QList<QByteArray> parts;
    QByteArray current;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A backslash as the very last character has nothing to escape, so it falls through and is
        // kept as an ordinary character.
        if (c == '\\' && i + 1 < text.size()) {
            if (!unescape)
                current += c;
            current += text[++i];
        } else if (c == separator) {
            parts << current;
            current.clear();
        } else {
            current += c;
        }
    }
    // The text after the last separator is always appended, so "x," yields "x" and an empty part,
    // and empty input yields one empty part.
    parts << current;
    return parts;
}

QString quoted(const QByteArray &text)
{
    // Bytes are read as Latin-1, so any byte value can appear in the message without a decoding
    // failure.
    return QLatin1Char('"') + QString::fromLatin1(text) + QLatin1Char('"');
}

} // namespace

std::optional<QList<SimWifiNetwork>> parseNetworks(const QByteArray &list, QString *error)
{
    using S = SimWifiNetwork::Security;
    using Result = QList<SimWifiNetwork>;
    Result networks;
    if (list.isEmpty())
        return networks;
    for (const QByteArray &entry : splitEscaped(list, ',', false)) {
        const QList<QByteArray> f = splitEscaped(entry, ':', true);
        // Two to five fields: SSID and SIGNAL are required, and SECRET, KIND and BSSID are
        // optional in that order.
        if (f.size() < 2 || f.size() > 5)
            return fail<Result>(error, QStringLiteral("network %1: expected SSID:SIGNAL[:SECRET[:KIND[:BSSID]]]").arg(quoted(entry)));
        SimWifiNetwork n;
        n.ssid = f[0];
        if (n.ssid.isEmpty() || n.ssid.size() > SimProtocol::MaxTextArgument)
            return fail<Result>(error, QStringLiteral("network %1: SSID empty or too long").arg(quoted(entry)));
        const auto signal = ReplyParsing::wholeNumber(f[1]);
        // The signal must be a whole number between -120 and 0 inclusive, so "-65" passes and "5"
        // or "-121" fail.
        if (!signal || *signal < -120 || *signal > 0)
            return fail<Result>(error, QStringLiteral("network %1: signal must be a dBm level from -120 to 0").arg(quoted(entry)));
        n.signalDbm = *signal;
        const QByteArray secret = f.size() > 2 ? f[2] : QByteArray();
        // KIND is compared in lower case, so "WPA" and "wpa" match. Without KIND, a non-empty
        // secret means wpa and an empty one means open, so "Lab:-60:pw" is wpa and "Lab:-60" is
        // open.
        const QByteArray kind = f.size() > 3 ? f[3].toLower() : QByteArray(secret.isEmpty() ? "open" : "wpa");
        if (kind == "open") {
            n.security = S::Open;
        } else if (kind == "wpa") {
            n.security = S::Wpa;
            // The WPA pass phrase is stored as given, limited to MaxSecretBytes bytes.
            if (secret.size() > SimProtocol::MaxSecretBytes)
                return fail<Result>(error, QStringLiteral("network %1: pass phrase too long").arg(quoted(entry)));
            n.secret = secret;
        } else if (kind == "wep") {
            n.security = S::Wep;
            // A WEP secret is hex digits converted to bytes. The key must be non-empty, fit
            // MaxSecretBytes and have an even digit count, so "A1B" fails and "A1B2" gives two
            // bytes.
            const auto key = SimProtocol::hexToBytes(secret, SimProtocol::MaxSecretBytes);
            if (!key || key->isEmpty() || secret.size() % 2 != 0)
                return fail<Result>(error, QStringLiteral("network %1: WEP key must be pairs of hexadecimal digits").arg(quoted(entry)));
            n.secret = *key;
        } else {
            return fail<Result>(error, QStringLiteral("network %1: kind must be wpa, wep or open").arg(quoted(entry)));
        }
        if (f.size() > 4) {
            // The BSSID uses the same 12-hex-digit rule as unit ids and is stored in upper case.
            if (!SimProtocol::isUnitId(f[4]))
                return fail<Result>(error, QStringLiteral("network %1: BSSID must be 12 hexadecimal digits").arg(quoted(entry)));
            n.bssid = f[4].toUpper();
        }
        networks << n;
    }
    return networks;
}

std::optional<QList<QByteArray>> parseIds(const QByteArray &list, QString *error)
{
    using Result = QList<QByteArray>;
    Result ids;
    if (list.isEmpty())
        return ids;
    for (const QByteArray &item : list.split(',')) {
        QByteArray id = item;
        // Colons are removed before the check, so "00:11:AA:BB:CC:DE" becomes "0011AABBCCDE".
        id.replace(':', QByteArray());
        if (!SimProtocol::isUnitId(id))
            return fail<Result>(error, QStringLiteral("unit id %1: expected 12 hexadecimal digits").arg(quoted(item)));
        // Ids are upper-cased before the duplicate check, so "0011aabbccdd" and "0011AABBCCDD"
        // count as the same id given twice.
        id = id.toUpper();
        if (ids.contains(id))
            return fail<Result>(error, QStringLiteral("unit id %1 given twice").arg(quoted(item)));
        ids << id;
    }
    return ids;
}

std::optional<QList<QByteArray>> parseFirmware(const QByteArray &list, QString *error)
{
    using Result = QList<QByteArray>;
    Result versions;
    if (list.isEmpty())
        return versions;
    for (const QByteArray &item : list.split(',')) {
        // Items must be 1 to 64 bytes. The loop then rejects any byte at or below space, DEL and
        // above, and ":". Commas never arrive because the list was already split at them.
        bool ok = !item.isEmpty() && item.size() <= 64;
        for (char c : item)
            ok = ok && c > ' ' && c < 127 && c != ':';
        if (!ok)
            return fail<Result>(error, QStringLiteral("firmware version %1: expected printable text such as 2.5.0").arg(quoted(item)));
        versions << item;
    }
    return versions;
}

bool isCommandKeyword(const QByteArray &text)
{
    bool ok = !text.isEmpty() && text.size() <= 32;
    // The text is upper-cased first, so letters of either case pass and any digit, space or
    // punctuation fails. At most 32 characters.
    for (char c : text.toUpper())
        ok = ok && c >= 'A' && c <= 'Z';
    return ok;
}

std::optional<QList<QByteArray>> parseIgnoredCommands(const QByteArray &list, QString *error)
{
    using Result = QList<QByteArray>;
    Result keywords;
    if (list.isEmpty())
        return keywords;
    for (const QByteArray &item : list.split(',')) {
        // Keywords are stored upper-cased and must begin with SET, so "setpsk" becomes "SETPSK"
        // and "STATUS" is refused.
        const QByteArray keyword = item.toUpper();
        if (!keyword.startsWith("SET") || !isCommandKeyword(keyword))
            return fail<Result>(error, QStringLiteral("command %1: expected a set-command keyword such as SETSSID").arg(quoted(item)));
        keywords << keyword;
    }
    return keywords;
}

std::optional<QList<SimUnit>> buildUnits(int count, const QList<QByteArray> &ids, const QList<QByteArray> &firmware,
                                         const QList<SimWifiNetwork> &networks, QString *error)
{
    using Result = QList<SimUnit>;
    // A count of 0 means one unit per given id, with at least one. For example, three ids and
    // count 0 give three units.
    if (count == 0)
        count = qMax(1, int(ids.size()));
    // This also rejects negative counts.
    if (count < 1 || count > 250)
        return fail<Result>(error, QStringLiteral("number of units must be 1 to 250"));
    if (ids.size() > count)
        return fail<Result>(error, QStringLiteral("%1 unit ids given for %2 units").arg(ids.size()).arg(count));
    Result units;
    int generated = 0;
    for (int i = 0; i < count; ++i) {
        QByteArray id;
        if (i < ids.size()) {
            id = ids[i];
        } else {
            // Generated ids come from SimDefaults::unitId with a counter shared across the loop.
            // Any result that equals a given id is skipped, so given and generated ids never
            // collide.
            do
                id = SimDefaults::unitId(generated++);
            while (ids.contains(id));
        }
        // Firmware is taken by position and the last entry is repeated. Versions {"2.5.0","2.4.9"}
        // for four units give 2.5.0, 2.4.9, 2.4.9, 2.4.9. With no versions, every unit gets
        // "2.5.0".
        const QByteArray fw = firmware.isEmpty() ? QByteArray("2.5.0") : firmware[qMin(i, int(firmware.size()) - 1)];
        units << SimUnit(id, fw, networks);
    }
    return units;
}

} // namespace SimOptions
