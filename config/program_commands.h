#pragma once
// The set-commands of a programming run, built from the form's values.
// Each command is built just before it is sent, from the values at that
// moment, so a change in the middle of a run only affects later commands.
#include <QByteArray>
#include <QList>
#include <optional>

struct ProgramEntries {
    int securityIndex = 0;      // CBPSKorWEP: 0 WPA/WPA2, 1 WEP (Shared), 2 WEP (Open), -1 none
    int networkModeIndex = 0;   // LBNetworkMode: 0 Bridged, 1 Routed, 2 Routed (DHCP)
    QByteArray ssid;
    QByteArray passPhrase;
    int keyTypeIndex = 0;       // CBAthenticationType: 0 128/hex, 1 128/ascii, 2 64/hex, 3 64/ascii
    int keySelectIndex = 0;     // CBKeySelect: 0 Unselected, 1..4 Key n
    QByteArray keys[4];
    QByteArray wlanIp, wlanSubnet, wlanGateway;
    QByteArray dvrIp, dvrSubnet, dvrGateway;
    int roamLevel = 75;         // RoamLevel position: magnitude of the dBm level
    int roamPeriod = 60;        // RoamTriggerPeriod position: seconds
};

// A run walks the steps 0 .. ProgramStepCount-1 in order. A step may send
// nothing with the current values (the routing rule when bridged, the mode
// command with an unknown mode); then it is skipped.
constexpr int ProgramStepCount = 9;

// The command text of one step (between the unit id and the carriage
// return), or nothing when this step sends nothing. Out-of-range steps give
// nothing.
std::optional<QByteArray> BuildProgramCommand(const ProgramEntries &entries, int step);

// Every command of a run built from one set of values.
QList<QByteArray> BuildProgramCommands(const ProgramEntries &entries);

// The keyword of a command text: ",#SETSSID,HomeNet" gives "SETSSID". What
// people are told about a command: its arguments may hold a secret.
QByteArray CommandKeyword(const QByteArray &commandText);

// The WEP key list that is scrambled into the WEP command: key select index,
// then the four keys, comma-separated; ASCII keys go as hexadecimal digits.
QByteArray WepKeyList(const ProgramEntries &entries);

// The radio mode command of the "Set Cap" button.
QByteArray RadioModeCommand(const QByteArray &mode);

// Asks the unit for its settings.
inline constexpr char GetSettingsCommand[] = ",#GETSETTINGS";

// Encodes and decodes the default pass phrase through the unit transport form.
QByteArray SecretTextSelfTest();
