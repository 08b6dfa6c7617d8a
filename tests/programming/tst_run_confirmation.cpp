// Confirming a run: what a simulated unit reports after a run compared with
// what the run sent, and the driver that decides when to ask and what the
// run's result is.
#include "program_commands.h"
#include "run_confirmation.h"
#include "sim_unit.h"
#include "unit_message.h"

#include <QTest>

// Registers ProgramEntries with the meta-type system, which QTest::addColumn and QFETCH need
// before the struct can be a data column.
Q_DECLARE_METATYPE(ProgramEntries)

using Commands = QList<QByteArray>;
using Request = RunConfirmation::Request;

namespace {

// Upper-case, twelve hex digits; heard() is given this id in lower case and still matches, so the
// run compares ids without regard to case.
const QByteArray Id = "0011AABBCCDD";

// Builds one set of entries that every row starts from. The SSID holds a comma and a trailing
// space, so the comparison must keep both. Only keys 1 and 2 are filled and they mix cases, while
// keys 3 and 4 stay empty. The rows show security 0 as WPA, 1 as WEP (Shared), 2 as WEP (Open) and
// -1 going out as shared WEP; mode 0 is bridged, 1 routed and 2 routed with DHCP.
ProgramEntries entries(int security, int mode)
{
    ProgramEntries e;
    e.securityIndex = security;
    e.networkModeIndex = mode;
    e.ssid = "Cam,Net ";
    e.passPhrase = "correct horse";
    e.keyTypeIndex = 0;
    e.keySelectIndex = 2;
    e.keys[0] = "0123456789abcdefABCDEF0123";
    e.keys[1] = "FEDCBA9876543210fedcba9876";
    e.wlanIp = "10.1.1.2";
    e.wlanSubnet = "255.255.0.0";
    e.wlanGateway = "10.1.1.1";
    e.dvrIp = "192.168.5.30";
    e.dvrSubnet = "255.255.255.0";
    e.dvrGateway = "192.168.5.1";
    return e;
}

// The unit's settings reply after it heard the run's commands and then the
// extra ones (which stand for a unit that kept or got something else).
QByteArray replyAfter(const Commands &run, const Commands &extra)
{
    // A fresh simulated unit each call, so no settings carry over from one row to the next.
    SimUnit unit(Id, "2.5.0");
    for (const QByteArray &text : run + extra) {
        // Each command goes out framed with the unit id, as the run sends it. finishRestart()
        // after each one lets the next command reach a unit that is no longer restarting.
        unit.handleCommand(UnitMessage::buildCommand(Id, text));
        unit.finishRestart();
    }
    // value(0) takes the first datagram the unit answers with, or an empty array if it gives none;
    // callers check for "*GETSETTINGS" or expect every field to differ.
    return unit.handleCommand(UnitMessage::buildCommand(Id, GetSettingsCommand)).value(0);
}

// A settings reply as a unit frames it.
QByteArray settingsReplyOf(const QByteArray &payload)
{
    // Frames a payload as "<id>,*GETSETTINGS,<payload>", so hand-written rows need only the
    // settings lines.
    return Id + ",*GETSETTINGS," + payload;
}

// Transport forms worked out apart from the program's code (a few lines of
// Python following the secret text encoding, start key 24861).
const QByteArray CorrectHorse = "026A429AE2A24D36FCA1240B98"; // "correct horse"
// Used for a pass phrase one character off from the sent one, which must still be named as a
// difference.
const QByteArray CorrectHorsf = "026A429AE2A24D36FCA1240B9B"; // "correct horsf"
// The transport form of a phrase the unit kept from before; used for the "old pass phrase kept"
// rows.
const QByteArray Pgnkafqhkn = "118BD9D158C4EDFE3D11";         // "pgnkafqhkn"
// Key1 and Key2 fill the SETWEP line of the hand-made routed reply; swapping them there checks
// that keys are compared by position and not as a set.
const QByteArray Key1 = "6059F2478FCD7D05D615465272";         // key bytes 0123456789ABCDEFABCDEF0123
const QByteArray Key2 = "9F03AED4EA27B9A722C6F5F1B9";         // key bytes FEDCBA9876543210FEDCBA9876

} // namespace

