// A simulated unit against the program's own command builder and reply readers.
#include "program_commands.h"
#include "reply_parsing.h"
#include "secret_text.h"
#include "settings_reply.h"
#include "sim_protocol.h"
#include "sim_unit.h"
#include "str_functions.h"
#include "unit_message.h"

#include <QTest>

using Datagrams = QList<QByteArray>;
using Assignments = QList<FormAssignment>;
using Security = SimWifiNetwork::Security;

namespace {

// WepKey13 is a 13-byte WEP key built from 26 hex digits.
const QByteArray Id = "0011AABBCCDD";
const QByteArray WepKey13 = QByteArray::fromHex("0102030405060708090A0B0C0D");

// One network of each security kind. The WEP SSID contains a comma on purpose. Site-survey replies
// follow this order.
QList<SimWifiNetwork> testNetworks()
{
    return {
        {"HomeNet", -65, Security::Wpa, "secret-pass", "001122334455"},
        {"Cam,WEP", -80, Security::Wep, WepKey13, "00AABBCCDDEE"},
        {"Guest", -90, Security::Open, {}, "0A0B0C0D0E0F"},
    };
}

// Firmware 2.5.0 is recent enough to answer GETSETTINGS, as oldFirmwareHasNoSettingsReport shows.
SimUnit makeUnit()
{
    return SimUnit(Id, "2.5.0", testNetworks());
}

// The id defaults to the unit under test. Passing another id, or an empty one, builds a command
// that unit must ignore.
QByteArray command(const QByteArray &text, const QByteArray &unitId = Id)
{
    return UnitMessage::buildCommand(unitId, text);
}

// What the program sends for one programming run, apply command included.
Datagrams runProgramming(SimUnit &unit, const ProgramEntries &entries)
{
    Datagrams replies;
    for (const QByteArray &text : BuildProgramCommands(entries))
        replies += unit.handleCommand(command(text));
    return replies;
}

// securityIndex 0 selects WPA, read back as CBPSKorWEP 0. The WLAN and DVR addresses are filled in
// for every mode, but in bridged mode the unit keeps none of them.
ProgramEntries wpaEntries(const QByteArray &ssid, const QByteArray &phrase)
{
    ProgramEntries e;
    e.securityIndex = 0;
    e.ssid = ssid;
    e.passPhrase = phrase;
    e.wlanIp = "10.0.0.200";
    e.wlanSubnet = "255.255.255.0";
    e.wlanGateway = "10.0.0.254";
    e.dvrIp = "192.168.10.30";
    e.dvrSubnet = "255.255.255.0";
    e.dvrGateway = "192.168.10.249";
    return e;
}

// Starts from the WPA entries with the WEP network's SSID and an empty pass phrase. Only the first
// four keys are copied, so extra keys are ignored. The tests show keySelect as a 1-based slot
// number, for example 3 picks the third key.
ProgramEntries wepEntries(int security, int keyType, int keySelect, const QList<QByteArray> &keys)
{
    ProgramEntries e = wpaEntries("Cam,WEP", {});
    e.securityIndex = security;
    e.keyTypeIndex = keyType;
    e.keySelectIndex = keySelect;
    for (int i = 0; i < 4 && i < keys.size(); ++i)
        e.keys[i] = keys[i];
    return e;
}

// The reply shape the unit must produce: id, ",*", keyword, a comma, the payload, and a carriage
// return as the only terminator.
QByteArray reply(const QByteArray &keyword, const QByteArray &payload)
{
    return Id + ",*" + keyword + ',' + payload + '\r';
}

} // namespace

// Declaring these types as metatypes lets them be used as data columns and fetched with QFETCH.
Q_DECLARE_METATYPE(ProgramEntries)
Q_DECLARE_METATYPE(SimSettings)
Q_DECLARE_METATYPE(FormAssignment)

class TestSimUnit : public QObject {
    Q_OBJECT
private slots:
    void repliesOfAFreshUnit_data();
    void repliesOfAFreshUnit();
    void settingsKeptFromTheProgramsCommands_data();
    void settingsKeptFromTheProgramsCommands();
    void statusAfterRestart_data();
    void statusAfterRestart();
    void settingsReplyReadByTheProgram_data();
    void settingsReplyReadByTheProgram();
    void repliesParseThroughTheProgramsReaders();
    void malformedSetCommandsChangeNothing_data();
    void malformedSetCommandsChangeNothing();
    void longestSettingsStillFitOneDatagram();
    void otherUnitsCommandsIgnored();
    void infoNeverCarriesSecrets();
    void silentAfterCommands_data();
    void silentAfterCommands();
    void silentAfterACommand();
    void ignoredCommandsKeepOldValues();
    void oldFirmwareHasNoSettingsReport_data();
    void oldFirmwareHasNoSettingsReport();
    void refusedPassPhraseAssociates();
    void scriptedLevels();
    void driftStaysNearItsNetwork();
    void signalModels_data();
    void signalModels();
};

