// SAVE DEFAULTS, LOAD DEFAULTS and DEFAULT SETTINGS on the real window, with
// the settings file in a temporary home.
#include "form1.h"
#include "form_values.h"
#include "modal_box_catcher.h"
#include "nice_settings.h"
#include "private_network.h"
#include "skip_or_fail.h"
#include "programming_test_support.h"
#include "time_base.h"

#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

namespace {

// Each expected string is split at its first '='. For example, "RoamLevel.position=75" gives eq =
// 18, so FormEntryText reads entry "RoamLevel.position" and is compared with "75".
// "EditKey2.text=" compares against an empty text. A failing QCOMPARE leaves this helper, so later
// entries in the list go unchecked.
void checkEntries(TForm1 &form, const QStringList &expected)
{
    for (const QString &e : expected) {
        const qsizetype eq = e.indexOf('=');
        QCOMPARE(FormEntryText(&form, e.left(eq)), e.mid(eq + 1));
    }
}

} // namespace

// Each test function and each data row gets a fresh temporary home from init(). The form is built
// only by startWithProfile or settingsFileLocation, after the environment is set. cleanup() tears
// both down and clears the variables so no row inherits another's settings location.
class TestLocalDefaults : public QObject {
    Q_OBJECT
private slots:
    // Runs once before any form exists. It enters the private network or skips or fails the whole
    // run, then sets the time base factor used by every form built later.
    void initTestCase();
    void init();
    void cleanup();
    void settingsFileLocation_data();
    void settingsFileLocation();
    void saveThenLoadOnAFreshStart_data();
    void saveThenLoadOnAFreshStart();
    void handEditedFile_data();
    void handEditedFile();
    void saveToAFolderThatCannotExist();
    void readOnlyFileNotWritten();
    void oversizedFileRefused_data();
    void oversizedFileRefused();
    void defaultSettings();

private:
    void startWithProfile(const QString &profile);
    // This is where the form puts its settings when USERPROFILE is the temporary home, as the
    // "USERPROFILE" row of settingsFileLocation shows. It only matches tests that call
    // startWithProfile(home->path()).
    QString iniPath() const { return home->path() + "/AppData/Local/Kestrix/veltra.ini"; }

    std::unique_ptr<QTemporaryDir> home;
    std::unique_ptr<TForm1> form;
};

void TestLocalDefaults::initTestCase()
{
    QString why;
    if (!PrivateNetwork::enter(true, &why))
        VELTRA_SKIP_OR_FAIL(why);
    TimeBase::setFactor(0.1);
}

void TestLocalDefaults::init()
{
    // QtTest calls init() before every data row, so each row writes its settings file into an
    // empty folder.
    home = std::make_unique<QTemporaryDir>();
    QVERIFY(home->isValid());
}

void TestLocalDefaults::cleanup()
{
    // The form is destroyed before the temporary folder its settings path points into is removed.
    form.reset();
    home.reset();
    // settingsFileLocation relies on this. A null profile or configHome row leaves the variable
    // unset only because the previous row's value was cleared here. HOME is restored inside that
    // test itself.
    qunsetenv("USERPROFILE");
    qunsetenv("XDG_CONFIG_HOME");
}

void TestLocalDefaults::startWithProfile(const QString &profile)
{
    // USERPROFILE must be set before construction, because the constructor chooses the settings
    // path and makes its folder.
    qputenv("USERPROFILE", QFile::encodeName(profile));
    form = std::make_unique<TForm1>();
}

void TestLocalDefaults::settingsFileLocation_data()
{
    // The rows walk the lookup order. USERPROFILE wins even when XDG_CONFIG_HOME is also set.
    // Without it, XDG_CONFIG_HOME is used. Without both, the path falls back to HOME/.config.
    QTest::addColumn<QString>("profile");     // relative to the temporary home; null: unset
    QTest::addColumn<QString>("configHome");  // relative to the temporary home; null: unset
    QTest::addColumn<QString>("expected");
    QTest::newRow("USERPROFILE") << "user" << "cfg" << "user/AppData/Local/Kestrix/veltra.ini";
    QTest::newRow("XDG_CONFIG_HOME") << QString() << "cfg" << "cfg/Kestrix/veltra.ini";
    QTest::newRow("home folder") << QString() << QString() << ".config/Kestrix/veltra.ini";
}

