// Settings replies sent as real datagrams into the window: what each puts
// into the form, what the work memo keeps, and where a reply stops.
#include "form1.h"
#include "form_values.h"
#include "handler_timer.h"
#include "modal_box_catcher.h"
#include "private_network.h"
#include "skip_or_fail.h"
#include "programming_test_support.h"
#include "time_base.h"

#include <QFrame>
#include <QPlainTextEdit>
#include <QtTest>

namespace {

// Empty lines are kept as elements, so the comparison in settingsReply is exact about blank lines
// as well as about content.
QStringList memoLines(QPlainTextEdit *memo)
{
    return memo->toPlainText().split(QLatin1Char('\n'));
}

} // namespace

// Each test function, and each data row, gets a fresh TForm1 from init() whose typed entries are
// out of step with the layout, so a reply that re-applies the layout shows up as
// layoutFollowsEntries() turning from false to true.
class TestSettingsReadback : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void settingsReply_data();
    void settingsReply();
    void onlyTheAnswerToLoadFromUnit_data();
    void onlyTheAnswerToLoadFromUnit();
    void loadFromUnitAsksTheSelectedUnit();

private:
    // Whether the panels and address sides follow the entries, which they
    // do only once the layout has been re-applied after the reply.
    bool layoutFollowsEntries() const;

    // Created in init() and destroyed in cleanup(), so no entries, memo text or expected reply
    // carry over from one row to the next.
    std::unique_ptr<TForm1> form;
};

void TestSettingsReadback::initTestCase()
{
    QString why;
    // When the private network cannot be entered, the reason filled into why decides whether the
    // whole test case is skipped or failed.
    if (!PrivateNetwork::enter(true, &why))
        VELTRA_SKIP_OR_FAIL(why);
    // Scaled once for the whole run, which keeps the GUI-tick waits in onlyTheAnswerToLoadFromUnit
    // short.
    TimeBase::setFactor(0.1);
}

void TestSettingsReadback::init()
{
    form = std::make_unique<TForm1>();
    // Typed entries that the layout has not caught up with yet: a WEP type
    // with its panel still hidden, a routed mode with the DVR side still off.
    form->SpecifySSID->setText("Typed");
    // Index 1 counts as WEP in layoutFollowsEntries (1 and 2 both do), so the WEP panel, still
    // hidden, is out of step.
    form->CBPSKorWEP->setCurrentIndex(1);
    // A pass phrase left beside a WEP type is enough on its own to make otherTypeEmpty false.
    form->SpecifyPassword->setText("typed pass");
    form->CBAthenticationType->setCurrentIndex(1);
    // A key typed here stays when a reply stops before its key line, as the key-index row expects.
    form->EditKey1->setText("ABCDEF");
    // Index 2 counts as routed, while the DVR side has not yet been enabled for it.
    form->LBNetworkMode->setCurrentIndex(2);
    // Precondition for the rows that expect refreshed to be false: had the layout already followed
    // the entries, those rows would prove nothing.
    QVERIFY(!layoutFollowsEntries());
}

void TestSettingsReadback::cleanup()
{
    form.reset();
}

// True only if three checks agree. The WEP panel shows exactly when the security index is 1 or 2.
// DVRIp is enabled exactly when the mode index is 1 or 2. The entries of the type not chosen are
// empty: the pass phrase for WEP, all four keys otherwise. After init, security 1 together with
// "typed pass" already fails the third check.
bool TestSettingsReadback::layoutFollowsEntries() const
{
    const int security = form->CBPSKorWEP->currentIndex();
    const int mode = form->LBNetworkMode->currentIndex();
    const bool wep = security == 1 || security == 2;
    const bool routed = mode == 1 || mode == 2;
    const bool otherTypeEmpty = wep ? form->SpecifyPassword->text().isEmpty()
                                    : (form->EditKey1->text() + form->EditKey2->text() + form->EditKey3->text()
                                       + form->EditKey4->text()).isEmpty();
    // isHidden() reads the widget's own hidden flag, so this works although the form is never
    // shown; isEnabled() does follow the parents.
    return !form->WEPPanel->isHidden() == wep && form->DVRIp->isEnabled() == routed && otherTypeEmpty;
}

