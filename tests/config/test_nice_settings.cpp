/*
 * Tests the window-settings functions against FakeWindow, a tree of named controls under a widget
 * named Form1. A TNiceSettings is built on the window, SetUpWindowSettings fixes its file path and
 * creates its folder, and SaveDefaults and LoadDefaults then move control values to and from that
 * file, raising VeltraError on failure. init points USERPROFILE at a fresh temporary folder before
 * each test, so every test starts with no settings file and the path lies under AppData/Local
 * there. Other tests call GetFormEntry, SetFormEntry, ReadProgramEntries and the reply reader
 * directly on the window, without any settings file.
 */
#include <QtTest>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include "defaults_actions.h"
#include "edit_ip_addr.h"
#include "form_program.h"
#include "form_values.h"
#include "nice_settings.h"
#include "veltra_error.h"

#include <sys/stat.h>

// The controls of the main window that the settings touch, with their design
// values; the address edits are the window's own, so what they refuse is what
// the window refuses.
class FakeWindow : public QWidget {
public:
    FakeWindow()
    {
        // Form1 is both the window's object name and, as the stored-form test shows, the section
        // the settings are saved under.
        setObjectName("Form1");
        auto *psk = new QWidget(this);
        psk->setObjectName("PSKPanel");
        auto *wep = new QWidget(this);
        wep->setObjectName("WEPPanel");
        ssid = edit(this, "SpecifySSID", 32);
        // The pass phrase and the checkbox sit in PSKPanel and the keys in WEPPanel, so lookups by
        // name must reach nested children, as formProperties does for ObscurePassword.
        password = edit(psk, "SpecifyPassword", 63);
        security = combo("CBPSKorWEP", {"WPA / WPA2", "WEP (Shared)", "WEP (Open)"});
        mode = combo("LBNetworkMode", {"Bridged", "Routed", "Routed (DHCP)"});
        keyType = combo("CBAthenticationType", {"128bit / hex", "128bit / ascii", "64bit / hex", "64bit / ascii"});
        keySelect = combo("CBKeySelect", {"Unselected", "Key 1", "Key 2", "Key 3", "Key 4"});
        for (int i = 0; i < 4; ++i)
            keys[i] = edit(wep, QString("EditKey%1").arg(i + 1), 26);
        const char *names[] = {"WLANIp", "WLANSubnet", "WLANGateway", "DVRIp", "DVRSubnet", "DVRGateway"};
        const char *values[] = {"10.0.0.200", "255.255.255.0", "10.0.0.254", "192.168.10.30", "255.255.255.0", "192.168.10.249"};
        // The six addresses are real CEditIPAddr edits holding their design texts; factoryDefaults
        // compares against this same list.
        for (int i = 0; i < 6; ++i) {
            addresses[i] = new CEditIPAddr(this);
            addresses[i]->setObjectName(names[i]);
            addresses[i]->setText(values[i]);
        }
        // The positions 75 and 60 are the untouched values tests expect back, and 150 is the
        // maximum that formProperties sees a position clamped to.
        roamLevel = slider("RoamLevel", 70, 90, 75);
        roamPeriod = slider("RoamTriggerPeriod", 10, 150, 60);
        obscure = new QCheckBox("Obscure Password", psk);
        obscure->setObjectName("ObscurePassword");
        obscure->setChecked(true);
        program = new QPushButton("&PROGRAM UNIT", this);
        program->setObjectName("BProgramUnit");
    }

    QLineEdit *ssid, *password, *keys[4];
    QComboBox *security, *mode, *keyType, *keySelect;
    CEditIPAddr *addresses[6];
    QSlider *roamLevel, *roamPeriod;
    QCheckBox *obscure;
    QPushButton *program;

private:
    // Static and given its parent, unlike combo and slider, because the edits go into the panels.
    static QLineEdit *edit(QWidget *parent, const QString &name, int maxLength)
    {
        auto *e = new QLineEdit(parent);
        e->setObjectName(name);
        e->setMaxLength(maxLength);
        return e;
    }
    QComboBox *combo(const char *name, const QStringList &items)
    {
        auto *c = new QComboBox(this);
        c->setObjectName(name);
        c->addItems(items);
        return c;
    }
    QSlider *slider(const char *name, int min, int max, int pos)
    {
        auto *s = new QSlider(this);
        s->setObjectName(name);
        s->setRange(min, max);
        s->setValue(pos);
        return s;
    }
};

static QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A marker instead of empty bytes makes a missing file fail the comparison visibly.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

static void writeFile(const QString &path, const QByteArray &content)
{
    // Creates the folders first, since some tests write the file before SetUpWindowSettings has
    // made its folder.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

class TestNiceSettings : public QObject {
    Q_OBJECT
private slots:
    void init();
    void saveLoadRoundTrip();
    void storedForm();
    void handEdited_data();
    void handEdited();
    void badStoredSecret();
    void unwritableFolder();
    void unreadableFileKept();
    void lineBreakValueNotSaved();
    void factoryDefaults();
    void formProperties();
    void programEntriesFromControls();
    void replyIntoControls();

private:
    QScopedPointer<QTemporaryDir> m_home;
    QString iniPath() const { return m_home->filePath("AppData/Local/Kestrix/veltra.ini"); }
};

void TestNiceSettings::init()
{
    // Resetting deletes the previous test's folder along with any settings file it left.
    m_home.reset(new QTemporaryDir);
    QVERIFY(m_home->isValid());
    qputenv("USERPROFILE", QFile::encodeName(m_home->path()));
}

static void fillEntries(FakeWindow &w)
{
    // The values test storage: a comma and a space in the SSID, a pass phrase at its 63-character
    // limit, a key with spaces, the third key left empty, and a roam level that is not saved.
    w.ssid->setText("home, net");
    w.password->setText(QString(63, 'p'));
    w.security->setCurrentIndex(2);
    w.mode->setCurrentIndex(1);
    w.keyType->setCurrentIndex(1);
    w.keySelect->setCurrentIndex(3);
    w.keys[0]->setText("0123456789abcdefABCDEF0123");
    w.keys[1]->setText("abcde");
    w.keys[3]->setText("k e y");
    const char *values[] = {"10.1.2.3", "255.0.0.0", "10.1.2.254", "192.168.1.5", "255.255.0.0", "192.168.1.1"};
    for (int i = 0; i < 6; ++i)
        w.addresses[i]->setText(values[i]);
    w.roamLevel->setValue(88);
}

void TestNiceSettings::saveLoadRoundTrip()
{
    FakeWindow saved;
    TNiceSettings settings(&saved);
    SetUpWindowSettings(settings);
    // The path follows the USERPROFILE rule, and the folder exists before anything is saved.
    QCOMPARE(settings.IniFile(), iniPath());
    QVERIFY(QFileInfo(QFileInfo(iniPath()).path()).isDir());

    fillEntries(saved);
    // Saving must leave the controls' texts alone even though secrets are written to the file in
    // another form.
    SaveDefaults(settings);

    // The fields show exactly what they showed before.
    QCOMPARE(saved.password->text(), QString(63, 'p'));
    QCOMPARE(saved.keys[0]->text(), QString("0123456789abcdefABCDEF0123"));
    QCOMPARE(saved.keys[3]->text(), QString("k e y"));

    struct stat st {};
    QVERIFY(::stat(QFile::encodeName(iniPath()).constData(), &st) == 0);
    // The saved file is readable and writable by its owner only.
    QCOMPARE(st.st_mode & 07777, mode_t(0600));

    FakeWindow loaded;
    TNiceSettings again(&loaded);
    SetUpWindowSettings(again);
    LoadDefaults(again);
    QCOMPARE(loaded.ssid->text(), QString("home, net"));
    QCOMPARE(loaded.password->text(), QString(63, 'p'));
    QCOMPARE(loaded.security->currentIndex(), 2);
    QCOMPARE(loaded.mode->currentIndex(), 1);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(loaded.keys[i]->text(), saved.keys[i]->text());
    for (int i = 0; i < 6; ++i)
        QCOMPARE(loaded.addresses[i]->text(), saved.addresses[i]->text());
    // Not stored.
    QCOMPARE(loaded.keyType->currentIndex(), 0);
    QCOMPARE(loaded.keySelect->currentIndex(), 0);
    QCOMPARE(loaded.roamLevel->value(), 75);
}

void TestNiceSettings::storedForm()
{
    FakeWindow w;
    TNiceSettings settings(&w);
    SetUpWindowSettings(settings);
    w.ssid->setText("  lead");
    w.password->setText("pgnkafqhkn");
    w.keys[1]->setText("A");
    // The file holds CRLF endings, another section and a Form1 spelled FORM1 with a stale key; the
    // save keeps [Other], drops the stale key, writes [Form1] with LF endings, and stores the pass
    // phrase and keys in encoded form while the other values are written as shown.
    writeFile(iniPath(), "[Other]\r\nkeep=1\r\n[FORM1]\r\nstale=1\r\n");
    SaveDefaults(settings);
    QCOMPARE(readFile(iniPath()),
             QByteArray("[Other]\n"
                        "keep=1\n"
                        "[Form1]\n"
                        "SpecifySSID.text=  lead\n"
                        "SpecifyPassword.text=E5F721F9C0FBDB058D86\n"
                        "CBPSKorWEP.itemindex=0\n"
                        "LBNetworkMode.itemindex=0\n"
                        "WLANIp.text=10.0.0.200\n"
                        "WLANSubnet.text=255.255.255.0\n"
                        "WLANGateway.text=10.0.0.254\n"
                        "DVRIp.text=192.168.10.30\n"
                        "DVRSubnet.text=255.255.255.0\n"
                        "DVRGateway.text=192.168.10.249\n"
                        "EditKey1.text=\n"
                        "EditKey2.text=D4\n"
                        "EditKey3.text=\n"
                        "EditKey4.text=\n"));
    // A value saved with leading spaces comes back without them.
    FakeWindow loaded;
    TNiceSettings again(&loaded);
    SetUpWindowSettings(again);
    LoadDefaults(again);
    QCOMPARE(loaded.ssid->text(), QString("lead"));
    // The encoded pass phrase and key come back as they were typed.
    QCOMPARE(loaded.password->text(), QString("pgnkafqhkn"));
    QCOMPARE(loaded.keys[1]->text(), QString("A"));
}

void TestNiceSettings::handEdited_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("ssid");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("key1");
    QTest::addColumn<int>("security");
    QTest::addColumn<int>("roamLevel");
    QTest::addColumn<QString>("wlanIp");

    // Typed before loading: ssid "typed", password "secret", key 1 "ABCDEF".
    QTest::newRow("case-blind names, quoted and spaced values")
        << QByteArray("[form1]\nspecifyssid.TEXT = \"  spaced \"\ncbpskorwep.ITEMINDEX= 1 \nwlanip.text='10.9.9.9'\n")
        << "  spaced " << "secret" << "ABCDEF" << 1 << 75 << "10.9.9.9";
    // RoamLevel is never saved, but a position written into the file by hand is still applied.
    QTest::newRow("roam level by hand")
        << QByteArray("[Form1]\nRoamLevel.position=80\n")
        << "typed" << "secret" << "ABCDEF" << 0 << 80 << "10.0.0.200";
    // Empty values, quoted or not, leave the typed text and the current index alone.
    QTest::newRow("empty values not applied")
        << QByteArray("[Form1]\nSpecifySSID.text=\nSpecifyPassword.text=\"\"\nCBPSKorWEP.itemindex=\n")
        << "typed" << "secret" << "ABCDEF" << 0 << 75 << "10.0.0.200";
    // Key 1 from the file replaces the typed one, while the pass phrase, absent from the file,
    // keeps what was typed.
    QTest::newRow("secrets from the file only")
        << QByteArray("[Form1]\nEditKey1.text=D4\n")
        << "typed" << "secret" << "A" << 0 << 75 << "10.0.0.200";
    // An unknown control, a non-number for an index, a property the control lacks and the button's
    // caption are each skipped without stopping later lines, so the SSID still becomes kept.
    QTest::newRow("bad and unknown entries skipped")
        << QByteArray("[Form1]\nNoSuchControl.text=x\nCBPSKorWEP.itemindex=two\nRoamLevel.text=9\n"
                      "BProgramUnit.text=hacked\nSpecifySSID.nosuchprop=x\nSpecifySSID.text=kept\n")
        << "kept" << "secret" << "ABCDEF" << 0 << 75 << "10.0.0.200";
    // The address edit refuses 300, so WLANIp keeps its design text and the next line is still
    // applied.
    QTest::newRow("refused address skipped")
        << QByteArray("[Form1]\nWLANIp.text=10.1.1.300\nSpecifySSID.text=after\n")
        << "after" << "secret" << "ABCDEF" << 0 << 75 << "10.0.0.200";
    // Section names must match whole; TForm1 is not Form1.
    QTest::newRow("other section only")
        << QByteArray("[TForm1]\nSpecifySSID.text=x\n")
        << "typed" << "secret" << "ABCDEF" << 0 << 75 << "10.0.0.200";
    QTest::newRow("no section") << QByteArray("garbage\n")
        << "typed" << "secret" << "ABCDEF" << 0 << 75 << "10.0.0.200";
}