// A fresh unit has no settings, so STATUS reports not associated with level 0 and an all-zero
// BSSID.
void TestSimUnit::repliesOfAFreshUnit_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<Datagrams>("replies");

    QTest::newRow("status") << command(",#STATUS") << Datagrams{reply("STATUS", "NOT ASSOCIATED,0,000000000000")};
    QTest::newRow("version") << command(",#VERSION") << Datagrams{reply("VERSION", "2.5.0")};
    QTest::newRow("site survey, one reply per network")
        << command(",#SITESURVEY")
        << Datagrams{reply("SITESURVEY", "HomeNet,-65,WPA2,001122334455"),
                     reply("SITESURVEY", "Cam,WEP,-80,WEP,00AABBCCDDEE"),
                     reply("SITESURVEY", "Guest,-90,OPEN,0A0B0C0D0E0F")};
    // The id is matched without regard to case, but keywords are not: the lowercase "status" row
    // below gets no answer.
    QTest::newRow("id in lower case") << command(",#VERSION", "0011aabbccdd") << Datagrams{reply("VERSION", "2.5.0")};
    // Set-commands and the apply command are taken silently, with no reply datagram.
    QTest::newRow("set-command: no answer") << command(",#SETSSID,HomeNet") << Datagrams{};
    QTest::newRow("apply: no answer") << command(",#SETAPPLYCHANGES") << Datagrams{};
    QTest::newRow("another unit") << command(",#STATUS", "0011AABBCCDE") << Datagrams{};
    QTest::newRow("no unit selected") << command(",#GETINFO", {}) << Datagrams{};
    QTest::newRow("no terminator") << QByteArray(Id + ",#STATUS") << Datagrams{};
    // Anything after the carriage return, even a line feed, makes the whole datagram invalid.
    QTest::newRow("line feed after terminator") << QByteArray(Id + ",#STATUS\r\n") << Datagrams{};
    QTest::newRow("keyword in lower case") << command(",#status") << Datagrams{};
    QTest::newRow("unknown keyword") << command(",#REBOOT") << Datagrams{};
    // A datagram with ",*" is another unit's reply, not a command, so it is never answered.
    QTest::newRow("a unit's reply") << reply("STATUS", "AUTHENTICATED,-65,001122334455") << Datagrams{};
    // MaxCommandBytes of argument plus the prefix pushes the datagram past that limit, so it is
    // dropped whole.
    QTest::newRow("longer than the program's send buffer")
        << command(",#SETSSID," + QByteArray(SimProtocol::MaxCommandBytes, 'x')) << Datagrams{};
    QTest::newRow("empty datagram") << QByteArray() << Datagrams{};
}

void TestSimUnit::repliesOfAFreshUnit()
{
    QFETCH(QByteArray, datagram);
    QFETCH(Datagrams, replies);
    SimUnit unit = makeUnit();
    QCOMPARE(unit.handleCommand(datagram), replies);
}

