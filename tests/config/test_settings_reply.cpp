/*
 * Tests how the unit's settings reply becomes form assignments. SplitReplyLines cuts the raw bytes
 * into lines. ReadSettingsReply then runs every line after the first through keyword rules,
 * producing pairs of a control property and a value. An error text stops the reading and keeps the
 * assignments already made. unitReply wraps test lines in a header line and a closing carriage
 * return.
 */
#include <QtTest>

#include "settings_reply.h"

using Lines = QList<QByteArray>;
using Sets = QList<FormAssignment>;

namespace QTest {
// Lets QCOMPARE print an assignment as entry=value when lists differ. QTest frees the returned
// string with delete[], which is why it is made with qstrdup.
template <> char *toString(const FormAssignment &a)
{
    return qstrdup(a.entry + "=" + a.value);
}
}

class TestSettingsReply : public QObject {
    Q_OBJECT
private slots:
    void lines_data();
    void lines();
    void reply_data();
    void reply();
};

void TestSettingsReply::lines_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<Lines>("expected");
    // Line feeds end lines, and the first carriage return ends the whole reply.
    QTest::newRow("line feeds, carriage return at the end")
        << QByteArray("AA*GETSETTINGS,x\nSETSSID,a\nSETBRIDGED\r") << Lines{"AA*GETSETTINGS,x", "SETSSID,a", "SETBRIDGED"};
    // With "\r\n" the reading stops at the first "\r", so only the header survives.
    QTest::newRow("carriage return ends the reading")
        << QByteArray("head\r\nSETSSID,a\r\n") << Lines{"head"};
    QTest::newRow("two separators give an empty line")
        << QByteArray("head\n\nSETBRIDGED\n") << Lines{"head", "", "SETBRIDGED"};
    // Control bytes and bytes of 128 and above end a line, but 127 stays in the text.
    QTest::newRow("high bytes separate, 127 is kept")
        << QByteArray("head\xC0" "a\x7F" "b\x01") << Lines{"head", "a\x7F" "b"};
    // Without a closing separator, the last piece is not counted as a line.
    QTest::newRow("unclosed tail dropped") << QByteArray("head\nSETBRIDGED") << Lines{"head"};
    QTest::newRow("empty reply") << QByteArray() << Lines{};
}

void TestSettingsReply::lines()
{
    QFETCH(QByteArray, reply);
    QFETCH(Lines, expected);
    QCOMPARE(SplitReplyLines(reply), expected);
    // The parsed reply must carry exactly the lines SplitReplyLines gives.
    QCOMPARE(ReadSettingsReply(reply).lines, expected);
}

// The header comes first because the reader skips line one. Each test line is closed by "\n", and
// the final "\r" ends the reading.
static QByteArray unitReply(std::initializer_list<const char *> lines)
{
    QByteArray r("0011223344AA,*GETSETTINGS,\n");
    for (const char *l : lines)
        r += QByteArray(l) + '\n';
    return r + '\r';
}

