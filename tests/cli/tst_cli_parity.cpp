// The window and veltra program put the same bytes on the wire for the same
// entries: both program a unit of veltra-unit-sim (second namespace), and
// the set-commands the unit heard are compared.
#include "cli_runner.h"
#include "edit_ip_addr.h"
#include "form1.h"
#include "limited_chars_edit.h"
#include "list_box.h"
#include "modal_box_catcher.h"
#include "private_network.h"
#include "skip_or_fail.h"
#include "programming_test_support.h"
#include "time_base.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The unit id the simulator is started with; setCommandsHeard keeps only lines that begin with
// this text plus ",#SET", and the window finds the same unit listed as "00:11:AA:BB:CC:31".
const QByteArray Unit = "0011AABBCC31";

// One test row, given both to the window through RunEntries and fillEntries and to veltra as
// command-line options; security, keyType and mode are window indexes that also pick the option
// words from Words.
struct Entries {
    QString ssid;
    int security = 0;        // window index
    QString secret;          // pass phrase, or the keys one per line
    int keyType = 0;
    int keySelect = 0;
    int mode = 0;
    QStringList wlan, dvr;   // IP, subnet, gateway
    int roamLevel = 75, roamPeriod = 60;
};

// Option words indexed like the window's choices: Words[0] by security, Words[1] by mode, Words[2]
// by keyType; for the first row, security 2, mode 2 and keyType 3 give "wep-open", "dhcp" and
// "64-ascii".
const QStringList Words[] = {{"wpa", "wep-shared", "wep-open"}, {"bridged", "routed", "dhcp"},
                             {"128-hex", "128-ascii", "64-hex", "64-ascii"}};

} // namespace

// Registers Entries so QTest::addColumn<Entries> and QFETCH can carry a whole row as one data
// column.
Q_DECLARE_METATYPE(Entries)

class TestCliParity : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void sameCommandsAsTheWindow_data();
    void sameCommandsAsTheWindow();

private:
    QStringList setCommandsHeard(qsizetype from) const;
    std::unique_ptr<PrivateNetwork::PeerHost> peer;
    std::unique_ptr<QProcess> sim;
    // Every line the simulator has printed since it started; the test notes its size as a mark
    // before acting and reads only what came after it.
    QByteArray simOut;
    QTemporaryDir home;
};

void TestCliParity::initTestCase()
{
    QString why;
    if (!PrivateNetwork::enter(true, &why))
        VELTRA_SKIP_OR_FAIL(why);
    QVERIFY(home.isValid());
    // veltra later gets QProcessEnvironment::systemEnvironment(), which reads this process's
    // environment, so it uses the same settings directory as the window.
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    qunsetenv("USERPROFILE");
    // The same factor that veltra gets as VELTRA_TIME_FACTOR, so the window and the command line
    // run on one time base.
    TimeBase::setFactor(0.2);
    peer = std::make_unique<PrivateNetwork::PeerHost>(QStringLiteral("parity"));
    QVERIFY(peer->ok());
    sim = std::make_unique<QProcess>();
    // Output is appended only while the event loop runs, which the QTRY_* macros do as they wait.
    connect(sim.get(), &QProcess::readyReadStandardOutput, this, [this] { simOut += sim->readAllStandardOutput(); });
    // ip netns exec runs the simulator inside the peer host's namespace, answering as the single
    // unit Unit, with a 300 ms heartbeat and a 500 ms restart.
    sim->start(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("exec"), peer->name(),
                                      QStringLiteral(VELTRA_UNIT_SIM), QStringLiteral("--ids"), QString::fromLatin1(Unit),
                                      QStringLiteral("--heartbeat-ms"), QStringLiteral("300"),
                                      QStringLiteral("--restart-ms"), QStringLiteral("500")});
    QVERIFY(sim->waitForStarted());
}

void TestCliParity::cleanupTestCase()
{
    if (sim) {
        sim->terminate();
        sim->waitForFinished(5000);
    }
    // The simulator is reset before the peer, so the process is gone before the host whose
    // namespace it ran in is released.
    sim.reset();
    peer.reset();
}

QStringList TestCliParity::setCommandsHeard(qsizetype from) const
{
    // Takes the output after byte offset from, splits it into lines and keeps the set-commands
    // addressed to Unit in the order they were heard.
    QStringList out;
    for (const QByteArray &line : simOut.mid(from).split('\n'))
        if (line.startsWith(Unit + ",#SET"))
            out << QString::fromLatin1(line);
    return out;
}