// Two groups of slots. The first checks SettingsDifferences and ReadSentCommands on replies from
// SimUnit and on hand-made ones. The second drives RunConfirmation with explicit millisecond
// times, through heard(), tick(), settingsReply() and requestFailed(), and reads outcome().
class TestRunConfirmation : public QObject {
    Q_OBJECT
private slots:
    void differences_data();
    void differences();
    void handMadeReplies_data();
    void handMadeReplies();
    void sentSettingsForTheRecord();

    void confirmedOnceHeardAndAnswered();
    void differentNamesTheFields_data();
    void differentNamesTheFields();
    void asksAgainWhileNoAnswer();
    void otherUnitsAndUnaskedRepliesAreNotTheRun();
    void oldFirmwareReturnsWithAStatusReply();
    void notConfirmedThirtySecondsAfterTheBarIsFull_data();
    void notConfirmedThirtySecondsAfterTheBarIsFull();
};

// Each row gives the entries the run sent, the commands the unit also got after the run, and the
// field names expected back, in the order the reader names them.
void TestRunConfirmation::differences_data()
{
    QTest::addColumn<ProgramEntries>("sent");
    QTest::addColumn<Commands>("unitAlsoGot");
    QTest::addColumn<QStringList>("expected");

    const ProgramEntries wpa = entries(0, 0);
    const ProgramEntries wepOpenRouted = entries(2, 1);
    const ProgramEntries wepSharedDhcp = entries(1, 2);
    ProgramEntries asciiKeys = entries(1, 0);
    asciiKeys.keyTypeIndex = 3;
    asciiKeys.keys[0] = "hello";
    asciiKeys.keys[2] = "a,b\"c";
    // The pass phrase command in transport form, as the unit would store it.
    const QByteArray otherPsk = ",#SETPSK," + CorrectHorsf;

    QTest::newRow("WPA, bridged: all back") << wpa << Commands{} << QStringList{};
    QTest::newRow("WEP (Open), routed, mixed-case hex keys: all back") << wepOpenRouted << Commands{} << QStringList{};
    QTest::newRow("WEP (Shared), DHCP: all back") << wepSharedDhcp << Commands{} << QStringList{};
    QTest::newRow("ASCII keys: all back") << asciiKeys << Commands{} << QStringList{};
    ProgramEntries none = entries(-1, 0);
    QTest::newRow("no security selected goes as shared WEP") << none << Commands{} << QStringList{};

    // The same SSID without its trailing space, so the space counts in the comparison.
    QTest::newRow("another SSID") << wpa << Commands{",#SETSSID,Cam,Net"} << QStringList{"SSID"};
    QTest::newRow("another pass phrase") << wpa << Commands{otherPsk} << QStringList{"pass phrase"};
    // A WEP run answered as WPA names security, the key selection and all four keys, because the
    // key fields are only compared when the run sent WEP.
    QTest::newRow("WPA kept by the unit") << wepOpenRouted << Commands{",#SETWEPTYPE,psk"}
                                          << QStringList{"security", "WEP key selection", "WEP key 1", "WEP key 2",
                                                         "WEP key 3", "WEP key 4"};
    QTest::newRow("shared instead of open") << wepOpenRouted << Commands{",#SETAUTHTYPE,SHARED"}
                                            << QStringList{"security"};
    ProgramEntries otherKeys = wepOpenRouted;
    otherKeys.keySelectIndex = 1;
    otherKeys.keys[1] = "FEDCBA9876543210fedcba9877";
    // Takes the command at index 5 of the run built from otherKeys; the expected list shows it
    // carries the key selection and the keys, so only the selection and key 2 differ.
    QTest::newRow("other key selection and key 2")
        << wepOpenRouted << Commands{BuildProgramCommand(otherKeys, 5).value()}
        << QStringList{"WEP key selection", "WEP key 2"};
    // A routed run answered as bridged names the mode and all six addresses. The next row shows
    // the reverse: a bridged run compares no addresses, so only the mode is named.
    QTest::newRow("routed unit stayed bridged")
        << wepOpenRouted << Commands{",#SETBRIDGED"}
        << QStringList{"network mode", "WLAN IP", "WLAN subnet", "WLAN gateway", "DVR IP", "DVR subnet", "DVR gateway"};
    QTest::newRow("bridged unit went routed") << wpa << Commands{",#SETROUTED,1.1.1.1,2.2.2.2,3.3.3.3,4.4.4.4,5.5.5.5"}
                                              << QStringList{"network mode"};
    // Named as the run sent them, whatever the reader makes of them.
    QTest::newRow("other routing rule") << wepOpenRouted << Commands{",#SETROUTINGRULE,192.168.5.31"}
                                        << QStringList{"DVR IP"};
    QTest::newRow("other DVR gateway and WLAN IP")
        << wepOpenRouted << Commands{",#SETROUTED,10.1.1.3,255.255.0.0,10.1.1.1,192.168.5.2,255.255.255.0"}
        << QStringList{"WLAN IP", "DVR gateway"};
    // A DHCP run whose unit reports fixed addresses differs in mode only; addresses are not
    // compared for DHCP.
    QTest::newRow("DHCP unit went to fixed addresses")
        << wepSharedDhcp << Commands{",#SETROUTED,10.1.1.3,255.255.0.0,10.1.1.1,192.168.5.1,255.255.255.0"}
        << QStringList{"network mode"};
    // Roam values are not read back.
    QTest::newRow("roam values not compared") << wpa << Commands{",#SETROAMPERIODMS,10000", ",#SETROAMTRIGGER,90"}
                                              << QStringList{};
}