void TestLocalDefaults::settingsFileLocation()
{
    QFETCH(QString, profile);
    QFETCH(QString, configHome);
    QFETCH(QString, expected);
    const QString base = home->path() + '/';
    // HOME is pointed at the temporary home only while the form is constructed, then restored
    // before any check, so a failing check cannot leave it changed.
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home->path()));
    // A null QString means "leave unset"; an empty string would set the variable to empty.
    if (!profile.isNull())
        qputenv("USERPROFILE", QFile::encodeName(base + profile));
    if (!configHome.isNull())
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(base + configHome));
    form = std::make_unique<TForm1>();
    qputenv("HOME", oldHome);

    // The section name is checked alongside the path because both save and load use the [Form1]
    // section.
    QCOMPARE(form->NiceSettings1->IniFile(), base + expected);
    QCOMPARE(form->NiceSettings1->section(), QStringLiteral("Form1"));
    // The folder is made at start; the file only by the first save.
    QVERIFY(QFileInfo(QFileInfo(base + expected).path()).isDir());
    QVERIFY(!QFileInfo::exists(base + expected));
}

void TestLocalDefaults::saveThenLoadOnAFreshStart_data()
{
    QTest::addColumn<RunEntries>("entries");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("loaded"); // entry=value after LOAD DEFAULTS on a fresh start

    // Mode 1 is the routed row. The SSID's leading spaces are written to the file as typed, while
    // key type, key selection and roam level are set only to show they are not stored.
    RunEntries wpa;
    wpa.ssid = "  Home Net";
    wpa.password = "correct horse";
    wpa.mode = 1;
    wpa.wlan = QStringList{"10.1.1.2", "255.255.0.0", "10.1.1.1"};
    wpa.dvr = QStringList{"192.168.5.30", "255.255.255.0", "192.168.5.1"};
    wpa.keyType = 2;
    wpa.keySelect = 3;
    wpa.roamLevel = 80;
    // The expected file keeps [Other] but has no RoamLevel.position=90, so a save rewrites the
    // whole [Form1] section. After loading, the roam level is 75, neither the typed 80 nor the old
    // 90.
    QTest::newRow("WPA, routed")
        << wpa
        << QByteArray("[Other]\nkept=yes\n[Form1]\n"
                      "SpecifySSID.text=  Home Net\nSpecifyPassword.text=F692D27DB07F709776ADA809BF\n"
                      "CBPSKorWEP.itemindex=0\nLBNetworkMode.itemindex=1\n"
                      "WLANIp.text=10.1.1.2\nWLANSubnet.text=255.255.0.0\nWLANGateway.text=10.1.1.1\n"
                      "DVRIp.text=192.168.5.30\nDVRSubnet.text=255.255.255.0\nDVRGateway.text=192.168.5.1\n"
                      "EditKey1.text=\nEditKey2.text=\nEditKey3.text=\nEditKey4.text=\n")
        // Leading spaces don't survive reading; key type, key selection and
        // roam level are not stored.
        << QStringList{"SpecifySSID.text=Home Net", "SpecifyPassword.text=correct horse", "CBPSKorWEP.itemindex=0",
                       "LBNetworkMode.itemindex=1", "WLANIp.text=10.1.1.2", "WLANSubnet.text=255.255.0.0",
                       "WLANGateway.text=10.1.1.1", "DVRIp.text=192.168.5.30", "DVRSubnet.text=255.255.255.0",
                       "DVRGateway.text=192.168.5.1", "CBAthenticationType.itemindex=0", "CBKeySelect.itemindex=0",
                       "RoamLevel.position=75"};

    // WLAN and DVR addresses are left unset, so the file holds the form's design addresses. Empty
    // keys and the empty pass phrase are written empty; only non-empty secrets are stored encoded.
    RunEntries wep;
    wep.ssid = "Depot";
    wep.security = 2;
    wep.keys = QStringList{"0123456789ABCDEF0123456789", "", "abcdef", ""};
    wep.mode = 2;
    QTest::newRow("WEP (Open), DHCP, empty pass phrase")
        << wep
        << QByteArray("[Other]\nkept=yes\n[Form1]\n"
                      "SpecifySSID.text=Depot\nSpecifyPassword.text=\n"
                      "CBPSKorWEP.itemindex=2\nLBNetworkMode.itemindex=2\n"
                      "WLANIp.text=10.0.0.200\nWLANSubnet.text=255.255.255.0\nWLANGateway.text=10.0.0.254\n"
                      "DVRIp.text=192.168.10.30\nDVRSubnet.text=255.255.255.0\nDVRGateway.text=192.168.10.249\n"
                      "EditKey1.text=A5D81ED64A8472F921E93477606562ED783A4C43C90BB164BFC8\nEditKey2.text=\n"
                      "EditKey3.text=F4151288C26E\nEditKey4.text=\n")
        << QStringList{"SpecifySSID.text=Depot", "CBPSKorWEP.itemindex=2", "LBNetworkMode.itemindex=2",
                       "EditKey1.text=0123456789ABCDEF0123456789", "EditKey2.text=", "EditKey3.text=abcdef",
                       "EditKey4.text=", "SpecifyPassword.text="};

    // The key type isn't stored: ASCII keys bring an ASCII type along on
    // load, instead of being refused by the hex-only key edits.
    RunEntries ascii;
    ascii.ssid = "Depot";
    ascii.security = 1;
    ascii.keyType = 3;
    ascii.keySelect = 1;
    ascii.keys = QStringList{"hello", "world", "", ""};
    // Key type 3 and key selection 1 are typed, but only the key type comes back (index 3). That
    // is the type the ASCII keys bring along when loaded.
    QTest::newRow("WEP (Shared), ASCII keys")
        << ascii
        << QByteArray("[Other]\nkept=yes\n[Form1]\n"
                      "SpecifySSID.text=Depot\nSpecifyPassword.text=\n"
                      "CBPSKorWEP.itemindex=1\nLBNetworkMode.itemindex=0\n"
                      "WLANIp.text=10.0.0.200\nWLANSubnet.text=255.255.255.0\nWLANGateway.text=10.0.0.254\n"
                      "DVRIp.text=192.168.10.30\nDVRSubnet.text=255.255.255.0\nDVRGateway.text=192.168.10.249\n"
                      "EditKey1.text=FDAA41A348\nEditKey2.text=E2A7F334CA\nEditKey3.text=\nEditKey4.text=\n")
        << QStringList{"CBPSKorWEP.itemindex=1", "CBAthenticationType.itemindex=3", "EditKey1.text=hello",
                       "EditKey2.text=world", "EditKey3.text=", "EditKey4.text="};
}