// Each row's payload goes out as one datagram, and expected lists only the entries checked, as
// "Name.property=value" read back through FormEntryText. The second row shows that SETSSID takes
// everything after its first comma untrimmed ("Cam,Net "), that a WEP reply clears the pass
// phrase, and that SETROUTINGRULE's address ends up in DVRGateway.
void TestSettingsReadback::settingsReply_data()
{
    QTest::addColumn<QByteArray>("selected");
    QTest::addColumn<QByteArray>("payload");  // after "0011AABBCCDD,*GETSETTINGS,"
    QTest::addColumn<QStringList>("memo");     // the lines after the first
    QTest::addColumn<QStringList>("expected"); // entry=value
    QTest::addColumn<bool>("refreshed");

    // The header line "Veltra settings" stays on the first memo line with the prefix, and the
    // trailing \r appears on no line. After this reply EditKey1 must be empty, so the key typed in
    // init() is gone.
    QTest::newRow("WPA, bridged")
        << QByteArray()
        << QByteArray("Veltra settings\nSETROAMPERIODMS,60000\nSETSSID,Home Net\nSETAUTHTYPE,OPEN\nSETWEPTYPE,psk\n"
                      "SETPSK,026A429AE2A24D36FCA1240B98\nSETBRIDGED\nSETRADIOMODE,BGAN\r")
        << QStringList{"SETROAMPERIODMS,60000", "SETSSID,Home Net", "SETAUTHTYPE,OPEN", "SETWEPTYPE,psk",
                       "SETPSK,026A429AE2A24D36FCA1240B98", "SETBRIDGED", "SETRADIOMODE,BGAN"}
        << QStringList{"SpecifySSID.text=Home Net", "CBPSKorWEP.itemindex=0", "SpecifyPassword.text=correct horse",
                       "LBNetworkMode.itemindex=0", "EditKey1.text="}
        << true;

    // Keys one per field; the DVR addresses land the other way round from
    // how they are programmed.
    QTest::newRow("WEP (Shared), routed, 128-bit keys")
        << QByteArray()
        << QByteArray("hdr\nSETSSID,Cam,Net \nSETAUTHTYPE,SHARED\nSETWEPTYPE,ON\n"
                      "SETWEP,1,6059F2478FCD7D057C4E99D023,294ED279FF8C5D454FD7362F71,,\n"
                      "SETROUTED,10.1.1.2,255.255.0.0,10.1.1.1,192.168.5.1,255.255.255.0\nSETROUTINGRULE,192.168.5.30\r")
        << QStringList{"SETSSID,Cam,Net ", "SETAUTHTYPE,SHARED", "SETWEPTYPE,ON",
                       "SETWEP,1,6059F2478FCD7D057C4E99D023,294ED279FF8C5D454FD7362F71,,",
                       "SETROUTED,10.1.1.2,255.255.0.0,10.1.1.1,192.168.5.1,255.255.255.0", "SETROUTINGRULE,192.168.5.30"}
        << QStringList{"SpecifySSID.text=Cam,Net ", "CBPSKorWEP.itemindex=1", "CBKeySelect.itemindex=1",
                       "EditKey1.text=0123456789ABCDEF0123456789", "EditKey2.text=48656C6C6F2C20576F726C6421",
                       "EditKey3.text=", "EditKey4.text=", "CBAthenticationType.itemindex=0", "SpecifyPassword.text=",
                       "LBNetworkMode.itemindex=1", "WLANIp.text=10.1.1.2", "WLANSubnet.text=255.255.0.0",
                       "WLANGateway.text=10.1.1.1", "DVRIp.text=192.168.5.1", "DVRSubnet.text=255.255.255.0",
                       "DVRGateway.text=192.168.5.30"}
        << true;

    QTest::newRow("WEP (Open), DHCP, 64-bit keys, lower-case words")
        << QByteArray()
        << QByteArray("hdr\nsetauthtype,open\nsetweptype,on\nsetwep, 4 ,C0C731FD33,6078CB2BB9,,\n"
                      "setrouted,dhcp,dhcp,dhcp,192.168.7.1,255.255.255.0\nsetroutingrule,192.168.7.30\r")
        << QStringList{"setauthtype,open", "setweptype,on", "setwep, 4 ,C0C731FD33,6078CB2BB9,,",
                       "setrouted,dhcp,dhcp,dhcp,192.168.7.1,255.255.255.0", "setroutingrule,192.168.7.30"}
        << QStringList{"CBPSKorWEP.itemindex=2", "CBKeySelect.itemindex=4", "EditKey1.text=A1B2C3D4E5",
                       "EditKey2.text=0102030405", "CBAthenticationType.itemindex=2", "LBNetworkMode.itemindex=2",
                       "WLANIp.text=10.0.0.200", "DVRIp.text=192.168.7.1", "DVRSubnet.text=255.255.255.0",
                       "DVRGateway.text=192.168.7.30", "SpecifySSID.text=Typed"}
        << true;

    // Stops: what came before stays, the rest and the layout are left alone.
    // (How the reader splits lines and which lines it reads is tested on the
    // reader itself, in test_settings_reply.)
    QTest::newRow("key index not a number")
        << QByteArray() << QByteArray("hdr\nSETSSID,Kept\nSETWEP,x1,C0C731FD33,,,\nSETBRIDGED\r")
        << QStringList{"SETSSID,Kept", "SETWEP,x1,C0C731FD33,,,", "SETBRIDGED"}
        << QStringList{"SpecifySSID.text=Kept", "CBKeySelect.itemindex=0", "EditKey1.text=ABCDEF",
                       "LBNetworkMode.itemindex=2"}
        << false;

    // In both stop rows the memo still lists every line of the reply, though the form took only
    // what came before the stop. In the key-index row "Kept" is applied but SETBRIDGED is not, so
    // the mode stays at 2. Here the mode has already moved to 1 before the address is refused,
    // while the WLAN fields and the SSID keep their earlier text.
    QTest::newRow("address the edit refuses")
        << QByteArray() << QByteArray("hdr\nSETROUTED,10.1.1.300,255.0.0.0,1.1.1.1,2.2.2.2,255.255.255.0\nSETSSID,Late\r")
        << QStringList{"SETROUTED,10.1.1.300,255.0.0.0,1.1.1.1,2.2.2.2,255.255.255.0", "SETSSID,Late"}
        << QStringList{"LBNetworkMode.itemindex=1", "WLANIp.text=10.0.0.200", "WLANSubnet.text=255.255.255.0",
                       "SpecifySSID.text=Typed"}
        << false;
}