void TestNiceSettings::handEdited()
{
    QFETCH(QByteArray, file);
    FakeWindow w;
    TNiceSettings settings(&w);
    SetUpWindowSettings(settings);
    w.ssid->setText("typed");
    w.password->setText("secret");
    w.keys[0]->setText("ABCDEF");
    writeFile(iniPath(), file);
    LoadDefaults(settings);
    QTEST(w.ssid->text(), "ssid");
    QTEST(w.password->text(), "password");
    QTEST(w.keys[0]->text(), "key1");
    QTEST(w.security->currentIndex(), "security");
    QTEST(w.roamLevel->value(), "roamLevel");
    QTEST(w.addresses[0]->text(), "wlanIp");
    // The button caption from BProgramUnit.text must never be applied.
    QCOMPARE(w.program->text(), QString("&PROGRAM UNIT"));
}

void TestNiceSettings::badStoredSecret()
{
    FakeWindow w;
    TNiceSettings settings(&w);
    SetUpWindowSettings(settings);
    w.keys[0]->setText("1111");
    w.keys[1]->setText("2222");
    w.keys[2]->setText("3333");
    // Decoding goes in field order (pass phrase, keys 1 to 4), not file order.
    writeFile(iniPath(), "[Form1]\nEditKey3.text=D4\nEditKey2.text=zz00\nSpecifySSID.text=applied\n"
                         "SpecifyPassword.text=D4\n");
    try {
        // The pass phrase decodes first, key 1 is absent, and key 2 fails and throws, so key 3 is
        // never reached despite its valid value; the SSID, a plain entry, is applied before the
        // throw.
        LoadDefaults(settings);
        QFAIL("no error raised");
    } catch (const VeltraError &e) {
        QCOMPARE(e.text(), QString("'$zz' is not a valid integer value"));
    }
    QCOMPARE(w.ssid->text(), QString("applied"));
    QCOMPARE(w.password->text(), QString("A"));
    // A failed decode changes no key, so all three keep their typed text.
    QCOMPARE(w.keys[0]->text(), QString("1111"));
    QCOMPARE(w.keys[1]->text(), QString("2222"));
    QCOMPARE(w.keys[2]->text(), QString("3333"));
}