void TestLocalDefaults::saveThenLoadOnAFreshStart()
{
    QFETCH(RunEntries, entries);
    QFETCH(QByteArray, file);
    QFETCH(QStringList, loaded);
    // A section from an older save, and another program's section.
    QVERIFY(writeFile(iniPath(), "[Other]\nkept=yes\n[Form1]\nRoamLevel.position=90\n"));
    startWithProfile(home->path());
    fillEntries(*form, entries);
    // This snapshot is taken before the click so the comparison after it proves saving leaves the
    // secret fields showing their plain text.
    const QStringList typed = secretTexts(*form);
    ModalBoxCatcher catcher;

    form->Button6->click();
    QVERIFY(catcher.boxes.isEmpty());
    QCOMPARE(readFile(iniPath()), file);
    // The file must be readable and writable by its owner only. The User flags appear because the
    // running user owns it.
    QCOMPARE(QFileInfo(iniPath()).permissions(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    QCOMPARE(secretTexts(*form), typed); // the fields show what was typed

    // A fresh start shows the design values until the entries are loaded.
    form.reset();
    startWithProfile(home->path());
    QCOMPARE(form->SpecifySSID->text(), QString());
    form->Button7->click();
    QVERIFY(catcher.boxes.isEmpty());
    checkEntries(*form, loaded);
    // The layout follows the loaded type and mode.
    const bool wep = entries.security != 0;
    QCOMPARE(!form->WEPPanel->isHidden(), wep);
    QCOMPARE(!form->PSKPanel->isHidden(), !wep);
    QCOMPARE(form->DVRIp->isEnabled(), entries.mode != 0);
}

void TestLocalDefaults::handEditedFile_data()
{
    QTest::addColumn<QByteArray>("file"); // empty: no file
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("error");

    QTest::newRow("no file") << QByteArray()
                             << QStringList{"SpecifySSID.text=Typed", "SpecifyPassword.text=typed pass"} << QString();
    // RoamLevel.position is applied from the file even though a save never writes it. Password and
    // keys keep their typed text.
    QTest::newRow("key not listed for storing")
        << QByteArray("[Form1]\nRoamLevel.position=80\n")
        << QStringList{"RoamLevel.position=80", "SpecifyPassword.text=typed pass", "EditKey1.text="} << QString();
    // Blank or all-space values leave the typed SSID, pass phrase and network mode 2 in place.
    QTest::newRow("empty values are not applied")
        << QByteArray("[Form1]\nSpecifySSID.text=\nSpecifyPassword.text=   \nLBNetworkMode.itemindex=\n")
        << QStringList{"SpecifySSID.text=Typed", "SpecifyPassword.text=typed pass", "LBNetworkMode.itemindex=2"}
        << QString();
    QTest::newRow("names without regard to case, quotes and spaces dropped")
        << QByteArray("; written by hand\n[form1]\n  specifyssid.TEXT =  \"Quoted Net\"  \nlbnetworkmode.ItemIndex=1\n")
        << QStringList{"SpecifySSID.text=Quoted Net", "LBNetworkMode.itemindex=1"} << QString();
    QTest::newRow("stored secrets are decoded")
        << QByteArray("[Form1]\nSpecifyPassword.text=F692D27DB07F709776ADA809BF\nEditKey2.text=F4151288C26E\n"
                      "CBPSKorWEP.itemindex=1\n")
        << QStringList{"CBPSKorWEP.itemindex=1", "EditKey2.text=abcdef", "SpecifyPassword.text="} << QString();
    // The odd final hex digit is dropped, so the pass phrase still decodes as a whole.
    QTest::newRow("trailing single digit ignored")
        << QByteArray("[Form1]\nSpecifyPassword.text=F692D27DB07F709776ADA809BF7\n")
        << QStringList{"SpecifyPassword.text=correct horse"} << QString();
    QTest::newRow("other sections, unknown controls and properties")
        << QByteArray("[Other]\nSpecifySSID.text=Wrong\n[Form1]\nNoSuchControl.text=x\nSpecifySSID.nosuch=y\n"
                      "SpecifySSID.text=Right\n")
        << QStringList{"SpecifySSID.text=Right"} << QString();
    // 300 is not a valid address byte, so WLANIp keeps its design value 10.0.0.200. "x" is no
    // index, so CBPSKorWEP stays 0. The valid DVRIp line still applies.
    QTest::newRow("values the controls refuse are skipped")
        << QByteArray("[Form1]\nWLANIp.text=300.1.1.1\nDVRIp.text=192.168.1.2\nCBPSKorWEP.itemindex=x\n")
        << QStringList{"WLANIp.text=10.0.0.200", "DVRIp.text=192.168.1.2", "CBPSKorWEP.itemindex=0"} << QString();
    // A stored secret that isn't hexadecimal: the error is shown, what the file
    // set stays, that field and those after it keep their typed text and the
    // layout is not redone.
    QTest::newRow("stored secret not hexadecimal")
        << QByteArray("[Form1]\nSpecifySSID.text=Net\nEditKey1.text=ZZ12\nSpecifyPassword.text=F692D27DB07F709776ADA809BF\n"
                      "EditKey2.text=F4151288C26E\n")
        << QStringList{"SpecifySSID.text=Net", "SpecifyPassword.text=correct horse", "EditKey1.text=ABCD",
                       "EditKey2.text="}
        << "'$ZZ' is not a valid integer value.";
}

void TestLocalDefaults::handEditedFile()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, expected);
    QFETCH(QString, error);
    // An empty QByteArray means no file at all; the "no file" row checks that loading then changes
    // nothing and shows no box.
    if (!file.isEmpty())
        QVERIFY(writeFile(iniPath(), file));
    startWithProfile(home->path());
    // These typed values are the baseline each row compares against. EditKey1 and network mode 2
    // reveal which file lines were applied.
    form->SpecifySSID->setText("Typed");
    form->SpecifyPassword->setText("typed pass"); // not hexadecimal: it must not be decoded
    form->EditKey1->setText("ABCD");
    form->LBNetworkMode->setCurrentIndex(2);
    ModalBoxCatcher catcher;

    form->Button7->click();
    checkEntries(*form, expected);
    // An error row needs exactly one critical box, titled with the program's name and carrying the
    // conversion message.
    if (error.isEmpty()) {
        QVERIFY(catcher.boxes.isEmpty());
    } else {
        QCOMPARE(catcher.boxes.size(), 1);
        QCOMPARE(catcher.boxes[0].title, QStringLiteral("Veltra Programmer"));
        QCOMPARE(catcher.boxes[0].icon, QMessageBox::Critical);
        QCOMPARE(catcher.boxes[0].text, error);
    }
    // The file must be byte-identical after loading.
    if (!file.isEmpty())
        QCOMPARE(readFile(iniPath()), file); // loading never writes
}