// A roam period of 150 is kept as 150000 ms, and the roam level becomes the roam trigger
// unchanged. The comma inside the SSID survives whole.
void TestSimUnit::settingsKeptFromTheProgramsCommands_data()
{
    QTest::addColumn<ProgramEntries>("entries");
    QTest::addColumn<SimSettings>("expected");

    ProgramEntries wpa = wpaEntries("Home, sweet net", "pgnkafqhkn");
    wpa.roamPeriod = 150;
    wpa.roamLevel = 88;
    SimSettings wpaSettings;
    wpaSettings.roamPeriodMs = 150000;
    wpaSettings.roamTrigger = 88;
    wpaSettings.ssid = "Home, sweet net";
    wpaSettings.passPhrase = "pgnkafqhkn";
    QTest::newRow("WPA, bridged, SSID with comma") << wpa << wpaSettings;

    // The first key mixes upper- and lowercase hex, yet it is stored as the same bytes as
    // WepKey13. Security index 2 turns WEP on and leaves the authentication type at its default.
    ProgramEntries wepOpen = wepEntries(2, 0, 1, {"0102030405060708090a0B0C0D", "", "AABBCCDDEE", ""});
    wepOpen.networkModeIndex = 1;
    SimSettings wepOpenSettings;
    wepOpenSettings.ssid = "Cam,WEP";
    wepOpenSettings.wepType = "on";
    wepOpenSettings.wepKeyIndex = 1;
    wepOpenSettings.wepKeys = {WepKey13, QByteArray(), QByteArray::fromHex("AABBCCDDEE"), QByteArray()};
    wepOpenSettings.mode = SimSettings::Mode::Routed;
    // Routed mode keeps the WLAN IP, subnet and gateway, then the DVR gateway and DVR subnet. The
    // DVR IP becomes the routing rule.
    wepOpenSettings.routedAddresses = {"10.0.0.200", "255.255.255.0", "10.0.0.254", "192.168.10.249", "255.255.255.0"};
    wepOpenSettings.routingRule = "192.168.10.30";
    QTest::newRow("WEP open, hex keys, routed") << wepOpen << wepOpenSettings;

    // Key type 3 stores "abcde" as its raw bytes rather than as hex. Security index 1 gives SHARED
    // authentication.
    ProgramEntries wepShared = wepEntries(1, 3, 2, {"", "abcde", "", ""});
    wepShared.networkModeIndex = 2;
    SimSettings wepSharedSettings;
    wepSharedSettings.ssid = "Cam,WEP";
    wepSharedSettings.authType = "SHARED";
    wepSharedSettings.wepType = "on";
    wepSharedSettings.wepKeyIndex = 2;
    wepSharedSettings.wepKeys = {QByteArray(), QByteArray("abcde"), QByteArray(), QByteArray()};
    wepSharedSettings.mode = SimSettings::Mode::RoutedDhcp;
    // In routed-DHCP mode the three WLAN addresses become "DHCP". The DVR gateway, subnet and rule
    // are still kept.
    wepSharedSettings.routedAddresses = {"DHCP", "DHCP", "DHCP", "192.168.10.249", "255.255.255.0"};
    wepSharedSettings.routingRule = "192.168.10.30";
    QTest::newRow("WEP shared, ASCII key, routed DHCP") << wepShared << wepSharedSettings;
}

// After the apply command the pending settings and the active settings are equal. Every command of
// the run is recorded, including the apply.
void TestSimUnit::settingsKeptFromTheProgramsCommands()
{
    QFETCH(ProgramEntries, entries);
    QFETCH(SimSettings, expected);
    SimUnit unit = makeUnit();
    QCOMPARE(runProgramming(unit, entries), Datagrams{});
    QCOMPARE(unit.settings(), expected);
    QCOMPARE(unit.activeSettings(), expected);
    QCOMPARE(unit.receivedCommands().size(), BuildProgramCommands(entries).size());
}

void TestSimUnit::statusAfterRestart_data()
{
    QTest::addColumn<ProgramEntries>("entries");
    QTest::addColumn<QByteArray>("status");

    // The wrong pass phrase differs only in the case of its last letter. The unit still
    // associates, which shows the comparison is case sensitive.
    QTest::newRow("WPA, right pass phrase") << wpaEntries("HomeNet", "secret-pass")
                                            << QByteArray("AUTHENTICATED,-65,001122334455");
    QTest::newRow("WPA, wrong pass phrase") << wpaEntries("HomeNet", "secret-pasS")
                                            << QByteArray("ASSOCIATED,-65,001122334455");
    // With an SSID that no simulated network has, the unit reports the same values as a fresh
    // unit.
    QTest::newRow("SSID nobody hears") << wpaEntries("Elsewhere", "secret-pass")
                                       << QByteArray("NOT ASSOCIATED,0,000000000000");
    // Key slot 3 holds the network's key, so selecting slot 3 authenticates.
    QTest::newRow("WEP, right key selected")
        << wepEntries(2, 0, 3, {"", "", "0102030405060708090A0B0C0D", ""})
        << QByteArray("AUTHENTICATED,-80,00AABBCCDDEE");
    // The right key is present but slot 1, holding a wrong key, is the one selected, so the unit
    // only associates.
    QTest::newRow("WEP, another key selected")
        << wepEntries(1, 0, 1, {"FFFFFFFFFFFFFFFFFFFFFFFFFF", "", "0102030405060708090A0B0C0D", ""})
        << QByteArray("ASSOCIATED,-80,00AABBCCDDEE");
    // Even a pass phrase equal to the WEP key's hex text does not authenticate when WPA is used on
    // a WEP network.
    QTest::newRow("WPA settings on a WEP network") << wpaEntries("Cam,WEP", "0102030405060708090A0B0C0D")
                                                   << QByteArray("ASSOCIATED,-80,00AABBCCDDEE");
    // An open network authenticates whatever pass phrase is held.
    QTest::newRow("open network") << wpaEntries("Guest", "anything-at-all")
                                  << QByteArray("AUTHENTICATED,-90,0A0B0C0D0E0F");
}