void TestSettingsReadback::settingsReply()
{
    QFETCH(QByteArray, selected);
    QFETCH(QByteArray, payload);
    QFETCH(QStringList, memo);
    QFETCH(QStringList, expected);
    QFETCH(bool, refreshed);
    form->SelectedUnitId = selected;
    // Turns TStatusRefresh off so that only the datagram sent below acts on the form while the
    // test waits.
    form->TStatusRefresh->setEnabled(false);
    // Records any modal box the reply would open; the list is checked to be empty at the end.
    ModalBoxCatcher catcher;
    // As LOAD FROM UNIT asks: only the answer of the unit asked is read.
    form->ExpectReply(UnitMessage::Settings, "0011AABBCCDD", AskedReplies::SettingsValidMs, true);

    const QByteArray datagram = "0011AABBCCDD,*GETSETTINGS," + payload;
    QVERIFY(sendDatagram(datagram));
    // Waits, up to QTRY's default timeout, until the unfiltered log holds text, taken as the sign
    // that the datagram has been handled.
    QTRY_VERIFY(!form->unfiltered->toPlainText().isEmpty());

    QStringList lines = memoLines(form->Memo1);
    // The first memo line is the prefix plus the reply's header line, so it is checked by prefix
    // only and then dropped before the exact comparison.
    QVERIFY(lines.first().startsWith(QStringLiteral("0011AABBCCDD,*GETSETTINGS,")));
    lines.removeFirst();
    QCOMPARE(lines, memo);
    for (const QString &e : expected) {
        // Splits at the first '=': "CBPSKorWEP.itemindex=1" gives the name "CBPSKorWEP.itemindex"
        // and the value "1"; an empty value, as in "EditKey1.text=", demands an empty entry.
        const qsizetype eq = e.indexOf('=');
        QCOMPARE(FormEntryText(form.get(), e.left(eq)), e.mid(eq + 1));
    }
    // A stop row must leave the layout exactly as init() left it, still out of step.
    QCOMPARE(layoutFollowsEntries(), refreshed);
    QVERIFY(catcher.boxes.isEmpty()); // nothing is shown, whatever the reply holds
}