void TestLocalDefaults::saveToAFolderThatCannotExist()
{
    // A regular file where a folder of the path should be.
    QVERIFY(writeFile(home->path() + "/AppData", "not a folder"));
    startWithProfile(home->path());
    const QString path = home->path() + "/AppData/Local/Kestrix/veltra.ini";
    // The path is still chosen even though its folder cannot be made, so construction does not
    // fail; only the save reports it.
    QCOMPARE(form->NiceSettings1->IniFile(), path);
    RunEntries entries;
    entries.ssid = "Net";
    entries.password = "correct horse";
    entries.keys = QStringList{"0123", "ABCD", "", "ef"};
    fillEntries(*form, entries);
    const QStringList typed = secretTexts(*form);
    ModalBoxCatcher catcher;

    form->Button6->click();
    QCOMPARE(catcher.boxes.size(), 1);
    QCOMPARE(catcher.boxes[0].title, QStringLiteral("Veltra Programmer"));
    QCOMPARE(catcher.boxes[0].icon, QMessageBox::Critical);
    QCOMPARE(catcher.boxes[0].text, QStringLiteral("Unable to write to %1.").arg(path)); // the box ends it with "."
    // A failed save must not leave encoded text in the secret fields.
    QCOMPARE(secretTexts(*form), typed);
    QCOMPARE(form->SpecifySSID->text(), QStringLiteral("Net"));
    QVERIFY(!QFileInfo::exists(path));
}