// The apply leaves the unit restarting: there is no heartbeat, STATUS goes unanswered and
// set-commands are dropped. Only after finishRestart does it answer with the status of the applied
// settings.
void TestSimUnit::statusAfterRestart()
{
    QFETCH(ProgramEntries, entries);
    QFETCH(QByteArray, status);
    SimUnit unit = makeUnit();
    runProgramming(unit, entries);

    QVERIFY(unit.isRestarting());
    QVERIFY(unit.heartbeat().isEmpty());
    QCOMPARE(unit.handleCommand(command(",#STATUS")), Datagrams{});
    // Set-commands while restarting are not taken either.
    unit.handleCommand(command(",#SETSSID,Other"));
    QCOMPARE(unit.settings().ssid, entries.ssid);

    unit.finishRestart();
    QCOMPARE(unit.heartbeat(), Id + ",*VA45HB,2.5.0\r");
    QCOMPARE(unit.handleCommand(command(",#STATUS")), Datagrams{reply("STATUS", status)});
}

// Each row lists the form assignments the program must derive from the unit's settings report. The
// reader may produce others besides these.
void TestSimUnit::settingsReplyReadByTheProgram_data()
{
    QTest::addColumn<ProgramEntries>("entries");
    QTest::addColumn<Assignments>("expected");

    ProgramEntries wpa = wpaEntries("Home, sweet net", "pgnkafqhkn");
    QTest::newRow("WPA, bridged")
        << wpa
        << Assignments{{"SpecifySSID.text", "Home, sweet net"},
                       {"CBPSKorWEP.itemindex", "0"},
                       {"SpecifyPassword.text", "pgnkafqhkn"},
                       {"LBNetworkMode.itemindex", "0"}};

    // Lowercase hex keys come back in upper case. Empty slots come back as empty texts.
    ProgramEntries wepShared = wepEntries(1, 0, 1, {"0102030405060708090a0B0C0D", "", "", "ffeeddccbbaa998877665544ab"});
    wepShared.networkModeIndex = 1;
    // The program reads the routed line's fifth address into DVRIp and the
    // routing rule into DVRGateway, so the two come back exchanged.
    QTest::newRow("WEP shared, routed")
        << wepShared
        << Assignments{{"SpecifySSID.text", "Cam,WEP"},
                       {"CBPSKorWEP.itemindex", "1"},
                       {"CBKeySelect.itemindex", "1"},
                       {"EditKey1.text", "0102030405060708090A0B0C0D"},
                       {"EditKey2.text", ""},
                       {"EditKey3.text", ""},
                       {"EditKey4.text", "FFEEDDCCBBAA998877665544AB"},
                       {"CBAthenticationType.itemindex", "0"},
                       {"LBNetworkMode.itemindex", "1"},
                       {"WLANIp.text", "10.0.0.200"},
                       {"WLANSubnet.text", "255.255.255.0"},
                       {"WLANGateway.text", "10.0.0.254"},
                       {"DVRIp.text", "192.168.10.249"},
                       {"DVRSubnet.text", "255.255.255.0"},
                       {"DVRGateway.text", "192.168.10.30"}};

    // An ASCII key comes back as the hex of its bytes. The DVR values show the same exchange as
    // the routed row above.
    ProgramEntries wepOpen = wepEntries(2, 3, 4, {"", "", "", "vwxyz"});
    wepOpen.networkModeIndex = 2;
    QTest::newRow("WEP open, ASCII key, DHCP")
        << wepOpen
        << Assignments{{"CBPSKorWEP.itemindex", "2"},
                       {"CBKeySelect.itemindex", "4"},
                       {"EditKey4.text", "767778797A"},
                       {"LBNetworkMode.itemindex", "2"},
                       {"DVRIp.text", "192.168.10.249"},
                       {"DVRSubnet.text", "255.255.255.0"},
                       {"DVRGateway.text", "192.168.10.30"}};
}

// The report must be a single datagram of one line, ending in its only carriage return, before
// ReadSettingsReply sees it. On failure the message shows the reader's error or the missing
// assignment.
void TestSimUnit::settingsReplyReadByTheProgram()
{
    QFETCH(ProgramEntries, entries);
    QFETCH(Assignments, expected);
    SimUnit unit = makeUnit();
    runProgramming(unit, entries);
    unit.finishRestart();

    const Datagrams replies = unit.handleCommand(command(",#GETSETTINGS"));
    QCOMPARE(replies.size(), 1);
    const QByteArray raw = replies.first();
    QCOMPARE(UnitMessage::classify(raw), UnitMessage::Settings);
    QVERIFY(raw.startsWith(Id + ",*GETSETTINGS,"));
    QCOMPARE(raw.count('\r'), 1);
    QVERIFY(raw.endsWith('\r'));

    const SettingsReply read = ReadSettingsReply(raw);
    QVERIFY2(read.complete(), qPrintable(read.error));
    for (const FormAssignment &a : expected)
        QVERIFY2(read.assignments.contains(a), (a.entry + " = " + a.value).constData());
}

