// SAVE DEFAULTS and LOAD DEFAULTS with a desktop keyring: a real
// gnome-keyring-daemon on a private D-Bus session, unlocked with a test
// password. The pass phrase and keys go there and the settings file holds
// none of them; old files with scrambled secrets still load; veltra's
// --defaults reads the keyring too.
#include "form1.h"
#include "form_values.h"
#include "modal_box_catcher.h"
#include "nice_settings.h"
#include "private_keyring.h"
#include "private_network.h"
#include "programming_test_support.h"
#include "skip_or_fail.h"
#include "time_base.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

struct Run {
    int exitCode = -1;
    QByteArray out, err;
};

Run veltra(const QStringList &args, const QProcessEnvironment &env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VELTRA_CLI), args);
    Run r;
    if (!p.waitForStarted(10000) || !p.waitForFinished(120000))
        return r;
    r.exitCode = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

} // namespace

class TestKeyringDefaults : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void secretsGoToTheKeyring_data();
    void secretsGoToTheKeyring();
    void oldScrambledFileStillWins();
    void commandLineReadsTheKeyring();

private:
    QString iniPath() const { return home->path() + "/AppData/Local/Kestrix/veltra.ini"; }
    QProcessEnvironment cliEnv(bool keyring) const;
    void start()
    {
        qputenv("USERPROFILE", QFile::encodeName(home->path()));
        form = std::make_unique<TForm1>();
    }
    std::unique_ptr<PrivateKeyring> keyring;
    std::unique_ptr<QTemporaryDir> home;
    std::unique_ptr<TForm1> form;
};

void TestKeyringDefaults::initTestCase()
{
    QString why;
    if (!PrivateNetwork::enter(true, &why))
        VELTRA_SKIP_OR_FAIL(why);
    TimeBase::setFactor(0.1);
    keyring = std::make_unique<PrivateKeyring>(QStringLiteral("test-keyring-password"));
    if (!keyring->ok())
        VELTRA_SKIP_OR_FAIL(keyring->error());
}

void TestKeyringDefaults::init()
{
    home = std::make_unique<QTemporaryDir>();
    QVERIFY(home->isValid());
}

void TestKeyringDefaults::cleanup()
{
    form.reset();
    home.reset();
    qunsetenv("USERPROFILE");
}

QProcessEnvironment TestKeyringDefaults::cliEnv(bool withKeyring) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("USERPROFILE"), home->path());
    env.insert(QStringLiteral("VELTRA_TIME_FACTOR"), QStringLiteral("0.05"));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
               withKeyring ? keyring->busAddress() : QStringLiteral("unix:path=/nonexistent/no-session-bus"));
    return env;
}

void TestKeyringDefaults::secretsGoToTheKeyring_data()
{
    QTest::addColumn<RunEntries>("entries");
    QTest::addColumn<QByteArray>("item"); // what the keyring holds: each secret in hexadecimal, worked out by hand
    RunEntries wpa;
    wpa.ssid = "HomeNet";
    wpa.password = "correct horse";
    QTest::newRow("WPA") << wpa
                         << QByteArray("specifypassword.text=636F727265637420686F727365\neditkey1.text=\neditkey2.text=\n"
                                       "editkey3.text=\neditkey4.text=\n");
    RunEntries wep;
    wep.ssid = "Depot";
    wep.security = 1;
    wep.keyType = 3;
    wep.keySelect = 1;
    wep.keys = QStringList{"hello", "world", "", ""};
    QTest::newRow("WEP, ASCII keys")
        << wep
        << QByteArray("specifypassword.text=\neditkey1.text=68656C6C6F\neditkey2.text=776F726C64\neditkey3.text=\n"
                      "editkey4.text=\n");
}