void TestNiceSettings::unwritableFolder()
{
    FakeWindow w;
    TNiceSettings settings(&w);
    SetUpWindowSettings(settings);
    writeFile(m_home->filePath("blocker"), "a plain file");
    const QString path = m_home->filePath("blocker/veltra.ini");
    // Points the settings at a path under a plain file, where no folder can be made.
    settings.setIniFile(path);
    fillEntries(w);
    try {
        SaveDefaults(settings);
        QFAIL("no error raised");
    } catch (const VeltraError &e) {
        // The message names the full path that was given.
        QCOMPARE(e.text(), "Unable to write to " + path);
    }
    // After the failed save the controls still show the plain pass phrase and keys.
    QCOMPARE(w.password->text(), QString(63, 'p'));
    QCOMPARE(w.keys[0]->text(), QString("0123456789abcdefABCDEF0123"));
    QCOMPARE(w.keys[1]->text(), QString("abcde"));
    QCOMPARE(w.keys[3]->text(), QString("k e y"));
}

void TestNiceSettings::lineBreakValueNotSaved()
{
    // A value the file can't hold is reported, and the section saved
    // before stays as it was, SSID and all.
    const QByteArray stored("[Other]\nkept=yes\n[Form1]\nSpecifySSID.text=Saved\nCBPSKorWEP.itemindex=1\n");
    writeFile(iniPath(), stored);
    FakeWindow w;
    TNiceSettings settings(&w);
    SetUpWindowSettings(settings);
    // The edit keeps the line feed, as the next line checks, so the save really meets it.
    w.ssid->setText("HomeNet\n");
    QCOMPARE(w.ssid->text(), QString("HomeNet\n"));
    try {
        SaveDefaults(settings);
        QFAIL("no error raised");
    } catch (const VeltraError &e) {
        // The message names the control and property, and the path that was left unchanged.
        QCOMPARE(e.text(), "SpecifySSID.text holds a line break and can't be saved; " + iniPath() + " is unchanged");
    }
    QFile f(iniPath());
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The whole stored file is byte for byte as before, not just its Form1 section.
    QCOMPARE(f.readAll(), stored);
}