// Feeds every kind of reply through the program's own readers, so the simulator and the program
// must agree on every format.
void TestSimUnit::repliesParseThroughTheProgramsReaders()
{
    SimUnit unit = makeUnit();
    runProgramming(unit, wpaEntries("HomeNet", "secret-pass"));
    unit.finishRestart();

    const QByteArray beat = unit.heartbeat();
    QCOMPARE(UnitMessage::classify(beat), UnitMessage::Heartbeat);
    QCOMPARE(ReplyParsing::unitIdFromHeartbeat(beat), Id);
    // The id is shown as a MAC address, in pairs of hex digits joined by colons.
    QCOMPARE(ReplyParsing::unitEntry(Id), QByteArray("00:11:AA:BB:CC:DD"));

    const QByteArray status = unit.handleCommand(command(",#STATUS")).value(0);
    QCOMPARE(UnitMessage::classify(status), UnitMessage::Status);
    QVERIFY(UnitMessage::unitIdMatches(Id, status));
    // GetField counts from 1, so field 1 is the state, field 2 the level and field 3 the BSSID.
    const QByteArray payload = ReplyParsing::statusPayload(status);
    QCOMPARE(GetField(payload, ",", 1), QByteArray("AUTHENTICATED"));
    QCOMPARE(ReplyParsing::wholeNumber(GetField(payload, ",", 2)), std::optional<int>(-65));
    QCOMPARE(ReplyParsing::accessPointMac(GetField(payload, ",", 3)), QByteArray("00:11:22:33:44:55"));
    QCOMPARE(ReplyParsing::signalPictureForLevel(-65), std::optional<int>(4));

    const QByteArray version = unit.handleCommand(command(",#VERSION")).value(0);
    QCOMPARE(UnitMessage::classify(version), UnitMessage::Version);
    // Version 2.5.0 reads as 0x20500, one byte for each of the three parts.
    QCOMPARE(ReplyParsing::versionNumber(ReplyParsing::versionText(version)), std::optional<quint32>(0x20500));

    const Datagrams sites = unit.handleCommand(command(",#SITESURVEY"));
    QCOMPARE(sites.size(), 3);
    QList<QByteArray> ssids;
    for (const QByteArray &site : sites) {
        QCOMPARE(UnitMessage::classify(site), UnitMessage::SiteSurvey);
        const auto entry = ReplyParsing::siteEntry(site);
        QVERIFY(entry.has_value());
        ssids << ReplyParsing::ssidFromSiteEntry(*entry);
    }
    // A name with a comma can be shown but not picked whole: the program cuts it.
    QCOMPARE(ssids, (QList<QByteArray>{"HomeNet", "Cam", "Guest"}));
    // siteEntry returns the payload wrapped in square brackets.
    QCOMPARE(ReplyParsing::siteEntry(sites.first()), std::optional<QByteArray>("[HomeNet,-65,WPA2,001122334455]"));

    const QByteArray info = unit.handleCommand(command(",#GETINFO")).value(0);
    QCOMPARE(UnitMessage::classify(info), UnitMessage::Info);
    QVERIFY(info.startsWith(Id + ",*GETINFO,"));
    QVERIFY(info.contains("Link: AUTHENTICATED"));

    // Every kind of reply checked here stays within MaxReplyBytes.
    for (const QByteArray &d : Datagrams{beat, status, version, info} + sites)
        QVERIFY(d.size() <= SimProtocol::MaxReplyBytes);
}

void TestSimUnit::malformedSetCommandsChangeNothing_data()
{
    QTest::addColumn<QByteArray>("text");

    // goodList is a valid scrambled key list. The first row that uses it spoils only its last two
    // hex digits, so that row fails on the hex check alone.
    const QByteArray goodList = StrToHex(ScrambleText("1,0102030405,,,", UnitStartKey));
    QTest::newRow("pass phrase: odd digit count") << QByteArray(",#SETPSK,ABC");
    QTest::newRow("pass phrase: not hexadecimal") << QByteArray(",#SETPSK,ZZ");
    QTest::newRow("pass phrase: over 255 bytes") << ",#SETPSK," + StrToHex(QByteArray(256, 'p'));
    QTest::newRow("WEP list: not hexadecimal") << ",#SETWEP," + goodList.left(goodList.size() - 2) + "G0";
    // A key list needs an index and four key fields. Three keys, index 7 and a key that is not hex
    // are each refused.
    QTest::newRow("WEP list: three keys") << ",#SETWEP," + StrToHex(ScrambleText("1,01,02,03", UnitStartKey));
    QTest::newRow("WEP list: index 7") << ",#SETWEP," + StrToHex(ScrambleText("7,01,,,", UnitStartKey));
    QTest::newRow("WEP list: key not hexadecimal") << ",#SETWEP," + StrToHex(ScrambleText("1,xyz12,,,", UnitStartKey));
    // SETROUTED needs five addresses, as the routed settings above hold, so four are refused.
    QTest::newRow("routed: four addresses") << QByteArray(",#SETROUTED,1.2.3.4,255.0.0.0,1.2.3.1,5.6.7.8");
    QTest::newRow("SSID: over 255 bytes") << ",#SETSSID," + QByteArray(256, 's');
    QTest::newRow("SSID: no argument") << QByteArray(",#SETSSID");
    QTest::newRow("authentication type unknown") << QByteArray(",#SETAUTHTYPE,WPA3");
    QTest::newRow("WEP type unknown") << QByteArray(",#SETWEPTYPE,off");
    QTest::newRow("roam period not a number") << QByteArray(",#SETROAMPERIODMS,60s");
    QTest::newRow("roam trigger negative") << QByteArray(",#SETROAMTRIGGER,-75");
}