// Both SettingsDifferences overloads, one taking the sent commands and one taking the entries,
// must give the same list for every row.
void TestRunConfirmation::differences()
{
    QFETCH(ProgramEntries, sent);
    QFETCH(Commands, unitAlsoGot);
    QFETCH(QStringList, expected);
    const Commands run = BuildProgramCommands(sent);
    const QByteArray reply = replyAfter(run, unitAlsoGot);
    // Keeps a unit that gave no settings reply from passing as one that differs in every field.
    QVERIFY(reply.contains("*GETSETTINGS"));
    QCOMPARE(SettingsDifferences(run, reply), expected);
    QCOMPARE(SettingsDifferences(sent, reply), expected);
}

// Replies written out by hand, unreadable ones among them.
void TestRunConfirmation::handMadeReplies_data()
{
    QTest::addColumn<ProgramEntries>("sent");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QStringList>("expected");
    const ProgramEntries wpa = entries(0, 0);
    // The first line of a reply is a header the reader skips; settings lines follow, each ending
    // in "\n".
    const QByteArray wpaHead = "head\nSETSSID,Cam,Net \nSETAUTHTYPE,OPEN\nSETWEPTYPE,psk\n";
    QTest::newRow("WPA, bridged: all back")
        << wpa << settingsReplyOf(wpaHead + "SETPSK," + CorrectHorse + "\nSETBRIDGED\n") << QStringList{};
    QTest::newRow("old pass phrase kept")
        << wpa << settingsReplyOf(wpaHead + "SETPSK," + Pgnkafqhkn + "\nSETBRIDGED\n") << QStringList{"pass phrase"};
    QTest::newRow("pass phrase one letter off")
        << wpa << settingsReplyOf(wpaHead + "SETPSK," + CorrectHorsf + "\nSETBRIDGED\n") << QStringList{"pass phrase"};
    const QByteArray wepRouted = "head\nSETSSID,Cam,Net \nSETAUTHTYPE,OPEN\nSETWEPTYPE,on\nSETWEP,2," + Key1 + ","
        + Key2 + ",,\nSETROUTED,10.1.1.2,255.255.0.0,10.1.1.1,192.168.5.1,255.255.255.0\nSETROUTINGRULE,192.168.5.30\n";
    QTest::newRow("WEP (Open), routed: all back") << entries(2, 1) << settingsReplyOf(wepRouted) << QStringList{};
    QTest::newRow("WEP keys exchanged")
        << entries(2, 1) << settingsReplyOf(QByteArray(wepRouted).replace(Key1 + "," + Key2, Key2 + "," + Key1))
        << QStringList{"WEP key 1", "WEP key 2"};
    const QStringList all{"SSID", "security", "pass phrase", "network mode"};
    // For a WPA bridged run the compared fields are these four. A reply with nothing readable
    // names all of them.
    QTest::newRow("header only") << wpa << settingsReplyOf("Veltra settings") << all;
    QTest::newRow("lines after a CR LF are never read")
        << wpa << settingsReplyOf("head\r\nSETSSID,Cam,Net \r\nSETWEPTYPE,psk\r\nSETBRIDGED") << all;
    QTest::newRow("empty datagram") << wpa << QByteArray() << all;
    // The reader stops at a pass phrase that isn't hexadecimal.
    QTest::newRow("pass phrase not hexadecimal")
        << wpa << settingsReplyOf("head\nSETSSID,Cam,Net \nSETWEPTYPE,psk\nSETPSK,XYZ\nSETBRIDGED\n")
        << QStringList{"pass phrase", "network mode"};
    // Keywords and the WEP type value are matched without regard to case.
    QTest::newRow("lower-case keywords are read")
        << wpa << settingsReplyOf("head\nsetssid,Cam,Net \nsetweptype,PSK\nsetpsk," + CorrectHorse + "\nsetbridged\n")
        << QStringList{};
}