void TestKeyringDefaults::secretsGoToTheKeyring()
{
    QFETCH(RunEntries, entries);
    QFETCH(QByteArray, item);
    start();
    fillEntries(*form, entries);
    const QStringList typed = secretTexts(*form);
    ModalBoxCatcher catcher;
    form->Button6->click();
    QVERIFY(catcher.boxes.isEmpty());
    QCOMPARE(secretTexts(*form), typed);

    const QByteArray file = readFile(iniPath());
    QVERIFY(file.contains("SpecifySSID.text=" + entries.ssid.toLatin1()));
    for (const char *secret : {"SpecifyPassword", "EditKey1", "EditKey2", "EditKey3", "EditKey4"})
        QVERIFY2(!file.contains(secret), file.constData());
    QCOMPARE(keyring->secretTool({"lookup", "server", "Veltra Programmer", "user", "defaults " + iniPath()}), item);

    // A fresh start brings everything back, the secrets from the keyring.
    form.reset();
    start();
    QCOMPARE(form->SpecifyPassword->text(), QString());
    form->Button7->click();
    QVERIFY(catcher.boxes.isEmpty());
    QCOMPARE(form->SpecifySSID->text(), entries.ssid);
    QCOMPARE(form->CBPSKorWEP->currentIndex(), entries.security);
    QCOMPARE(secretTexts(*form), typed);

    // Gone from the keyring: the rest loads, and the window says what's missing.
    keyring->secretTool({"clear", "server", "Veltra Programmer", "user", "defaults " + iniPath()});
    form.reset();
    start();
    form->Button7->click();
    QCOMPARE(form->SpecifySSID->text(), entries.ssid);
    QCOMPARE(form->SpecifyPassword->text(), QString());
    QCOMPARE(catcher.boxes.size(), 1);
    QCOMPARE(catcher.boxes[0].text, QStringLiteral("The saved pass phrase and WEP keys are kept in the desktop "
                                                   "keyring, which doesn't hold them. The other entries are loaded; "
                                                   "type the pass phrase or keys again."));
}

// A file from before the keyring, with its secrets scrambled, loads as it
// always did, even while the keyring holds other secrets for it.
void TestKeyringDefaults::oldScrambledFileStillWins()
{
    start();
    RunEntries other;
    other.ssid = "Elsewhere";
    other.password = "not this one";
    fillEntries(*form, other);
    form->Button6->click();
    // "correct horse" scrambled with the storage key, as the old window wrote it.
    QVERIFY(writeFile(iniPath(), "[Form1]\nSpecifySSID.text=HomeNet\nSpecifyPassword.text=F692D27DB07F709776ADA809BF\n"
                                 "CBPSKorWEP.itemindex=0\nEditKey1.text=\nEditKey2.text=\nEditKey3.text=\nEditKey4.text=\n"));
    form.reset();
    start();
    form->Button7->click();
    QCOMPARE(form->SpecifySSID->text(), QStringLiteral("HomeNet"));
    QCOMPARE(form->SpecifyPassword->text(), QStringLiteral("correct horse"));

    // The command line, with no keyring to reach, uses it too.
    // (The demo's access point knows another pass phrase: the link is not this test's matter.)
    const Run r = veltra({"--demo", "program", "02564C000001", "--defaults", "--link-wait", "0", "--json"},
                         cliEnv(false));
    QVERIFY2(r.exitCode == 0, r.err.constData());
    QCOMPARE(QJsonDocument::fromJson(r.out).object().value("result").toString(), QStringLiteral("confirmed"));
}

void TestKeyringDefaults::commandLineReadsTheKeyring()
{
    start();
    RunEntries wpa;
    wpa.ssid = "HomeNet";
    wpa.password = "veltra-demo";
    fillEntries(*form, wpa);
    form->Button6->click();
    QVERIFY(!readFile(iniPath()).contains("SpecifyPassword"));

    const Run program = veltra({"--demo", "program", "02564C000001", "--defaults", "--json"}, cliEnv(true));
    QVERIFY2(program.exitCode == 0, program.err.constData());
    QCOMPARE(QJsonDocument::fromJson(program.out).object().value("result").toString(), QStringLiteral("confirmed"));

    const QString plan = home->filePath(QStringLiteral("plan.csv"));
    QVERIFY(writeFile(plan, "unit,mode\n02564C000002,dhcp\n"));
    const Run batch = veltra({"--demo", "batch", plan, "--defaults", "--timeout", "60"}, cliEnv(true));
    QVERIFY2(batch.exitCode == 0, batch.err.constData());
    QVERIFY2(batch.out.contains(",HomeNet,WPA / WPA2,Routed (DHCP),"), batch.out.constData());
    QVERIFY(batch.out.contains(",confirmed,"));

    // Without the keyring the pass phrase is missing, and veltra says where it is.
    const Run unreachable = veltra({"--demo", "program", "02564C000001", "--defaults"}, cliEnv(false));
    QCOMPARE(unreachable.exitCode, 2);
    QVERIFY2(unreachable.err.contains("the saved pass phrase and keys are in the desktop keyring, which can't be reached"),
             unreachable.err.constData());
    QVERIFY(unreachable.err.contains("no pass phrase given"));
}

QTEST_MAIN(TestKeyringDefaults)
#include "tst_keyring_defaults.moc"