void TestLocalDefaults::readOnlyFileNotWritten()
{
    // The owner made the file read-only; running as root must not override that.
    const QByteArray stored("[Form1]\nSpecifySSID.text=Stored\n");
    QVERIFY(writeFile(iniPath(), stored));
    // 0444 gives read to everyone and write to no one.
    QVERIFY(::chmod(QFile::encodeName(iniPath()).constData(), 0444) == 0);
    startWithProfile(home->path());
    RunEntries entries;
    entries.ssid = "Net";
    entries.password = "correct horse";
    fillEntries(*form, entries);
    ModalBoxCatcher catcher;

    form->Button6->click();
    QCOMPARE(catcher.boxes.size(), 1);
    QCOMPARE(catcher.boxes[0].text, QStringLiteral("Unable to write to %1.").arg(iniPath()));
    QCOMPARE(readFile(iniPath()), stored);
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits, so any bit a save
    // added or removed makes the comparison fail.
    struct stat st {};
    QVERIFY(::stat(QFile::encodeName(iniPath()).constData(), &st) == 0);
    QCOMPARE(st.st_mode & 07777, mode_t(0444));
    // The pass phrase still shows as typed after the refused save.
    QCOMPARE(form->SpecifyPassword->text(), QStringLiteral("correct horse"));
}

