/*
 * Checks ProgramEntries against the limits the window's controls would keep, collecting one
 * message per problem instead of stopping at the first, and converts unit ids between their typed
 * and listed forms. WEP keys are checked one by one (length, hex digits, control bytes) and,
 * through ProgramButtonAllowed, as the program button judges them. Each address goes through
 * CheckIPString, whose VeltraError becomes a message.
 */
#include "program_validation.h"

#include "form_rules.h"
#include "ip_addr_utils.h"
#include "veltra_error.h"

#include <cctype>

namespace {

bool hasControlCharacter(const QByteArray &text)
{
    // Bytes are compared as unsigned, so Latin-1 characters above 127 are not counted as control
    // characters.
    for (char c : text)
        if (quint8(c) < 32 || quint8(c) == 127)
            return true;
    return false;
}

bool isHex(const QByteArray &text)
{
    // The cast keeps std::isxdigit defined for bytes above 127; an empty text counts as
    // hexadecimal.
    for (char c : text)
        if (!std::isxdigit(quint8(c)))
            return false;
    return true;
}

} // namespace

QStringList ProgramEntriesProblems(const ProgramEntries &e)
{
    QStringList problems;
    const bool wpa = e.securityIndex == 0;
    const bool wep = IsWepSecurity(e.securityIndex);
    if (!wpa && !wep)
        problems << QStringLiteral("security: choose wpa, wep-open or wep-shared");
    if (e.ssid.isEmpty())
        problems << QStringLiteral("ssid: the network name is empty");
    else if (hasControlCharacter(e.ssid))
        problems << QStringLiteral("ssid: holds a control character (a line break?)");
    if (wpa) {
        if (e.passPhrase.size() < 8 || e.passPhrase.size() > 63)
            problems << QStringLiteral("passphrase: %1 characters; a pass phrase has 8 to 63")
                            .arg(e.passPhrase.size());
        if (hasControlCharacter(e.passPhrase))
            problems << QStringLiteral("passphrase: holds a control character (a line break?)");
    }
    if (wep) {
        const std::optional<WepKeyType> type = WepKeyTypeAt(e.keyTypeIndex);
        if (!type) {
            problems << QStringLiteral("key_type: choose 128-hex, 128-ascii, 64-hex or 64-ascii");
        } else {
            // The unit and SSID inputs are filled with a selected unit and a one-character SSID,
            // leaving the key fields to decide the rule's answer.
            ProgramButtonInputs in;
            in.unitSelected = true;
            in.ssidLength = 1;
            in.securityIndex = e.securityIndex;
            in.keyTypeIndex = e.keyTypeIndex;
            in.keySelectIndex = e.keySelectIndex;
            for (int k = 0; k < 4; ++k) {
                in.keyLengths[size_t(k)] = int(e.keys[k].size());
                if (e.keys[k].size() > type->length)
                    problems << QStringLiteral("key %1: %2 characters; this key type takes %3")
                                    .arg(k + 1).arg(e.keys[k].size()).arg(type->length);
                if (type->hexOnly && !isHex(e.keys[k]))
                    problems << QStringLiteral("key %1: only hexadecimal digits 0-9, A-F fit this key type").arg(k + 1);
                if (!type->hexOnly && hasControlCharacter(e.keys[k]))
                    problems << QStringLiteral("key %1: holds a control character (a line break?)").arg(k + 1);
            }
            // The key index is checked first, so an index outside 1 to 4 gets its own message
            // instead of the combined key rule's.
            if (e.keySelectIndex < 1 || e.keySelectIndex > 4)
                problems << QStringLiteral("key_index: choose the key to use, 1 to 4");
            else if (!ProgramButtonAllowed(in))
                problems << QStringLiteral("keys: key %1 must hold exactly %2 characters, and the keys together "
                                           "one to four keys' worth")
                                .arg(e.keySelectIndex).arg(type->length);
        }
    }
    if (e.networkModeIndex < 0 || e.networkModeIndex > 2)
        problems << QStringLiteral("mode: choose bridged, routed or dhcp");
    const struct { const char *name; const QByteArray &value; } addresses[] = {
        {"wlan_ip", e.wlanIp},   {"wlan_subnet", e.wlanSubnet}, {"wlan_gateway", e.wlanGateway},
        {"dvr_ip", e.dvrIp},     {"dvr_subnet", e.dvrSubnet},   {"dvr_gateway", e.dvrGateway},
    };
    for (const auto &a : addresses) {
        try {
            // All six addresses are checked whatever the mode, including those a bridged run does
            // not send.
            CheckIPString(a.value);
        } catch (const VeltraError &err) {
            problems << QStringLiteral("%1: '%2' is not an IPv4 address (%3)")
                            .arg(QLatin1String(a.name), QString::fromLatin1(a.value), err.text());
        }
    }
    if (e.roamLevel < 70 || e.roamLevel > 90)
        problems << QStringLiteral("roam_level: %1; the roam trigger level is 70 to 90 (-70 to -90 dBm)").arg(e.roamLevel);
    if (e.roamPeriod < 10 || e.roamPeriod > 150)
        problems << QStringLiteral("roam_period: %1; the roam trigger period is 10 to 150 seconds").arg(e.roamPeriod);
    return problems;
}

std::optional<QByteArray> ParseUnitId(const QString &text)
{
    QByteArray id = text.trimmed().toLatin1();
    // A 17-character id must have one and the same separator at positions 2, 5, 8, 11 and 14, so
    // mixed ":" and "-" are refused; removing the separator also removes any stray one elsewhere,
    // which then fails the 12-digit check.
    if (id.size() == 17) {
        const char sep = id[2];
        if (sep != ':' && sep != '-')
            return std::nullopt;
        for (int i = 2; i < 17; i += 3)
            if (id[i] != sep)
                return std::nullopt;
        id.replace(sep, "");
    }
    // Example: " 00-1a-2b-3c-4d-5e " trims to 17 characters and gives "001A2B3C4D5E", as does
    // "001a2b3c4d5e" typed without separators.
    if (id.size() != 12 || !isHex(id))
        return std::nullopt;
    return id.toUpper();
}

QString UnitIdDisplay(const QByteArray &unitId)
{
    QString text;
    for (int i = 0; i < unitId.size(); ++i) {
        // A colon goes before every even position but the first: "001A2B3C4D5E" gives
        // "00:1A:2B:3C:4D:5E".
        if (i && i % 2 == 0)
            text += QLatin1Char(':');
        text += QLatin1Char(unitId[i]);
    }
    return text;
}