void TestNiceSettings::unreadableFileKept()
{
    // A folder where the file should be: nothing can be read, so nothing is overwritten.
    QVERIFY(QDir().mkpath(iniPath()));
    FakeWindow w;
    TNiceSettings settings(&w);
    SetUpWindowSettings(settings);
    QVERIFY_THROWS_EXCEPTION(VeltraError, SaveDefaults(settings));
    QVERIFY(QFileInfo(iniPath()).isDir());
}

void TestNiceSettings::factoryDefaults()
{
    FakeWindow w;
    fillEntries(w);
    // Works on the window alone, with no TNiceSettings, and writes no file, as the last check
    // shows.
    ApplyFactoryDefaults(&w);
    QCOMPARE(w.ssid->text(), QString());
    QCOMPARE(w.password->text(), QString());
    // Mode, security, SSID, pass phrase and the six addresses go back to their design values.
    QCOMPARE(w.mode->currentIndex(), 0);
    QCOMPARE(w.security->currentIndex(), 0);
    const char *values[] = {"10.0.0.200", "255.255.255.0", "10.0.0.254", "192.168.10.30", "255.255.255.0", "192.168.10.249"};
    for (int i = 0; i < 6; ++i)
        QCOMPARE(w.addresses[i]->text(), QString(values[i]));
    // Left to dynamicrefresh or untouched.
    QCOMPARE(w.keys[0]->text(), QString("0123456789abcdefABCDEF0123"));
    QCOMPARE(w.keyType->currentIndex(), 1);
    QCOMPARE(w.keySelect->currentIndex(), 3);
    QCOMPARE(w.roamLevel->value(), 88);
    QVERIFY(!QFileInfo::exists(iniPath()));
}

void TestNiceSettings::formProperties()
{
    FakeWindow w;
    QString v;
    // Control and property names match case-blind, and a checked checkbox reads as True.
    QVERIFY(GetFormEntry(&w, "obscurepassword.CHECKED", v));
    QCOMPARE(v, QString("True"));
    QVERIFY(SetFormEntry(&w, "ObscurePassword.checked", "false"));
    QVERIFY(!w.obscure->isChecked());
    // Only recognised boolean words are accepted for checked; the checkbox caption and the button
    // caption cannot be reached.
    QVERIFY(!SetFormEntry(&w, "ObscurePassword.checked", "maybe"));
    QVERIFY(!SetFormEntry(&w, "ObscurePassword.text", "caption"));
    QVERIFY(!GetFormEntry(&w, "BProgramUnit.text", v));
    // An out-of-range position is accepted and clamped by the slider to its maximum of 150.
    QVERIFY(SetFormEntry(&w, "RoamTriggerPeriod.position", "500"));
    QCOMPARE(w.roamPeriod->value(), 150);
    // An index past the five items is still accepted and leaves nothing selected, -1, as QComboBox
    // does for an invalid index.
    QVERIFY(SetFormEntry(&w, "CBKeySelect.itemindex", "7"));
    QCOMPARE(w.keySelect->currentIndex(), -1);
    // A number with a $ prefix is accepted too; $2 selects index 2.
    QVERIFY(SetFormEntry(&w, "CBKeySelect.itemindex", "$2"));
    QCOMPARE(w.keySelect->currentIndex(), 2);
    // A text longer than the edit's limit stays whole.
    w.keys[0]->setMaxLength(10);
    // SetFormEntry keeps the whole 26-character text though the edit's limit is 10, while a plain
    // setText on QLineEdit cuts text to the limit.
    QVERIFY(SetFormEntry(&w, "EditKey1.text", "0123456789ABCDEF0123456789"));
    QCOMPARE(w.keys[0]->text(), QString("0123456789ABCDEF0123456789"));
    // A name with no matching control is refused.
    QVERIFY(!SetFormEntry(&w, "Missing.text", "x"));
}