void TestSettingsReadback::onlyTheAnswerToLoadFromUnit_data()
{
    QTest::addColumn<QByteArray>("replyFrom");
    QTest::addColumn<bool>("click");
    QTest::addColumn<int>("ticksLater"); // the answer may come 10 s (40 ticks) after the click
    QTest::addColumn<bool>("programming");
    QTest::addColumn<bool>("applied");
    const QByteArray unit("0011AABBCCDD");
    // The unit asked answers at once; each later row changes one thing: the delay after the click,
    // no click at all, another unit's id, or a programming run.
    QTest::newRow("the unit asked") << unit << true << 0 << false << true;
    // 30 ticks falls inside the 40-tick window, while the 45 ticks of the "too late" row fall past
    // it.
    QTest::newRow("the unit asked, late but in time") << unit << true << 30 << false << true;
    QTest::newRow("nobody asked") << unit << false << 0 << false << false;
    QTest::newRow("another unit") << QByteArray("FFFFFFFFFFFF") << true << 0 << false << false;
    QTest::newRow("too late") << unit << true << 45 << false << false;
    QTest::newRow("during a run") << unit << true << 0 << true << false;
}

void TestSettingsReadback::onlyTheAnswerToLoadFromUnit()
{
    QFETCH(QByteArray, replyFrom);
    QFETCH(bool, click);
    QFETCH(int, ticksLater);
    QFETCH(bool, programming);
    QFETCH(bool, applied);
    form->SelectedUnitId = "0011AABBCCDD";
    form->TStatusRefresh->setEnabled(false);
    // The target tick is taken before the click, so the delay counts from the click; with 0 the
    // wait below passes at once.
    const quint32 until = form->GuiTickCounter + quint32(ticksLater);
    if (click)
        form->BLoadSettingsClick();
    QTRY_VERIFY(form->GuiTickCounter >= until);
    // Set after the wait and just before the reply is sent, so the "during a run" row tests the
    // state at arrival.
    form->Programming = programming;
    const QByteArray datagram = replyFrom + ",*GETSETTINGS,hdr\nSETSSID,EvilNet\nSETWEPTYPE,PSK\n"
                                            "SETPSK,026A429AE2A24D36FCA1240B98\nSETBRIDGED\r";
    QVERIFY(sendDatagram(datagram));
    // Waits on the unfiltered log, which receives the reply in every row, so the checks below also
    // run when nothing is applied.
    QTRY_VERIFY(form->unfiltered->toPlainText().contains(QStringLiteral("EvilNet")));
    // When nothing is applied, the SSID and pass phrase typed in init() must be untouched.
    QCOMPARE(form->SpecifySSID->text(), applied ? QStringLiteral("EvilNet") : QStringLiteral("Typed"));
    QCOMPARE(form->SpecifyPassword->text(), applied ? QStringLiteral("correct horse") : QStringLiteral("typed pass"));
    QCOMPARE(form->Memo1->toPlainText().contains(QStringLiteral("EvilNet")), applied);
    // The filtered log receives the reply in every row, whether it is applied or not.
    QVERIFY(form->filtered->toPlainText().contains(QStringLiteral("EvilNet"))); // logged all the same
    form->Programming = false;
}

void TestSettingsReadback::loadFromUnitAsksTheSelectedUnit()
{
    // A peer host on the private network entered in initTestCase; whatever reaches its UDP socket
    // on port 50000 is captured.
    PrivateNetwork::PeerHost unit(QStringLiteral("rb"));
    QVERIFY(unit.ok());
    WireCapture wire(unit.openUdpSocket(50000));
    form->SelectedUnitId = "0011AABBCCDD";
    form->TStatusRefresh->setEnabled(false);
    form->BLoadSettingsClick();
    // Takes every datagram that has reached the socket by now.
    wire.drain();
    // Exactly one request is sent: the selected unit's id, then "#GETSETTINGS" with '#' where
    // replies carry '*', ended by \r.
    QCOMPARE(wire.datagrams, QList<QByteArray>{"0011AABBCCDD,#GETSETTINGS\r"});
    // Nothing else changes until the reply comes.
    QCOMPARE(form->SpecifySSID->text(), QStringLiteral("Typed"));
    // "Memo1" is the memo's text before any reply.
    QCOMPARE(form->Memo1->toPlainText(), QStringLiteral("Memo1"));
}

QTEST_MAIN(TestSettingsReadback)
#include "tst_settings_readback.moc"