// A refused set-command must leave the settings as they were, send no reply, and emit exactly one
// note beginning with the unit id and "refused: ".
void TestSimUnit::malformedSetCommandsChangeNothing()
{
    QFETCH(QByteArray, text);
    SimUnit unit = makeUnit();
    QList<QByteArray> notes;
    unit.setNoteSink([&notes](const QByteArray &line) { notes << line; });
    const SimSettings before = unit.settings();

    QCOMPARE(unit.handleCommand(command(text)), Datagrams{});
    QCOMPARE(unit.settings(), before);
    QCOMPARE(notes.size(), 1);
    QVERIFY2(notes.first().startsWith(Id + ": refused: "), notes.first().constData());
    // The unit goes on answering.
    QCOMPARE(unit.handleCommand(command(",#VERSION")).size(), 1);
}

// Each text argument is pushed to MaxTextArgument, the roam values to the largest int, and the
// pass phrase to MaxSecretBytes. Even then the settings report must fit one datagram and read
// complete.
void TestSimUnit::longestSettingsStillFitOneDatagram()
{
    SimUnit unit = makeUnit();
    const QByteArray longest(SimProtocol::MaxTextArgument, 'W');
    const QList<QByteArray> texts = {
        ",#SETSSID," + longest,
        ",#SETROUTED," + QByteArray(SimProtocol::MaxTextArgument, '1') + ",2,3,4," + longest,
        ",#SETROUTINGRULE," + longest,
        ",#SETRADIOMODE," + longest,
        ",#SETROAMPERIODMS,2147483647",
        ",#SETROAMTRIGGER,2147483647",
        ",#SETPSK," + SimProtocol::encodeSecret(QByteArray(SimProtocol::MaxSecretBytes, 'p')),
    };
    for (const QByteArray &text : texts)
        QCOMPARE(unit.handleCommand(command(text)), Datagrams{});
    QCOMPARE(unit.settings().ssid, longest);
    QCOMPARE(unit.settings().passPhrase.size(), SimProtocol::MaxSecretBytes);

    const Datagrams replies = unit.handleCommand(command(",#GETSETTINGS"));
    QCOMPARE(replies.size(), 1);
    QVERIFY(replies.first().size() <= SimProtocol::MaxReplyBytes);
    QVERIFY(ReadSettingsReply(replies.first()).complete());
}

// Commands addressed to another unit change nothing: no restart, default settings and an empty
// command record. A command to this unit is then recorded as the exact datagram received.
void TestSimUnit::otherUnitsCommandsIgnored()
{
    SimUnit unit = makeUnit();
    const QByteArray other = "0011AABBCCDE";
    for (const QByteArray &text : BuildProgramCommands(wpaEntries("HomeNet", "secret-pass")))
        QCOMPARE(unit.handleCommand(command(text, other)), Datagrams{});
    QVERIFY(!unit.isRestarting());
    QCOMPARE(unit.settings(), SimSettings{});
    QVERIFY(unit.receivedCommands().isEmpty());

    unit.handleCommand(command(",#STATUS"));
    QCOMPARE(unit.receivedCommands(), Datagrams{command(",#STATUS")});
}

// GETINFO never shows the pass phrase. GETSETTINGS carries it only in encoded form, inside its
// SETPSK field.
void TestSimUnit::infoNeverCarriesSecrets()
{
    SimUnit unit = makeUnit();
    runProgramming(unit, wpaEntries("HomeNet", "secret-pass"));
    unit.finishRestart();
    const QByteArray info = unit.handleCommand(command(",#GETINFO")).value(0);
    QVERIFY(!info.isEmpty());
    QVERIFY(!info.contains("secret-pass"));

    const QByteArray settings = unit.handleCommand(command(",#GETSETTINGS")).value(0);
    QVERIFY(!settings.contains("secret-pass"));
    QVERIFY(settings.contains("SETPSK," + SimProtocol::encodeSecret("secret-pass")));
}