void TestRunConfirmation::handMadeReplies()
{
    QFETCH(ProgramEntries, sent);
    QFETCH(QByteArray, reply);
    QFETCH(QStringList, expected);
    QCOMPARE(SettingsDifferences(sent, reply), expected);
}

void TestRunConfirmation::sentSettingsForTheRecord()
{
    // ReadSentCommands rebuilds, from the commands alone, what the record says was sent. A bridged
    // run has no WLAN or DVR address.
    const SentSettings wpa = ReadSentCommands(BuildProgramCommands(entries(0, 0)));
    QCOMPARE(wpa.ssid, QByteArray("Cam,Net "));
    QCOMPARE(wpa.securityText(), QByteArray("WPA / WPA2"));
    QCOMPARE(wpa.modeText(), QByteArray("Bridged"));
    QCOMPARE(wpa.wlanIp(), QByteArray());
    QCOMPARE(wpa.dvrIp(), QByteArray());
    const SentSettings routed = ReadSentCommands(BuildProgramCommands(entries(2, 1)));
    QCOMPARE(routed.securityText(), QByteArray("WEP (Open)"));
    QCOMPARE(routed.modeText(), QByteArray("Routed"));
    QCOMPARE(routed.wlanIp(), QByteArray("10.1.1.2"));
    QCOMPARE(routed.dvrIp(), QByteArray("192.168.5.30"));
    const SentSettings dhcp = ReadSentCommands(BuildProgramCommands(entries(1, 2)));
    QCOMPARE(dhcp.securityText(), QByteArray("WEP (Shared)"));
    QCOMPARE(dhcp.modeText(), QByteArray("Routed (DHCP)"));
    // With DHCP the WLAN IP reads "DHCP", while the DVR IP is still the one sent.
    QCOMPARE(dhcp.wlanIp(), QByteArray("DHCP"));
    QCOMPARE(dhcp.dvrIp(), QByteArray("192.168.5.30"));
    // A run cut short: only what went out.
    const SentSettings part = ReadSentCommands(BuildProgramCommands(entries(0, 1)).mid(0, 3));
    QCOMPARE(part.ssid, QByteArray("Cam,Net "));
    QCOMPARE(part.modeText(), QByteArray());
}

void TestRunConfirmation::confirmedOnceHeardAndAnswered()
{
    const Commands run = BuildProgramCommands(entries(0, 0));
    // The last argument is the time the run starts from. For 0x20500 asksSettings() is true, but
    // 0x20409 (commented as 2.4.9) gives false.
    RunConfirmation c(Id, run, 0x20500, 10000);
    QVERIFY(c.asksSettings());
    // Restarting: nothing heard, nothing asked.
    QCOMPARE(c.tick(10800, false), Request::None);
    QCOMPARE(c.tick(14800, false), Request::None);
    c.heard("0011aabbccdd", false, 15000); // a heartbeat; ids are upper-cased
    // First request 600 ms after the unit is heard. The tick at 16400 then asks nothing, because a
    // request is still open.
    QCOMPARE(c.tick(15600, false), Request::Settings);
    QCOMPARE(c.tick(16400, false), Request::None);
    QVERIFY(!c.outcome());
    // settingsReply returns true when a reply belongs to the run. The first matching one decides
    // Confirmed with no differences.
    QVERIFY(c.settingsReply(Id, replyAfter(run, {}), 16500));
    QVERIFY(c.outcome());
    QCOMPARE(c.outcome()->result, RunResult::Confirmed);
    QVERIFY(c.outcome()->differences.isEmpty());
    QCOMPARE(RunResultWord(c.outcome()->result), QByteArray("confirmed"));
    // Decided: no more requests; a late answer still belongs to the run.
    QCOMPARE(c.tick(30000, true), Request::None);
    // Still accepted as the run's, but the first decision holds even though this reply's SSID
    // differs.
    QVERIFY(c.settingsReply(Id, replyAfter(run, {",#SETSSID,x"}), 30100));
    QCOMPARE(c.outcome()->result, RunResult::Confirmed);
}

