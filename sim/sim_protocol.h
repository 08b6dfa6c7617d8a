#pragma once
// The unit's side of the text protocol on port 50000: reading the commands the
// program broadcasts and framing the replies a unit sends back. Plain
// functions over bytes, so the simulator's behaviour is tested without sockets.
#include <QByteArray>
#include <QList>
#include <optional>

namespace SimProtocol {

constexpr int UnitIdLength = 12;
// The program's send buffer: no real command is longer.
constexpr int MaxCommandBytes = 1001;
// The program ignores longer datagrams, so no reply may exceed it.
constexpr int MaxReplyBytes = 2048;
// The secret text routine counts bytes in 8 bits; a unit refuses more.
constexpr int MaxSecretBytes = 255;
// Longest text argument a unit stores (SSID, addresses, radio mode). Keeps
// the settings reply within MaxReplyBytes whatever was programmed.
constexpr int MaxTextArgument = 255;

// A command as broadcast by the program: unit id, ",#", keyword, optionally
// "," and the arguments, then one carriage return.
struct Command {
    QByteArray unitId;      // as sent: 12 characters, or empty
    QByteArray keyword;     // for example "STATUS", "SETSSID"
    QByteArray arguments;   // everything after the keyword's ",", commas kept
    bool hasArguments = false;
};

// Reads one datagram as a command; nullopt when it does not have the command
// layout (wrong length, no terminator, no ",#" right after a 12-character or
// empty unit id).
std::optional<Command> parseCommand(const QByteArray &datagram);

// A reply of some unit (id, ",*", ...), such as the simulator's own broadcasts
// coming back to it. Such datagrams are neither commands nor logged.
bool isUnitReply(const QByteArray &datagram);

// unit id, ",*", keyword, ",", payload, carriage return.
QByteArray reply(const QByteArray &unitId, const QByteArray &keyword, const QByteArray &payload);

// 12 hexadecimal digits.
bool isUnitId(const QByteArray &text);

// Hexadecimal digits only (any letter case) and at most maxBytes bytes when
// converted; nullopt otherwise. Odd lengths follow HexToStr (last digit alone).
std::optional<QByteArray> hexToBytes(const QByteArray &hex, int maxBytes);

// Pass phrases and keys on the wire: StrToHex of ScrambleText with the unit
// start key, and back. decodeSecret refuses anything that is not such a form.
QByteArray encodeSecret(const QByteArray &clear);
std::optional<QByteArray> decodeSecret(const QByteArray &transportHex);

// A stable access point address for a network given without one: 12 upper-case
// hexadecimal digits, locally administered, never all zeros.
QByteArray derivedBssid(const QByteArray &ssid);

} // namespace SimProtocol
