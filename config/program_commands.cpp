/*
 * Turns ProgramEntries into the unit's set-command texts. Each step of the Step enumeration maps
 * to one command, chosen by the security and network mode indexes, and BuildProgramCommands walks
 * the steps in order and drops those that send nothing. The pass phrase and the WEP key list leave
 * only in transport form: scrambled with UnitStartKey, then written as hexadecimal digits.
 */
#include "program_commands.h"

#include "secret_text.h"

namespace {

// The enumerators' values 0 to 8 are the step numbers, so their order is the order of a run and
// must stay in line with ProgramStepCount.
enum Step { RoamPeriod, RoamTrigger, Ssid, AuthType, WepType, Secret, Mode, RoutingRule, Apply };

bool isAsciiKeyType(int keyTypeIndex)
{
    return keyTypeIndex == 1 || keyTypeIndex == 3;
}

QByteArray transportForm(const QByteArray &text)
{
    return StrToHex(ScrambleText(text, UnitStartKey));
}

QByteArray address(const QByteArray &text)
{
    return RemoveSpaces(text);
}

} // namespace

// A text without the ",#" prefix is cut the same way, and one without a comma comes back whole:
// ",#SETAPPLYCHANGES" gives "SETAPPLYCHANGES".
QByteArray CommandKeyword(const QByteArray &commandText)
{
    const QByteArray body = commandText.startsWith(",#") ? commandText.mid(2) : commandText;
    const qsizetype comma = body.indexOf(',');
    return comma < 0 ? body : body.left(comma);
}

// Example: key select 2 with a hex key type and keys "AB", "", "", "" gives "2,AB,,,"; empty keys
// keep their comma, so the list always has four key slots.
QByteArray WepKeyList(const ProgramEntries &e)
{
    QByteArray list = QByteArray::number(e.keySelectIndex);
    for (const QByteArray &key : e.keys) {
        list += ',';
        list += isAsciiKeyType(e.keyTypeIndex) ? StrToHex(key) : key;
    }
    return list;
}

std::optional<QByteArray> BuildProgramCommand(const ProgramEntries &e, int step)
{
    // Only WPA/WPA2 and WEP (Open) authenticate openly; no selection counts as WEP (Shared).
    const bool wpa = e.securityIndex == 0;
    const bool openAuth = e.securityIndex == 0 || e.securityIndex == 2;
    const bool routed = e.networkModeIndex == 1;
    const bool dhcp = e.networkModeIndex == 2;

    switch (step) {
    case RoamPeriod:
        // The form keeps seconds and the unit takes milliseconds: 60 becomes 60000, with the
        // widening done before the multiplication.
        return ",#SETROAMPERIODMS," + QByteArray::number(qint64(e.roamPeriod) * 1000);
    case RoamTrigger:
        return ",#SETROAMTRIGGER," + QByteArray::number(e.roamLevel);
    case Ssid:
        return ",#SETSSID," + e.ssid;
    case AuthType:
        return QByteArray(openAuth ? ",#SETAUTHTYPE,OPEN" : ",#SETAUTHTYPE,SHARED");
    case WepType:
        return QByteArray(wpa ? ",#SETWEPTYPE,psk" : ",#SETWEPTYPE,on");
    case Secret:
        return wpa ? ",#SETPSK," + transportForm(e.passPhrase)
                   : ",#SETWEP," + transportForm(WepKeyList(e));
    case Mode:
        if (e.networkModeIndex == 0)
            return QByteArray(",#SETBRIDGED");
        if (routed)
            return ",#SETROUTED," + address(e.wlanIp) + ',' + address(e.wlanSubnet) + ','
                + address(e.wlanGateway) + ',' + address(e.dvrGateway) + ','
                + address(e.dvrSubnet);
        if (dhcp)
            return ",#SETROUTED,DHCP,DHCP,DHCP," + address(e.dvrGateway) + ','
                + address(e.dvrSubnet);
        return std::nullopt;
    case RoutingRule:
        if (routed || dhcp)
            return ",#SETROUTINGRULE," + address(e.dvrIp);
        return std::nullopt;
    case Apply:
        return QByteArray(",#SETAPPLYCHANGES");
    default:
        return std::nullopt;
    }
}

QList<QByteArray> BuildProgramCommands(const ProgramEntries &entries)
{
    QList<QByteArray> out;
    for (int step = 0; step < ProgramStepCount; ++step)
        if (auto command = BuildProgramCommand(entries, step))
            out.append(*command);
    return out;
}

QByteArray RadioModeCommand(const QByteArray &mode)
{
    return ",#SETRADIOMODE," + mode;
}

QByteArray SecretTextSelfTest()
{
    const QByteArray wire = StrToHex(ScrambleText("pgnkafqhkn", UnitStartKey));
    return UnscrambleText(HexToStr(wire), UnitStartKey);
}