// The detail names fields only: never a value, so never a secret.
void TestRunConfirmation::differentNamesTheFields_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QStringList>("differences");
    QTest::addColumn<QString>("detail");
    const Commands run = BuildProgramCommands(entries(0, 0));
    // The extra SETBRIDGED keeps the mode matching, so only SSID is named.
    QTest::newRow("another SSID") << replyAfter(run, {",#SETSSID,Elsewhere", ",#SETBRIDGED"}) << QStringList{"SSID"}
                                  << "the unit reports other values for: SSID";
    QTest::newRow("old pass phrase kept")
        << settingsReplyOf("head\nSETSSID,Cam,Net \nSETAUTHTYPE,OPEN\nSETWEPTYPE,psk\nSETPSK," + Pgnkafqhkn
                           + "\nSETBRIDGED\n")
        << QStringList{"pass phrase"} << "the unit reports other values for: pass phrase";
    // Security still matches from SETWEPTYPE,psk. Pass phrase and mode are absent, so they count
    // as different, and the detail lists them in the same order.
    QTest::newRow("another SSID and network") << settingsReplyOf("head\nSETSSID,Other\nSETWEPTYPE,psk\n")
                                              << QStringList{"SSID", "pass phrase", "network mode"}
                                              << "the unit reports other values for: SSID, pass phrase, network mode";
}

void TestRunConfirmation::differentNamesTheFields()
{
    QFETCH(QByteArray, reply);
    QFETCH(QStringList, differences);
    QFETCH(QString, detail);
    RunConfirmation c(Id, BuildProgramCommands(entries(0, 0)), 0, 0); // unknown firmware is asked for settings
    c.heard(Id, true, 100); // a status reply counts as heard
    QCOMPARE(c.tick(800, false), Request::Settings);
    QVERIFY(c.settingsReply(Id, reply, 900));
    QCOMPARE(c.outcome()->result, RunResult::Different);
    QCOMPARE(c.outcome()->differences, differences);
    QCOMPARE(c.outcome()->detail, detail);
    QCOMPARE(RunResultWord(RunResult::Different), QByteArray("different"));
}

// An empty command list and start time 0. Only the request timing is checked here.
void TestRunConfirmation::asksAgainWhileNoAnswer()
{
    RunConfirmation c(Id, {}, 0x20500, 0);
    c.heard(Id, false, 0);
    QCOMPARE(c.tick(800, false), Request::Settings);
    QCOMPARE(c.tick(3000, false), Request::None);
    // At 3000 no request is made, 2200 ms after the one at 800. At 3800 it asks again, 3000 ms
    // after it.
    QCOMPARE(c.tick(3800, false), Request::Settings); // 3 s without an answer
    // Heard again (back from its restart): asked again soon, not at once.
    c.heard(Id, false, 4000);
    // At 4600 it is 600 ms after the new hearing and 800 after the last request, and no request is
    // made. At 4800 it asks, 1000 ms after the last request. After that, 5600 is only 800 ms on
    // again.
    QCOMPARE(c.tick(4600, false), Request::None);
    QCOMPARE(c.tick(4800, false), Request::Settings);
    QCOMPARE(c.tick(5600, false), Request::None);
}

void TestRunConfirmation::otherUnitsAndUnaskedRepliesAreNotTheRun()
{
    const Commands run = BuildProgramCommands(entries(0, 0));
    RunConfirmation c(Id, run, 0x20500, 0);
    // Before the run asked, a settings reply is somebody else's business.
    QVERIFY(!c.settingsReply(Id, replyAfter(run, {}), 100));
    // Hearing a different id does not count, so the tick at 800 makes no request.
    c.heard("0011AABBCCEE", false, 200);
    QCOMPARE(c.tick(800, false), Request::None);
    c.heard(Id, false, 900);
    QCOMPARE(c.tick(1600, false), Request::Settings);
    // A reply from another unit is refused even while a request is open, and it leaves no outcome.
    QVERIFY(!c.settingsReply("0011AABBCCEE", replyAfter(run, {}), 1700));
    QVERIFY(!c.outcome());
}