void TestLocalDefaults::oversizedFileRefused_data()
{
    // The button column holds the object name looked up by findChild. The verb column completes
    // the expected message, so one test covers both LOAD DEFAULTS (Button7) and SAVE DEFAULTS
    // (Button6).
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("verb");
    QTest::newRow("LOAD DEFAULTS") << "Button7" << "read";
    QTest::newRow("SAVE DEFAULTS") << "Button6" << "written";
}

// A settings file far beyond any real one is neither read whole nor replaced.
void TestLocalDefaults::oversizedFileRefused()
{
    QFETCH(QString, button);
    QFETCH(QString, verb);
    QVERIFY(writeFile(iniPath(), "[Form1]\nSpecifySSID.text=Stored\n"));
    QFile big(iniPath());
    // 300 MiB is far above the 1 MiB limit named in the message.
    QVERIFY(big.resize(300 * 1024 * 1024)); // sparse: costs no disk
    startWithProfile(home->path());
    QTest::keyClicks(form->SpecifySSID, QStringLiteral("Net"));
    ModalBoxCatcher catcher;

    form->findChild<QPushButton *>(button)->click();
    QCOMPARE(catcher.boxes.size(), 1);
    QCOMPARE(catcher.boxes[0].text,
             QStringLiteral("The settings file %1 is larger than 1 MiB and is not %2.").arg(iniPath(), verb));
    // The typed SSID, the unchanged size and the intact first 8 bytes show the file was neither
    // loaded, truncated nor rewritten.
    QCOMPARE(form->SpecifySSID->text(), QStringLiteral("Net"));
    QCOMPARE(QFileInfo(iniPath()).size(), qint64(300) * 1024 * 1024);
    QVERIFY(big.open(QIODevice::ReadOnly));
    QCOMPARE(big.read(8), QByteArray("[Form1]\n"));
}

void TestLocalDefaults::defaultSettings()
{
    const QByteArray stored("[Form1]\nSpecifySSID.text=Stored\n");
    QVERIFY(writeFile(iniPath(), stored));
    startWithProfile(home->path());
    RunEntries entries;
    entries.ssid = "Net";
    entries.security = 1;
    entries.password = "pass phrase";
    entries.keyType = 3;
    entries.keySelect = 2;
    entries.keys = QStringList{"abc", "def", "", "0"};
    entries.mode = 2;
    entries.wlan = QStringList{"1.1.1.1", "255.0.0.0", "1.1.1.254"};
    entries.dvr = QStringList{"2.2.2.2", "255.255.0.0", "2.2.2.254"};
    entries.roamLevel = 80;
    entries.roamPeriod = 100;
    fillEntries(*form, entries);
    // The refresh runs before the click, so the panel and DVRIp checks below show the layout
    // Button8 leaves rather than one never refreshed for the filled entries.
    form->dynamicrefresh();
    ModalBoxCatcher catcher;

    form->Button8->click();
    QVERIFY(catcher.boxes.isEmpty());
    // DEFAULT SETTINGS restores the design texts and indexes, but leaves authentication type, key
    // selection and both roam sliders as filled.
    checkEntries(*form, {"SpecifySSID.text=", "SpecifyPassword.text=", "LBNetworkMode.itemindex=0",
                         "CBPSKorWEP.itemindex=0", "WLANIp.text=10.0.0.200", "WLANSubnet.text=255.255.255.0",
                         "WLANGateway.text=10.0.0.254", "DVRIp.text=192.168.10.30", "DVRSubnet.text=255.255.255.0",
                         "DVRGateway.text=192.168.10.249", "EditKey1.text=", "EditKey2.text=", "EditKey3.text=",
                         "EditKey4.text=",
                         // untouched
                         "CBAthenticationType.itemindex=3", "CBKeySelect.itemindex=2", "RoamLevel.position=80",
                         "RoamTriggerPeriod.position=100"});
    QVERIFY(!form->PSKPanel->isHidden());
    QVERIFY(form->WEPPanel->isHidden());
    QVERIFY(!form->DVRIp->isEnabled());
    // Restoring defaults never touches the settings file.
    QCOMPARE(readFile(iniPath()), stored);
}

QTEST_MAIN(TestLocalDefaults)
#include "tst_local_defaults.moc"