void TestSettingsReply::reply_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<Sets>("expected");
    QTest::addColumn<QString>("error");

    // The first line is skipped even though it holds SETBRIDGED, and no header is needed for that.
    QTest::newRow("first line not examined")
        << QByteArray("SETBRIDGED\nSETSSID,x\r") << Sets{{"SpecifySSID.text", "x"}} << QString();
    QTest::newRow("crlf: only the header line")
        << QByteArray("head\r\nSETSSID,x\r\nSETBRIDGED\r\n") << Sets{} << QString();
    // Keywords match in any case, and the value is everything after the first comma, with its
    // spaces and commas kept.
    QTest::newRow("ssid in lower case with a comma, untrimmed")
        << unitReply({"setssid, my,net "}) << Sets{{"SpecifySSID.text", " my,net "}} << QString();
    // A line holding SETSSID but no comma puts the whole line into the SSID.
    QTest::newRow("ssid line without comma")
        << unitReply({"XSETSSID"}) << Sets{{"SpecifySSID.text", "XSETSSID"}} << QString();
    // The CBPSKorWEP index depends on order: shared then on gives 1, open then on gives 2, and a
    // WEP type line seen before any authentication line gives 0. So the index is fixed when the
    // WEP type line is read.
    QTest::newRow("shared then on")
        << unitReply({"SETAUTHTYPE,SHARED", "SETWEPTYPE,ON"}) << Sets{{"CBPSKorWEP.itemindex", "1"}} << QString();
    QTest::newRow("open then on, lower case")
        << unitReply({"setauthtype,open", "setweptype,on"}) << Sets{{"CBPSKorWEP.itemindex", "2"}} << QString();
    QTest::newRow("wep type before authentication")
        << unitReply({"SETWEPTYPE,on", "SETAUTHTYPE,SHARED"}) << Sets{{"CBPSKorWEP.itemindex", "0"}} << QString();
    // The pass phrase is read back from hex and unscrambled with the unit key, matching the known
    // vector in the secret text tests.
    QTest::newRow("psk and pass phrase")
        << unitReply({"SETWEPTYPE,psk", "SETPSK,118BD9D158C4EDFE3D11"})
        << Sets{{"CBPSKorWEP.itemindex", "0"}, {"SpecifyPassword.text", "pgnkafqhkn"}} << QString();
    // The SETPSK rule shortens the line it matched, so SETBRIDGED, which stands in front, is no
    // longer found. "20" unscrambles to "A" (0x20 XOR 0x61 = 0x41).
    QTest::newRow("later rules see the shortened psk line")
        << unitReply({"SETBRIDGED SETPSK,20"}) << Sets{{"SpecifyPassword.text", "A"}} << QString();
    // Several rules run on the same line: the SSID takes the text after the comma, and the bridged
    // rule still finds SETBRIDGED in it.
    QTest::newRow("one line, several rules")
        << unitReply({"SETSSID,SETBRIDGED"})
        << Sets{{"SpecifySSID.text", "SETBRIDGED"}, {"LBNetworkMode.itemindex", "0"}} << QString();
    // The index is trimmed of spaces. Keys come back as the hex of their unscrambled bytes, and a
    // 13-byte key 1 adds key type 0 as the last assignment.
    QTest::newRow("wep keys, 13 bytes select 128 hex")
        << unitReply({"SETWEP, 3 ,6078CB2BB9CB028470272343BD,00E2,,20"})
        << Sets{{"CBKeySelect.itemindex", "3"},
                {"EditKey1.text", "0102030405060708090A0B0C0D"},
                {"EditKey2.text", "6162"},
                {"EditKey3.text", ""},
                {"EditKey4.text", "41"},
                {"CBAthenticationType.itemindex", "0"}}
        << QString();
    // A 5-byte key 1 selects type 2.
    QTest::newRow("wep keys, 5 bytes select 64 hex")
        << unitReply({"SETWEP,1,50633F9F79"})
        << Sets{{"CBKeySelect.itemindex", "1"}, {"EditKey1.text", "3132333435"}, {"EditKey2.text", ""},
                {"EditKey3.text", ""}, {"EditKey4.text", ""}, {"CBAthenticationType.itemindex", "2"}}
        << QString();
    // An index outside the four slots becomes -1. An empty key 1 adds no key type, and keys
    // missing from the line are still assigned as empty.
    QTest::newRow("empty key 1 keeps the key type, index out of range")
        << unitReply({"SETWEP,7,,20"})
        << Sets{{"CBKeySelect.itemindex", "-1"}, {"EditKey1.text", ""}, {"EditKey2.text", "41"},
                {"EditKey3.text", ""}, {"EditKey4.text", ""}}
        << QString();
    // Mode 1. Spaces around fields are removed, the fourth SETROUTED field goes to DVRIp, the
    // fifth to DVRSubnet, and the routing rule to DVRGateway.
    QTest::newRow("routed, reader's address order")
        << unitReply({"SETROUTED,10.0.0.200, 255.255.255.0 ,10.0.0.254,192.168.10.249,255.255.255.0",
                  "SETROUTINGRULE,192.168.10.30"})
        << Sets{{"LBNetworkMode.itemindex", "1"}, {"WLANIp.text", "10.0.0.200"},
                {"WLANSubnet.text", "255.255.255.0"}, {"WLANGateway.text", "10.0.0.254"},
                {"DVRIp.text", "192.168.10.249"}, {"DVRSubnet.text", "255.255.255.0"},
                {"DVRGateway.text", "192.168.10.30"}}
        << QString();
    // "dhcp" in any field, in any case, gives mode 2 and drops all three WLAN assignments.
    QTest::newRow("dhcp in any field")
        << unitReply({"SETROUTED,1.1.1.1,2.2.2.2,dhcp,192.168.10.249,255.255.255.0"})
        << Sets{{"LBNetworkMode.itemindex", "2"}, {"DVRIp.text", "192.168.10.249"},
                {"DVRSubnet.text", "255.255.255.0"}}
        << QString();
    // A 7-byte key matches neither 13 nor 5 bytes, so no key type is assigned.
    QTest::newRow("odd-length key keeps the key type")
        << unitReply({"SETWEP,0,124A576630636D,,,"})
        << Sets{{"CBKeySelect.itemindex", "0"}, {"EditKey1.text", "736576656E3737"}, {"EditKey2.text", ""},
                {"EditKey3.text", ""}, {"EditKey4.text", ""}}
        << QString();
    // "\x01" and "\x02" split the line but "\x7F" stays in it, so SETSSID is found after a leading
    // byte, and the first line is skipped.
    QTest::newRow("control bytes split lines, keyword found anywhere")
        << QByteArray("SETBRIDGED\x01\x02\x7fSETSSID,a,b ,c\r") << Sets{{"SpecifySSID.text", "a,b ,c"}} << QString();
    // SETSSIDX contains SETSSID and has no comma, so the whole line becomes the SSID. HELLO and
    // the empty line add nothing.
    QTest::newRow("no keywords") << unitReply({"HELLO", "", "SETSSIDX"}) << Sets{{"SpecifySSID.text", "SETSSIDX"}} << QString();

    // An error stops the reading at that line: earlier assignments stay, and the SETBRIDGED line
    // after it is never read.
    QTest::newRow("bad key index stops, earlier sets stay")
        << unitReply({"SETSSID,kept", "SETWEP,x,20", "SETBRIDGED"})
        << Sets{{"SpecifySSID.text", "kept"}} << QString("'x' is not a valid integer value");
    // The error comes inside the line, after the index and key 1 are already set.
    QTest::newRow("bad key digits stop inside the line")
        << unitReply({"SETWEP,2,20,zz", "SETBRIDGED"})
        << Sets{{"CBKeySelect.itemindex", "2"}, {"EditKey1.text", "41"}}
        << QString("'$zz' is not a valid integer value");
    // Only the lone trailing digit G of "20G" is quoted.
    QTest::newRow("bad pass phrase digits")
        << unitReply({"SETBRIDGED", "SETPSK,20G"})
        << Sets{{"LBNetworkMode.itemindex", "0"}} << QString("'$G' is not a valid integer value");
}

void TestSettingsReply::reply()
{
    QFETCH(QByteArray, reply);
    QFETCH(Sets, expected);
    QFETCH(QString, error);
    const SettingsReply r = ReadSettingsReply(reply);
    QCOMPARE(r.assignments, expected);
    QCOMPARE(r.error, error);
    // complete() means exactly that no error text was set.
    QCOMPARE(r.complete(), error.isEmpty());
}

QTEST_GUILESS_MAIN(TestSettingsReply)
#include "test_settings_reply.moc"