void TestCliParity::sameCommandsAsTheWindow_data()
{
    QTest::addColumn<Entries>("e");
    Entries wepDhcp;
    wepDhcp.ssid = QStringLiteral("Cam, North");
    wepDhcp.security = 2;
    // Splits into four keys for the window: "abcde", "12345" and two empty ones; the same text,
    // newlines included, becomes veltra's keys file.
    wepDhcp.secret = QStringLiteral("abcde\n12345\n\n");
    wepDhcp.keyType = 3;
    wepDhcp.keySelect = 2;
    wepDhcp.mode = 2;
    wepDhcp.wlan = QStringList{"10.0.0.200", "255.255.255.0", "10.0.0.254"};
    wepDhcp.dvr = QStringList{"192.168.10.31", "255.255.255.0", "192.168.10.1"};
    wepDhcp.roamLevel = 80;
    wepDhcp.roamPeriod = 90;
    QTest::newRow("wep open, ascii keys, dhcp") << wepDhcp;
    Entries wpaRouted;
    wpaRouted.ssid = QStringLiteral("HomeNet");
    wpaRouted.secret = QStringLiteral("correct horse battery");
    wpaRouted.mode = 1;
    wpaRouted.wlan = QStringList{"10.1.2.3", "255.255.0.0", "10.1.0.1"};
    wpaRouted.dvr = QStringList{"192.168.1.20", "255.255.255.0", "192.168.1.1"};
    wpaRouted.roamLevel = 70;
    wpaRouted.roamPeriod = 150;
    QTest::newRow("wpa, routed") << wpaRouted;
    Entries wepHex;
    wepHex.ssid = QStringLiteral("Shared");
    wepHex.security = 1;
    wepHex.secret = QStringLiteral("0123456789abcdef0123456789\n");
    wepHex.keySelect = 1;
    wepHex.mode = 0;
    wepHex.wlan = wpaRouted.wlan;
    wepHex.dvr = wpaRouted.dvr;
    QTest::newRow("wep shared, hex key in mixed case, bridged") << wepHex;
}

void TestCliParity::sameCommandsAsTheWindow()
{
    QFETCH(Entries, e);
    // Any security index but 0 is a WEP choice and takes keys instead of a pass phrase.
    const bool wep = e.security != 0;

    // The window, as a technician fills it in.
    qsizetype mark = simOut.size();
    {
        // The form and the box catcher live only in this block, so both are destroyed before
        // veltra programs the unit.
        TForm1 form;
        form.show();
        ModalBoxCatcher boxes;
        const QString entry = QStringLiteral("00:11:AA:BB:CC:31");
        QTRY_VERIFY_WITH_TIMEOUT(!form.LBUnits->findItems(entry, Qt::MatchExactly).isEmpty(), 10000);
        form.LBUnits->setCurrentItem(form.LBUnits->findItems(entry, Qt::MatchExactly).first());
        // The current item is set directly, then the click handler is called by hand in place of a
        // mouse click.
        form.LBUnitsClick();
        RunEntries run;
        run.ssid = e.ssid;
        run.security = e.security;
        if (wep) {
            run.keyType = e.keyType;
            run.keySelect = e.keySelect;
            run.keys = e.secret.split(QLatin1Char('\n'));
        } else {
            run.password = e.secret;
        }
        run.mode = e.mode;
        run.wlan = e.wlan;
        run.dvr = e.dvr;
        run.roamLevel = e.roamLevel;
        run.roamPeriod = e.roamPeriod;
        fillEntries(form, run);
        form.dynamicrefresh();
        QTRY_VERIFY_WITH_TIMEOUT(form.BProgramUnit->isEnabled(), 5000);
        form.BProgramUnit->click();
        // The run ends with a modal box; up to 60 s is allowed for it to appear.
        QTRY_VERIFY_WITH_TIMEOUT(!boxes.boxes.isEmpty(), 60000); // the run's result
    }
    const QStringList fromWindow = setCommandsHeard(mark);
    // Fewer than eight set-commands means the window run did not get through programming; the ones
    // heard are printed.
    QVERIFY2(fromWindow.size() >= 8, qPrintable(fromWindow.join(QLatin1Char('\n'))));

    // veltra program with the same entries.
    QFile secret(home.filePath(QStringLiteral("secret.txt")));
    QVERIFY(secret.open(QIODevice::WriteOnly));
    secret.write(e.secret.toLatin1());
    secret.close();
    QStringList args{QStringLiteral("program"), QString::fromLatin1(Unit), QStringLiteral("--ssid"), e.ssid,
                     QStringLiteral("--security"), Words[0][e.security], QStringLiteral("--mode"), Words[1][e.mode],
                     QStringLiteral("--wlan-ip"), e.wlan[0], QStringLiteral("--wlan-subnet"), e.wlan[1],
                     QStringLiteral("--wlan-gateway"), e.wlan[2], QStringLiteral("--dvr-ip"), e.dvr[0],
                     QStringLiteral("--dvr-subnet"), e.dvr[1], QStringLiteral("--dvr-gateway"), e.dvr[2],
                     QStringLiteral("--roam-level"), QString::number(e.roamLevel), QStringLiteral("--roam-period"),
                     QString::number(e.roamPeriod), QStringLiteral("--json"),
                     // The set-commands are compared; the link check that follows is not.
                     QStringLiteral("--link-wait"), QStringLiteral("0")};
    if (wep)
        args << QStringLiteral("--wep-keys-file") << secret.fileName() << QStringLiteral("--key-type")
             << Words[2][e.keyType] << QStringLiteral("--key-index") << QString::number(e.keySelect);
    else
        args << QStringLiteral("--passphrase-file") << secret.fileName();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELTRA_TIME_FACTOR"), QStringLiteral("0.2"));
    mark = simOut.size();
    const CliResult r = runVeltra(args, env);
    QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
    // Waits up to 5 s, spinning the event loop so simOut keeps filling, until veltra has sent at
    // least as many set-commands as the window.
    QTRY_VERIFY_WITH_TIMEOUT(setCommandsHeard(mark).size() >= fromWindow.size(), 5000);
    // Only veltra's first fromWindow.size() commands are compared, in order and byte for byte;
    // anything sent after them is not checked.
    QCOMPARE(setCommandsHeard(mark).mid(0, fromWindow.size()), fromWindow);
}

QTEST_MAIN(TestCliParity)
#include "tst_cli_parity.moc"
