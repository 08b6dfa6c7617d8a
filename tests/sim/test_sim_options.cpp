// The simulator's command-line lists.
#include "sim_defaults.h"
#include "sim_options.h"
#include "sim_protocol.h"

#include <QTest>

using Security = SimWifiNetwork::Security;
using Networks = QList<SimWifiNetwork>;
using Texts = QList<QByteArray>;

namespace {

// Readable form for comparisons: "ssid|signal|security|secret-hex|bssid".
Texts describe(const Networks &networks)
{
    // Each network becomes one text. The secret is shown as upper-case hex, and an empty secret or
    // BSSID leaves its field empty, as in "Guest|-90|OPEN||".
    Texts out;
    for (const SimWifiNetwork &n : networks)
        out << n.ssid + '|' + QByteArray::number(n.signalDbm) + '|' + SimWifiNetwork::securityWord(n.security) + '|'
                + n.secret.toHex().toUpper() + '|' + n.bssid;
    return out;
}

} // namespace

class TestSimOptions : public QObject {
    Q_OBJECT
private slots:
    void networks_data();
    void networks();
    void ids_data();
    void ids();
    void firmware_data();
    void firmware();
    // Slots run in the order declared here, so ignoredCommands runs before units although its
    // definition comes after demoUnits.
    void ignoredCommands_data();
    void ignoredCommands();
    void units_data();
    void units();
    void demoUnits();
};

// Items are separated by ',' and fields by ':', in this order: SSID, signal, then an optional
// secret, kind and BSSID. A backslash escapes ',', ':' and itself. With no kind given, a secret
// means WPA2 and no secret means OPEN. A WEP secret is hex of even length, and the BSSID is
// upper-cased.
void TestSimOptions::networks_data()
{
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<Texts>("expected");

    QTest::newRow("empty list: no networks") << QByteArray() << true << Texts{};
    QTest::newRow("WPA by default with a secret")
        << QByteArray("HomeNet:-65:secret-pass") << true << Texts{"HomeNet|-65|WPA2|7365637265742D70617373|"};
    QTest::newRow("open by default without one") << QByteArray("Guest:-90") << true << Texts{"Guest|-90|OPEN||"};
    QTest::newRow("WEP key in hex, BSSID given")
        << QByteArray("Cam:-80:0a0B0c0D0e:wep:001122aabbcc") << true << Texts{"Cam|-80|WEP|0A0B0C0D0E|001122AABBCC"};
    // The second item also shows an empty secret field followed by an explicit kind
    // ("Two:-1::open").
    QTest::newRow("escaped separators in SSID and pass phrase")
        << QByteArray("a\\,b\\:c:-70:p\\:w\\\\d,Two:-1::open") << true
        << Texts{"a,b:c|-70|WPA2|703A775C64|", "Two|-1|OPEN||"};
    QTest::newRow("signal not a number") << QByteArray("HomeNet:strong:x") << false << Texts{};
    // -1 is accepted in the row above while 5 is refused here, so a positive signal is refused.
    QTest::newRow("signal above 0") << QByteArray("HomeNet:5:x") << false << Texts{};
    QTest::newRow("missing signal") << QByteArray("HomeNet") << false << Texts{};
    QTest::newRow("empty SSID") << QByteArray(":-60:x") << false << Texts{};
    QTest::newRow("WEP key odd digits") << QByteArray("Cam:-80:abc:wep") << false << Texts{};
    QTest::newRow("WEP key not hex") << QByteArray("Cam:-80:zzzz:wep") << false << Texts{};
    QTest::newRow("unknown kind") << QByteArray("Cam:-80:x:wpa3") << false << Texts{};
    // A four-digit BSSID is refused; the twelve-digit one in the WEP row is accepted and
    // upper-cased.
    QTest::newRow("bad BSSID") << QByteArray("Cam:-80:x:wpa:0011") << false << Texts{};
    QTest::newRow("too many fields") << QByteArray("Cam:-80:x:wpa:001122334455:extra") << false << Texts{};
}

void TestSimOptions::networks()
{
    QFETCH(QByteArray, list);
    QFETCH(bool, ok);
    QFETCH(Texts, expected);
    QString error;
    const auto parsed = SimOptions::parseNetworks(list, &error);
    // On failure the only requirement is that error is non-empty; its wording is not checked.
    QCOMPARE(parsed.has_value(), ok);
    if (ok)
        QCOMPARE(describe(*parsed), expected);
    else
        QVERIFY(!error.isEmpty());
}

// Ids are 12 hex digits; colons between pairs are allowed and dropped, and letters are
// upper-cased. Duplicates are looked for after that, so the "twice" row is refused although its
// letter case differs.
void TestSimOptions::ids_data()
{
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<Texts>("expected");

    QTest::newRow("plain and with colons") << QByteArray("0011aabbccdd,00:11:AA:BB:CC:DE") << true
                                           << Texts{"0011AABBCCDD", "0011AABBCCDE"};
    QTest::newRow("too short") << QByteArray("0011AABBCC") << false << Texts{};
    QTest::newRow("not hex") << QByteArray("0011AABBCCDG") << false << Texts{};
    QTest::newRow("twice") << QByteArray("0011AABBCCDD,0011aabbccdd") << false << Texts{};
}

