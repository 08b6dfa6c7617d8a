/*
 * Runs the saved settings and the unit's settings reply against a window built from the real
 * CEditIPAddr, TEditEx and QComboBox classes. RealWindow names each child the way the settings
 * code addresses it: the section is the window name, and each entry is the child name plus a
 * property. loadIntoRealEdits points the profile folder at a temporary directory, writes an ini
 * file by hand, loads it and saves it again. replyIntoRealEdits parses a reply and applies its
 * assignments to the widgets.
 */
#include <QtTest>
#include <QComboBox>
#include <QLineEdit>

#include "defaults_actions.h"
#include "edit_ip_addr.h"
#include "form_program.h"
#include "limited_chars_edit.h"
#include "nice_settings.h"

// The settings and the settings reply against the real address and key edits.
class TestRealControls : public QObject {
    Q_OBJECT
private slots:
    void loadIntoRealEdits();
    void replyIntoRealEdits();
};

// The starting texts let the tests see which incoming values were refused, because a refused value
// leaves the starting text in place.
struct RealWindow : QWidget {
    RealWindow()
    {
        setObjectName("Form1");
        ssid = new QLineEdit(this);
        ssid->setObjectName("SpecifySSID");
        wlanIp = new CEditIPAddr(this);
        wlanIp->setObjectName("WLANIp");
        wlanIp->setText("10.0.0.200");
        dvrIp = new CEditIPAddr(this);
        dvrIp->setObjectName("DVRIp");
        dvrIp->setText("192.168.10.30");
        dvrGateway = new CEditIPAddr(this);
        dvrGateway->setObjectName("DVRGateway");
        key1 = new TEditEx(this);
        key1->setObjectName("EditKey1");
        // A limit of 10 characters matches the 64-bit choice selected below, and the reply test
        // checks that a longer key still arrives in full.
        key1->setMaxLength(10);
        keyType = new QComboBox(this);
        keyType->setObjectName("CBAthenticationType");
        keyType->addItems({"128bit / hex", "128bit / ascii", "64bit / hex", "64bit / ascii"});
        // Index 2 is "64bit / hex", so the reply must move the type to index 0.
        keyType->setCurrentIndex(2);
    }
    QLineEdit *ssid;
    CEditIPAddr *wlanIp, *dvrIp, *dvrGateway;
    TEditEx *key1;
    QComboBox *keyType;
};

void TestRealControls::loadIntoRealEdits()
{
    QTemporaryDir home;
    // Set before the settings object is made, so that IniFile resolves inside the temporary folder
    // and the test touches no real profile.
    qputenv("USERPROFILE", QFile::encodeName(home.path()));
    RealWindow w;
    TNiceSettings settings(&w);
    SetUpWindowSettings(settings);
    QVERIFY(QDir().mkpath(QFileInfo(settings.IniFile()).path()));
    QFile f(settings.IniFile());
    QVERIFY(f.open(QIODevice::WriteOnly));
    // DVRIp gets a five-part address, which the address edit refuses. DVRIp therefore keeps its
    // starting text, while the entries before and after it still load.
    f.write("[Form1]\nWLANIp.text=10.1.2.3\nDVRIp.text=1.2.3.4.5\nSpecifySSID.text=after\n");
    f.close();
    LoadDefaults(settings);
    QCOMPARE(w.wlanIp->text(), QString("10.1.2.3"));
    QCOMPARE(w.dvrIp->text(), QString("192.168.10.30"));
    QCOMPARE(w.ssid->text(), QString("after"));

    // Saving writes the edits' current texts back into the same file, which is reopened to read
    // the result.
    SaveDefaults(settings);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The leading newline makes the match a whole WLANIp.text entry and not the tail of a longer
    // name.
    QVERIFY(f.readAll().contains("\nWLANIp.text=10.1.2.3\n"));
}

void TestRealControls::replyIntoRealEdits()
{
    RealWindow w;
    // A 13-byte key read while the 64-bit type (10 characters) is chosen.
    const SettingsReply r = ReadSettingsReply(
        "head\nSETWEP,1,6078CB2BB9CB028470272343BD\nSETROUTED,10.9.9.9,255.0.0.0,10.9.9.1,2.2.2.2,255.0.0.0\n"
        "SETROUTINGRULE,010.0.0.1\nSETSSID,late\n\r");
    // complete() covers only the parsing, which succeeded. Applying the assignments is a separate
    // step that can still refuse some of them.
    QVERIFY(r.complete());
    QVERIFY(!ApplyFormAssignments(&w, r.assignments));
    // The 26-character key arrives in full despite the limit of 10, and the type moves to 128-bit
    // hex.
    QCOMPARE(w.key1->text(), QString("0102030405060708090A0B0C0D"));
    QCOMPARE(w.keyType->currentIndex(), 0);
    QCOMPARE(w.wlanIp->text(), QString("10.9.9.9"));
    // DVRIp takes the fourth SETROUTED field, 2.2.2.2.
    QCOMPARE(w.dvrIp->text(), QString("2.2.2.2"));
    QCOMPARE(w.ssid->text(), QString());  // after the refused routing-rule address
}

QTEST_MAIN(TestRealControls)
#include "test_real_controls.moc"