// A silentAfter of -1 never silences the unit. A count of n lets n own commands be answered and
// silences it after that.
void TestSimUnit::silentAfterCommands_data()
{
    QTest::addColumn<int>("silentAfter");
    QTest::addColumn<int>("answered"); // version requests answered of three
    QTest::newRow("never") << -1 << 3;
    QTest::newRow("at once") << 0 << 0;
    QTest::newRow("after the first, which is still answered") << 1 << 1;
    QTest::newRow("after the second") << 2 << 2;
}

// The other unit's VERSION comes first and must not use up the count. A silent unit also stops
// sending heartbeats.
void TestSimUnit::silentAfterCommands()
{
    QFETCH(int, silentAfter);
    QFETCH(int, answered);
    SimUnit unit = makeUnit();
    unit.setSilentAfter(silentAfter);
    // Other units' commands don't count.
    QVERIFY(unit.handleCommand(command(",#VERSION", "0011AABBCCEE")).isEmpty());
    int replies = 0;
    for (int i = 0; i < 3; ++i)
        replies += int(unit.handleCommand(command(",#VERSION")).size());
    QCOMPARE(replies, answered);
    QCOMPARE(unit.isSilent(), answered < 3);
    QCOMPARE(unit.heartbeat().isEmpty(), unit.isSilent());
}

// The lowercase name still matches SETROAMPERIODMS, so the command name is matched without regard
// to case. The triggering command is still taken and recorded, which is why the roam period is set
// while the SSID that comes after it is not.
void TestSimUnit::silentAfterACommand()
{
    SimUnit unit = makeUnit();
    unit.setSilentAfterCommand("setroamperiodms");
    QCOMPARE(unit.handleCommand(command(",#VERSION")).size(), 1);
    QVERIFY(!unit.isSilent());
    const ProgramEntries entries = wpaEntries("HomeNet", "secret-pass");
    QVERIFY(runProgramming(unit, entries).isEmpty());
    QVERIFY(unit.isSilent());
    // It kept the first command of the run and nothing after it.
    QCOMPARE(unit.receivedCommands().size(), 2);
    QCOMPARE(unit.settings().roamPeriodMs, 60000);
    QCOMPARE(unit.settings().ssid, QByteArray());
    QVERIFY(unit.heartbeat().isEmpty());
    QVERIFY(unit.handleCommand(command(",#VERSION")).isEmpty());
}

// The fourth constructor argument gives the unit settings it already holds. With SETSSID ignored,
// the old SSID survives the run while the pass phrase is replaced, and the settings report shows
// the old SSID.
void TestSimUnit::ignoredCommandsKeepOldValues()
{
    SimSettings before;
    before.ssid = "OldNet";
    before.passPhrase = "old-pass";
    SimUnit unit(Id, "2.5.0", testNetworks(), before);
    unit.setIgnoredCommands({"SETSSID"});
    runProgramming(unit, wpaEntries("HomeNet", "secret-pass"));
    unit.finishRestart();
    QCOMPARE(unit.settings().ssid, QByteArray("OldNet"));
    QCOMPARE(unit.settings().passPhrase, QByteArray("secret-pass"));
    const QByteArray raw = unit.handleCommand(command(",#GETSETTINGS")).value(0);
    QVERIFY(ReadSettingsReply(raw).assignments.contains(FormAssignment{"SpecifySSID.text", "OldNet"}));
}

// Firmware below 2.5.0 gives no settings report. "10.0.0" reports, so versions are compared by
// number, not as text. Unreadable firmware is treated as old.
void TestSimUnit::oldFirmwareHasNoSettingsReport_data()
{
    QTest::addColumn<QByteArray>("firmware");
    QTest::addColumn<bool>("reports");
    QTest::newRow("2.4.9") << QByteArray("2.4.9") << false;
    QTest::newRow("2.5.0") << QByteArray("2.5.0") << true;
    QTest::newRow("10.0.0") << QByteArray("10.0.0") << true;
    QTest::newRow("unreadable") << QByteArray("beta") << false;
}

// A unit without a settings report still answers STATUS.
void TestSimUnit::oldFirmwareHasNoSettingsReport()
{
    QFETCH(QByteArray, firmware);
    QFETCH(bool, reports);
    SimUnit unit(Id, firmware, testNetworks());
    QCOMPARE(unit.reportsSettings(), reports);
    QCOMPARE(unit.handleCommand(command(",#GETSETTINGS")).size(), reports ? 1 : 0);
    QCOMPARE(unit.handleCommand(command(",#STATUS")).size(), 1);
}

