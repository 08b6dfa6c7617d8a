/*
 * Checks the builder that turns a filled ProgramEntries into the unit's ",#SET..." command lines.
 * Three fixtures fill entries for a WPA bridged setup, a WEP open routed setup and a WEP shared
 * DHCP variant built from the routed one. commands_data pairs each fixture with the whole expected
 * command list, and commands compares that list with BuildProgramCommands. The other tests check
 * the WEP key list alone for each key type, drive BuildProgramCommand one step at a time while
 * entries change midway, and cover the one-off commands.
 */
#include <QtTest>

#include "program_commands.h"

class TestProgramCommands : public QObject {
    Q_OBJECT
private slots:
    void commands_data();
    void commands();
    void wepKeyList_data();
    void wepKeyList();
    void valuesReadPerStep();
    void singleCommands();
};

using Commands = QList<QByteArray>;

// Security index 0 and mode index 0 are the WPA and bridged choices, as the expected row shows
// with "psk" and SETBRIDGED. The SSID keeps its outer spaces and its comma, and SETSSID sends it
// byte for byte.
static ProgramEntries wpaBridged()
{
    ProgramEntries e;
    e.securityIndex = 0;
    e.networkModeIndex = 0;
    e.ssid = " home, net ";
    e.passPhrase = "pgnkafqhkn";
    e.keys[0] = "0123456789";  // the other type's fields are not sent
    e.wlanIp = "10.0.0.200";
    e.roamLevel = 75;
    // Expected as 60000 in SETROAMPERIODMS, so the period goes out multiplied by 1000 (150 gives
    // 150000 and 10 gives 10000 in the other rows).
    e.roamPeriod = 60;
    return e;
}

// Security index 2 gives open authentication with WEP on, and mode 1 gives routed. The spaces
// typed inside wlanIp, wlanSubnet and dvrIp are gone in the expected SETROUTED and SETROUTINGRULE
// lines. The pass phrase is set only to show that WEP does not send it.
static ProgramEntries wepOpenRouted()
{
    ProgramEntries e;
    e.securityIndex = 2;
    e.networkModeIndex = 1;
    e.ssid = "office";
    e.passPhrase = "not sent";
    e.keyTypeIndex = 0;
    e.keySelectIndex = 1;
    // Key type 0 sends the key as typed: the key list in the comment below carries these 26
    // characters unchanged, after the select index 1.
    e.keys[0] = "0123456789abcdefABCDEF0123";
    e.wlanIp = " 10. 0. 0.200";
    e.wlanSubnet = "255.255.255.  0";
    e.wlanGateway = "10.0.0.254";
    e.dvrIp = "192.168. 10. 30";
    e.dvrSubnet = "255.255.255.0";
    e.dvrGateway = "192.168.10.249";
    e.roamLevel = 90;
    e.roamPeriod = 150;
    return e;
}

// Starts from the routed entries, so only the changed fields matter. Mode 2 sends DHCP for the
// three WLAN fields but keeps the DVR gateway and subnet. Key type 1 sends the hex of each key's
// bytes ("xyz" becomes 78797A), and the empty third key stays an empty slot in the list.
static ProgramEntries wepSharedDhcp()
{
    ProgramEntries e = wepOpenRouted();
    e.securityIndex = 1;
    e.networkModeIndex = 2;
    e.keyTypeIndex = 1;
    e.keySelectIndex = 2;
    e.keys[0] = "abcde12345678";
    e.keys[1] = "xyz";
    e.keys[2] = "";
    e.keys[3] = "k";
    e.roamLevel = 70;
    e.roamPeriod = 10;
    return e;
}

void TestProgramCommands::commands_data()
{
    QTest::addColumn<ProgramEntries>("entries");
    QTest::addColumn<Commands>("expected");

    // Each row lists the commands in the order they are sent: roam period, roam trigger, SSID,
    // authentication, WEP type, then the key or pass phrase, the mode commands and SETAPPLYCHANGES
    // last. For WPA the pass phrase goes out scrambled and as hex, not as typed.
    QTest::newRow("WPA, bridged") << wpaBridged() << Commands{
        ",#SETROAMPERIODMS,60000",
        ",#SETROAMTRIGGER,75",
        ",#SETSSID, home, net ",
        ",#SETAUTHTYPE,OPEN",
        ",#SETWEPTYPE,psk",
        ",#SETPSK,118BD9D158C4EDFE3D11",
        ",#SETBRIDGED",
        ",#SETAPPLYCHANGES",
    };

    // Key list "1,0123456789abcdefABCDEF0123,,," scrambled with key 24861.
    QTest::newRow("WEP open, routed, hex key") << wepOpenRouted() << Commands{
        ",#SETROAMPERIODMS,150000",
        ",#SETROAMTRIGGER,90",
        ",#SETSSID,office",
        ",#SETAUTHTYPE,OPEN",
        ",#SETWEPTYPE,on",
        ",#SETWEP,507DE02E1C843A4D51BFF113C1464BAB61B3251318ED662B066A8C3CE856DF",
        ",#SETROUTED,10.0.0.200,255.255.255.0,10.0.0.254,192.168.10.249,255.255.255.0",
        ",#SETROUTINGRULE,192.168.10.30",
        ",#SETAPPLYCHANGES",
    };

    // Key list "2,61626364653132333435363738,78797A,,6B".
    QTest::newRow("WEP shared, routed DHCP, ascii keys") << wepSharedDhcp() << Commands{
        ",#SETROAMPERIODMS,10000",
        ",#SETROAMTRIGGER,70",
        ",#SETSSID,office",
        ",#SETAUTHTYPE,SHARED",
        ",#SETWEPTYPE,on",
        ",#SETWEP,5334F8EC04CE748C50B4BFDC858E9435BCA25B762B231AD3255AEBA7928613314851F9AD45F108",
        ",#SETROUTED,DHCP,DHCP,DHCP,192.168.10.249,255.255.255.0",
        ",#SETROUTINGRULE,192.168.10.30",
        ",#SETAPPLYCHANGES",
    };

    // With no security and no mode chosen (-1), the expected list falls back to the shared WEP
    // commands with an empty key list under select 0. It leaves the mode commands out entirely,
    // which gives seven commands where the other rows give eight or nine.
    ProgramEntries none = wpaBridged();
    none.securityIndex = -1;
    none.networkModeIndex = -1;
    none.ssid = "";
    none.keys[0] = "";
    QTest::newRow("no security, no mode") << none << Commands{
        ",#SETROAMPERIODMS,60000",
        ",#SETROAMTRIGGER,75",
        ",#SETSSID,",
        ",#SETAUTHTYPE,SHARED",
        ",#SETWEPTYPE,on",
        ",#SETWEP,51BF7DB681",  // "0,,,,"
        ",#SETAPPLYCHANGES",
    };
}

