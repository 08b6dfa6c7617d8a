/*
 * Byte-level helpers for the unit's side of the protocol. parseCommand recognises a command
 * datagram, reply frames an answer, and the hex helpers convert and check hexadecimal text.
 * encodeSecret and decodeSecret wrap ScrambleText and UnscrambleText with UnitStartKey around that
 * hex form. derivedBssid hashes an SSID into a repeatable access point address.
 */
#include "sim_protocol.h"

#include "secret_text.h"

#include <exception>

namespace SimProtocol {

namespace {

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

bool allHexDigits(const QByteArray &text)
{
    for (char c : text)
        if (!isHexDigit(c))
            return false;
    return true;
}

} // namespace

std::optional<Command> parseCommand(const QByteArray &datagram)
{
    // The datagram must end in a carriage return and stay within MaxCommandBytes. Shorter than 3
    // bytes cannot hold even ",#" and the terminator.
    if (datagram.size() < 3 || datagram.size() > MaxCommandBytes || !datagram.endsWith('\r'))
        return std::nullopt;
    const QByteArray body = datagram.left(datagram.size() - 1);
    // The id is 12 characters, or nothing when the program had no unit selected.
    qsizetype idLength = -1;
    // The empty-id form is tried first, so ",#STATUS\r" gives an empty id, and
    // "0011AABBCCDD,#STATUS\r" gives the 12-character id.
    if (body.startsWith(",#"))
        idLength = 0;
    else if (body.size() >= UnitIdLength + 2 && body.mid(UnitIdLength, 2) == ",#")
        idLength = UnitIdLength;
    if (idLength < 0)
        return std::nullopt;

    Command command;
    command.unitId = body.left(idLength);
    const QByteArray text = body.mid(idLength + 2);
    const qsizetype comma = text.indexOf(',');
    // Only the first comma splits keyword from arguments. ",#SETSSID,My,Net\r" gives keyword
    // SETSSID and arguments "My,Net". "SETSSID,\r" still sets hasArguments with empty arguments.
    if (comma < 0) {
        command.keyword = text;
    } else {
        command.keyword = text.left(comma);
        command.arguments = text.mid(comma + 1);
        command.hasArguments = true;
    }
    // ",#\r" or ",#,x\r" have no keyword and are not commands.
    if (command.keyword.isEmpty())
        return std::nullopt;
    return command;
}

bool isUnitReply(const QByteArray &datagram)
{
    // Both markers are checked so that a command whose arguments happen to contain ",*" is not
    // taken for a reply.
    return datagram.contains(",*") && !datagram.contains(",#");
}

QByteArray reply(const QByteArray &unitId, const QByteArray &keyword, const QByteArray &payload)
{
    QByteArray out;
    out.reserve(unitId.size() + keyword.size() + payload.size() + 4);
    out += unitId;
    out += ",*";
    out += keyword;
    out += ',';
    out += payload;
    out += '\r';
    return out;
}

bool isUnitId(const QByteArray &text)
{
    return text.size() == UnitIdLength && allHexDigits(text);
}

std::optional<QByteArray> hexToBytes(const QByteArray &hex, int maxBytes)
{
    // The byte count rounds up, so an odd digit counts as a byte. With maxBytes 255, 510 digits
    // pass and 511 fail. Empty text passes and yields no bytes.
    if (!allHexDigits(hex) || (hex.size() + 1) / 2 > maxBytes)
        return std::nullopt;
    // Any standard exception from HexToStr becomes nullopt, so callers only have to check the
    // optional.
    try {
        return HexToStr(hex);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

QByteArray encodeSecret(const QByteArray &clear)
{
    return StrToHex(ScrambleText(clear, UnitStartKey));
}

std::optional<QByteArray> decodeSecret(const QByteArray &transportHex)
{
    // The transport form is always whole pairs; an odd digit means damage.
    if (transportHex.size() % 2 != 0)
        return std::nullopt;
    const auto scrambled = hexToBytes(transportHex, MaxSecretBytes);
    if (!scrambled)
        return std::nullopt;
    return UnscrambleText(*scrambled, UnitStartKey);
}

QByteArray derivedBssid(const QByteArray &ssid)
{
    // FNV-1a: the same SSID gives the same address in every run.
    quint64 h = 14695981039346656037ull;
    for (char c : ssid) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    QByteArray mac(6, '\0');
    // The fixed first byte 0x02 keeps the address out of the all-zero form used by status replies
    // for no network.
    mac[0] = '\x02'; // locally administered, unicast
    for (int i = 1; i < 6; ++i)
        mac[i] = static_cast<char>((h >> (8 * (i - 1))) & 0xFF);
    return mac.toHex().toUpper();
}

} // namespace SimProtocol