// The refused pass phrase keeps the unit at ASSOCIATED even though it is right for HomeNet. The
// same phrase on the open network still authenticates.
void TestSimUnit::refusedPassPhraseAssociates()
{
    SimUnit unit = makeUnit();
    unit.setRefusedPassPhrase("secret-pass");
    // Right for the network, but refused: joined without authenticating.
    runProgramming(unit, wpaEntries("HomeNet", "secret-pass"));
    unit.finishRestart();
    QCOMPARE(unit.handleCommand(command(",#STATUS")),
             Datagrams{reply("STATUS", "ASSOCIATED,-65,001122334455")});
    // Other networks and other pass phrases are not affected.
    SimUnit open = makeUnit();
    open.setRefusedPassPhrase("secret-pass");
    runProgramming(open, wpaEntries("Guest", "secret-pass"));
    open.finishRestart();
    QCOMPARE(open.handleCommand(command(",#STATUS")), Datagrams{reply("STATUS", "AUTHENTICATED,-90,0A0B0C0D0E0F")});
}

// The held settings connect the unit to HomeNet without any programming. Each STATUS takes the
// next scripted level and the script repeats, so five reads of three levels give -70, -55, -62,
// -70, -55.
void TestSimUnit::scriptedLevels()
{
    SimSettings held;
    held.ssid = "HomeNet";
    held.passPhrase = "secret-pass";
    SimUnit unit(Id, "2.5.0", testNetworks(), held);
    unit.setSignal(SimSignal::scripted({-70, -55, -62}));
    QList<int> levels;
    for (int i = 0; i < 5; ++i) {
        const QByteArray payload = ReplyParsing::statusPayload(unit.handleCommand(command(",#STATUS")).value(0));
        levels << ReplyParsing::wholeNumber(GetField(payload, ",", 2)).value_or(0);
    }
    QCOMPARE(levels, (QList<int>{-70, -55, -62, -70, -55}));
}

// The test expects a drifting level to stay within 6 of the network's -65, to move at most 3
// between reads, and to reach more than five different values in 200 reads.
void TestSimUnit::driftStaysNearItsNetwork()
{
    SimSettings held;
    held.ssid = "HomeNet";
    held.passPhrase = "secret-pass";
    SimUnit unit(Id, "2.5.0", testNetworks(), held);
    unit.setSignal(SimSignal::drifting(6, 7));
    QSet<int> seen;
    int previous = -65;
    for (int i = 0; i < 200; ++i) {
        const QByteArray payload = ReplyParsing::statusPayload(unit.handleCommand(command(",#STATUS")).value(0));
        const int level = ReplyParsing::wholeNumber(GetField(payload, ",", 2)).value_or(0);
        QVERIFY2(level >= -71 && level <= -59, payload.constData());
        QVERIFY(qAbs(level - previous) <= 3); // a walk, not a jump
        previous = level;
        seen << level;
    }
    QVERIFY(seen.size() > 5); // it does move
    // The same seed walks the same way.
    SimSignal a = SimSignal::drifting(6, 7), b = SimSignal::drifting(6, 7);
    for (int i = 0; i < 20; ++i) {
        QCOMPARE(a.level(-65), b.level(-65));
        a.advance();
        b.advance();
    }
}

// Fixed and drift models start at the network's level. A script starts at its own first level, and
// a space after the comma is accepted. A drift span of 0, a level of 0, a word, an empty script
// and an unknown name are all refused.
void TestSimUnit::signalModels_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("first"); // the level for a network at -65
    QTest::newRow("fixed") << QByteArray("fixed") << true << -65;
    QTest::newRow("drift") << QByteArray("drift") << true << -65;
    QTest::newRow("drift span") << QByteArray("drift:3") << true << -65;
    QTest::newRow("script") << QByteArray("script:-50, -60") << true << -50;
    QTest::newRow("drift span 0") << QByteArray("drift:0") << false << 0;
    QTest::newRow("script level 0") << QByteArray("script:-50,0") << false << 0;
    QTest::newRow("script word") << QByteArray("script:-50,x") << false << 0;
    QTest::newRow("empty script") << QByteArray("script:") << false << 0;
    QTest::newRow("other") << QByteArray("wobble") << false << 0;
}

// A model and an error are mutually exclusive: a valid text leaves the error empty, and a refused
// one must fill it.
void TestSimUnit::signalModels()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, valid);
    QFETCH(int, first);
    QString error;
    const auto model = SimSignal::parse(text, &error);
    QCOMPARE(model.has_value(), valid);
    QCOMPARE(error.isEmpty(), valid);
    if (model)
        QCOMPARE(model->level(-65), first);
}

QTEST_GUILESS_MAIN(TestSimUnit)
#include "test_sim_unit.moc"