void TestProgramCommands::commands()
{
    QFETCH(ProgramEntries, entries);
    QFETCH(Commands, expected);
    // Comparing whole lists checks the count and the order as well as the bytes of each command.
    QCOMPARE(BuildProgramCommands(entries), expected);
}

void TestProgramCommands::wepKeyList_data()
{
    QTest::addColumn<int>("keyType");
    QTest::addColumn<QByteArray>("expected");
    // The same four 5-character keys under each type. The hex types (0 and 2) and no type (-1)
    // send them as typed, and the ascii types (1 and 3) send the hex of each key's bytes ("12345"
    // becomes 3132333435). The key length is not checked against the 64-bit or 128-bit choice.
    QTest::newRow("128 hex") << 0 << QByteArray("4,12345,6789A,bcdef,00000");
    QTest::newRow("128 ascii") << 1 << QByteArray("4,3132333435,3637383941,6263646566,3030303030");
    QTest::newRow("64 hex") << 2 << QByteArray("4,12345,6789A,bcdef,00000");
    QTest::newRow("64 ascii") << 3 << QByteArray("4,3132333435,3637383941,6263646566,3030303030");
    QTest::newRow("none") << -1 << QByteArray("4,12345,6789A,bcdef,00000");
}

void TestProgramCommands::wepKeyList()
{
    QFETCH(int, keyType);
    QFETCH(QByteArray, expected);
    ProgramEntries e;
    e.securityIndex = 1;
    e.keyTypeIndex = keyType;
    // Select index 4 heads the list as "4," although it lies past the four key slots.
    e.keySelectIndex = 4;
    e.keys[0] = "12345";
    e.keys[1] = "6789A";
    e.keys[2] = "bcdef";
    e.keys[3] = "00000";
    QCOMPARE(WepKeyList(e), expected);
}

// A window reads its controls before each step; a change during the run
// reaches only the later steps, and the step numbering never shifts.
void TestProgramCommands::valuesReadPerStep()
{
    ProgramEntries e = wpaBridged();
    QList<QByteArray> sent;
    // Steps are not commands: a step can produce nothing, so each result is tested before it is
    // appended.
    for (int step = 0; step < ProgramStepCount; ++step) {
        // The change comes after the SSID step and before the mode steps. The SSID sent is still
        // the old one, while the mode steps already see DHCP.
        if (step == 4) {
            e.networkModeIndex = 2;
            e.ssid = "changed";
        }
        if (auto c = BuildProgramCommand(e, step))
            sent.append(*c);
    }
    // Nine commands, as a DHCP build gives, because the mode steps read the changed index:
    // SETROUTED sits at index 6 and SETROUTINGRULE at index 7.
    QCOMPARE(sent.size(), 9);
    QCOMPARE(sent[2], QByteArray(",#SETSSID, home, net "));
    QVERIFY(sent[6].startsWith(",#SETROUTED,DHCP,DHCP,DHCP,"));
    QVERIFY(sent[7].startsWith(",#SETROUTINGRULE,"));
    // Step numbers outside 0 to ProgramStepCount - 1 produce no command.
    QVERIFY(!BuildProgramCommand(e, -1));
    QVERIFY(!BuildProgramCommand(e, ProgramStepCount));
}

void TestProgramCommands::singleCommands()
{
    QCOMPARE(RadioModeCommand("BGAN"), QByteArray(",#SETRADIOMODE,BGAN"));
    QCOMPARE(QByteArray(GetSettingsCommand), QByteArray(",#GETSETTINGS"));
    // The self test must give back the same pass phrase the fixtures use.
    QCOMPARE(SecretTextSelfTest(), QByteArray("pgnkafqhkn"));
}

QTEST_GUILESS_MAIN(TestProgramCommands)
#include "test_program_commands.moc"