void TestNiceSettings::programEntriesFromControls()
{
    FakeWindow w;
    fillEntries(w);
    // Indices come from the combos' current positions and texts are taken as bytes; roamPeriod 60
    // is the slider's untouched design position.
    const ProgramEntries e = ReadProgramEntries(&w);
    QCOMPARE(e.securityIndex, 2);
    QCOMPARE(e.networkModeIndex, 1);
    QCOMPARE(e.keyTypeIndex, 1);
    QCOMPARE(e.keySelectIndex, 3);
    QCOMPARE(e.ssid, QByteArray("home, net"));
    QCOMPARE(e.passPhrase, QByteArray(63, 'p'));
    QCOMPARE(e.keys[3], QByteArray("k e y"));
    QCOMPARE(e.dvrGateway, QByteArray("192.168.1.1"));
    QCOMPARE(e.roamLevel, 88);
    QCOMPARE(e.roamPeriod, 60);
    // The roam period of 60 appears as 60000, a factor of 1000, in the command built with 0 as its
    // second argument.
    QCOMPARE(BuildProgramCommand(e, 0), std::optional<QByteArray>(",#SETROAMPERIODMS,60000"));

    w.security->setCurrentIndex(-1);
    // With nothing selected the index is passed on as -1, not replaced.
    QCOMPARE(ReadProgramEntries(&w).securityIndex, -1);
}

void TestNiceSettings::replyIntoControls()
{
    FakeWindow w;
    w.keys[0]->setMaxLength(10);  // the reader keeps the key edits' limits
    // The reply ends in a line feed followed by a carriage return and holds a SETWEP line with a
    // bad key; it is reported incomplete.
    const SettingsReply r = ReadSettingsReply(
        "head\nSETSSID,a,b\nSETAUTHTYPE,OPEN\nSETWEPTYPE,ON\n"
        "SETWEP,4,6078CB2BB9CB028470272343BD\nSETROUTED,x,DHCP,x,1.2.3.4,255.0.0.0\n"
        "SETWEP,1,zz\nSETBRIDGED\n\r");
    QVERIFY(!r.complete());
    QVERIFY(ApplyFormAssignments(&w, r.assignments));
    // The SSID takes the rest of its line, comma included.
    QCOMPARE(w.ssid->text(), QString("a,b"));
    // SETAUTHTYPE OPEN together with SETWEPTYPE ON gives index 2, WEP (Open).
    QCOMPARE(w.security->currentIndex(), 2);
    // The key text arrives whole, past the 10-character limit set above.
    QCOMPARE(w.keys[0]->text(), QString("0102030405060708090A0B0C0D"));
    QCOMPARE(w.keyType->currentIndex(), 0);
    QCOMPARE(w.mode->currentIndex(), 2);
    QCOMPARE(w.addresses[3]->text(), QString("1.2.3.4"));
    QCOMPARE(w.keySelect->currentIndex(), 1);  // set by the failing line before its bad key

    // An address the edit refuses ends the applying; what came before stays.
    const SettingsReply refused = ReadSettingsReply("head\nSETROUTED,10.1.1.300,1.1.1.1\nSETSSID,late\n");
    // Reading this reply succeeds; the failure comes only when it is applied.
    QVERIFY(refused.complete());
    QVERIFY(!ApplyFormAssignments(&w, refused.assignments));
    // The mode was set to Routed before the address was refused, and WLANIp and WLANSubnet both
    // keep their values.
    QCOMPARE(w.mode->currentIndex(), 1);
    QCOMPARE(w.addresses[0]->text(), QString("10.0.0.200"));
    QCOMPARE(w.addresses[1]->text(), QString("255.255.255.0"));
    // SETSSID,late comes after the refusal and is not applied.
    QCOMPARE(w.ssid->text(), QString("a,b"));
}

// QTEST_MAIN rather than the GUI-less form the other tests use, because the widgets need a
// QApplication.
QTEST_MAIN(TestNiceSettings)
#include "test_nice_settings.moc"