void TestSimOptions::ids()
{
    QFETCH(QByteArray, list);
    QFETCH(bool, ok);
    QFETCH(Texts, expected);
    // A null error pointer is accepted.
    const auto parsed = SimOptions::parseIds(list, nullptr);
    QCOMPARE(parsed.has_value(), ok);
    if (ok)
        QCOMPARE(*parsed, expected);
}

// Any non-empty item without spaces is taken as given; a trailing comma makes an empty item and
// refuses the whole list.
void TestSimOptions::firmware_data()
{
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<Texts>("expected");

    QTest::newRow("two versions") << QByteArray("2.5.0,2.4.9") << true << Texts{"2.5.0", "2.4.9"};
    QTest::newRow("odd text is allowed") << QByteArray("2.5") << true << Texts{"2.5"};
    QTest::newRow("empty item") << QByteArray("2.5.0,") << false << Texts{};
    QTest::newRow("space") << QByteArray("2.5 beta") << false << Texts{};
}

void TestSimOptions::firmware()
{
    QFETCH(QByteArray, list);
    QFETCH(bool, ok);
    QFETCH(Texts, expected);
    const auto parsed = SimOptions::parseFirmware(list, nullptr);
    QCOMPARE(parsed.has_value(), ok);
    if (ok)
        QCOMPARE(*parsed, expected);
}

// A count of 0 takes the count from ids, or gives one unit when ids is empty. When there are fewer
// ids than units, the rest count up from the given one (02564C000001 gives ...002 and ...003), and
// the last firmware repeats. Fewer units than ids is refused.
void TestSimOptions::units_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<Texts>("ids");
    QTest::addColumn<Texts>("firmware");
    QTest::addColumn<Texts>("expected"); // "id fw" per unit; empty when refused

    QTest::newRow("defaults") << 0 << Texts{} << Texts{} << Texts{"02564C000001 2.5.0"};
    QTest::newRow("count from ids") << 0 << Texts{"0011AABBCCDD", "0011AABBCCDE"} << Texts{"2.5.0", "2.4.9"}
                                    << Texts{"0011AABBCCDD 2.5.0", "0011AABBCCDE 2.4.9"};
    QTest::newRow("more units than ids, last firmware repeats")
        << 3 << Texts{"02564C000001"} << Texts{"1.0.0", "2.5.0"}
        << Texts{"02564C000001 1.0.0", "02564C000002 2.5.0", "02564C000003 2.5.0"};
    QTest::newRow("fewer units than ids") << 1 << Texts{"0011AABBCCDD", "0011AABBCCDE"} << Texts{} << Texts{};
}

void TestSimOptions::units()
{
    QFETCH(int, count);
    QFETCH(Texts, ids);
    QFETCH(Texts, firmware);
    QFETCH(Texts, expected);
    // Every built unit gets the whole network list and default settings, both checked in the loop
    // below.
    const auto units = SimOptions::buildUnits(count, ids, firmware, SimDefaults::networks(), nullptr);
    // An empty expected list marks a row that must be refused.
    QCOMPARE(units.has_value(), !expected.isEmpty());
    if (!units)
        return;
    Texts got;
    for (const SimUnit &u : *units) {
        got << u.id() + ' ' + u.firmware();
        QCOMPARE(u.networks().size(), SimDefaults::networks().size());
        QCOMPARE(u.settings(), SimSettings{});
    }
    QCOMPARE(got, expected);
}

// Only positions 0 to 2 have a fixed link state or firmware here; every id and every BSSID must
// pass isUnitId.
void TestSimOptions::demoUnits()
{
    const QList<SimUnit> units = SimDefaults::demoUnits(4);
    QCOMPARE(units.size(), 4);
    QCOMPARE(units[0].linkState(), SimUnit::LinkState::NotAssociated);
    QCOMPARE(units[1].linkState(), SimUnit::LinkState::Authenticated);
    QCOMPARE(units[2].firmware(), QByteArray("2.4.9"));
    for (const SimUnit &u : units) {
        QVERIFY(SimProtocol::isUnitId(u.id()));
        for (const SimWifiNetwork &n : u.networks())
            QVERIFY(SimProtocol::isUnitId(n.bssid) && n.bssid != "000000000000");
    }
}

// Keywords must start with SET in any letter case and come back upper-cased; the ",#SETSSID"
// command form and empty items are refused.
void TestSimOptions::ignoredCommands_data()
{
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<Texts>("expected");
    QTest::newRow("none") << QByteArray() << true << Texts{};
    QTest::newRow("two, any letter case") << QByteArray("SETSSID,setpsk") << true << Texts{"SETSSID", "SETPSK"};
    QTest::newRow("not a set-command") << QByteArray("STATUS") << false << Texts{};
    QTest::newRow("with the comma form") << QByteArray(",#SETSSID") << false << Texts{};
    QTest::newRow("empty item") << QByteArray("SETSSID,") << false << Texts{};
}

void TestSimOptions::ignoredCommands()
{
    QFETCH(QByteArray, list);
    QFETCH(bool, ok);
    QFETCH(Texts, expected);
    QString error;
    const auto keywords = SimOptions::parseIgnoredCommands(list, &error);
    // The optional's bool conversion tells success from refusal.
    QCOMPARE(bool(keywords), ok);
    if (ok)
        QCOMPARE(*keywords, expected);
    else
        QVERIFY(error.contains("set-command"));
}

QTEST_GUILESS_MAIN(TestSimOptions)
#include "test_sim_options.moc"