void TestRunConfirmation::oldFirmwareReturnsWithAStatusReply()
{
    const Commands run = BuildProgramCommands(entries(0, 0));
    RunConfirmation c(Id, run, 0x20409, 0); // 2.4.9
    QVERIFY(!c.asksSettings());
    // A status reply counts only after a status request has been made. This one comes before any
    // request, so it decides nothing.
    c.heard(Id, true, 100); // a status reply before the run asked: not yet
    QVERIFY(!c.outcome());
    // Firmware that can't report settings is sent a status request instead.
    QCOMPARE(c.tick(800, false), Request::Status);
    // Its settings replies are not the run's (it has none to give).
    QVERIFY(!c.settingsReply(Id, replyAfter(run, {}), 900));
    c.heard(Id, false, 1000); // a heartbeat is not enough
    QVERIFY(!c.outcome());
    // A status reply after the status request decides Returned, not Confirmed, because nothing
    // could be compared.
    c.heard(Id, true, 1100);
    QCOMPARE(c.outcome()->result, RunResult::Returned);
    QCOMPARE(RunResultWord(RunResult::Returned), QByteArray("returned"));
}

void TestRunConfirmation::notConfirmedThirtySecondsAfterTheBarIsFull_data()
{
    QTest::addColumn<quint32>("firmware");
    QTest::addColumn<bool>("heard");
    QTest::addColumn<QString>("requestError");
    QTest::addColumn<QString>("detail");
    // The detail depends on whether the unit was heard again. When it was, the detail names the
    // request it failed to answer, either settings or status by firmware, and adds any recorded
    // request error after "; a request could not be sent: ".
    QTest::newRow("never heard again") << quint32(0x20500) << false << QString()
                                       << "the unit was not heard again after the apply command";
    QTest::newRow("no settings reply") << quint32(0x20500) << true << QString()
                                       << "the unit was heard again but did not report its settings";
    QTest::newRow("no status reply") << quint32(0x20400) << true << QString()
                                     << "the unit was heard again but did not answer a status request";
    QTest::newRow("request not sent")
        << quint32(0x20500) << true << "Socket Error # 10051 Network is unreachable."
        << "the unit was heard again but did not report its settings; a request could not be sent: "
           "Socket Error # 10051 Network is unreachable.";
}

void TestRunConfirmation::notConfirmedThirtySecondsAfterTheBarIsFull()
{
    QFETCH(quint32, firmware);
    QFETCH(bool, heard);
    QFETCH(QString, requestError);
    QFETCH(QString, detail);
    // The run starts at 20000, and the heartbeat at 21000 is the only hearing. With 0x20400 it
    // leads to a status request, not a settings one.
    RunConfirmation c(Id, BuildProgramCommands(entries(0, 0)), firmware, 20000);
    if (heard)
        c.heard(Id, false, 21000);
    if (!requestError.isEmpty())
        c.requestFailed(requestError);
    // The first tick with the bar full; the 30 s wait is counted from here.
    c.tick(30400, true); // the bar is full
    // Ticks every 800 ms up to 59600 must all leave the run undecided.
    for (qint64 t = 31200; t < 60400; t += 800) {
        c.tick(t, true);
        QVERIFY(!c.outcome());
    }
    // At 60400, exactly 30000 ms after the bar was full, the run decides NotConfirmed, and that
    // tick makes no request.
    QCOMPARE(c.tick(60400, true), Request::None);
    QVERIFY(c.outcome());
    QCOMPARE(c.outcome()->result, RunResult::NotConfirmed);
    QCOMPARE(c.outcome()->detail, detail);
    QCOMPARE(RunResultWord(RunResult::NotConfirmed), QByteArray("not-confirmed"));
}

// No QApplication is created, so no test here may use widgets.
QTEST_APPLESS_MAIN(TestRunConfirmation)
#include "tst_run_confirmation.moc"
