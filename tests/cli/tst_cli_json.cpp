// veltra's JSON, command by command, against the simulated units of --demo
// (nothing is sent on any network): one layout version, one time format
// with its offset, the programming record's words, and hidden secrets that
// keep out of the secret's own field; and the waits, which say on stderr
// what they wait for and how long is left.
#include "cli_runner.h"

#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString Unit = QStringLiteral("02564C000001"); // the first simulated unit, firmware 2.5.0

// Every value under a key named so, at any depth.
void collect(const QJsonValue &v, const QString &key, QList<QJsonValue> &found)
{
    // A matching value is still searched, so nested keys with the same name are all collected.
    // Arrays are walked element by element.
    if (v.isObject()) {
        const QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it) {
            if (it.key() == key)
                found << it.value();
            collect(it.value(), key, found);
        }
    } else if (v.isArray()) {
        for (const QJsonValue &e : v.toArray())
            collect(e, key, found);
    }
}

} // namespace

class TestCliJson : public QObject {
    Q_OBJECT
private slots:
    void init();
    void everyCommand_data();
    void everyCommand();
    void readHidesSecretsApart_data();
    void readHidesSecretsApart();
    void waitsSayWhatAndHowLong_data();
    void waitsSayWhatAndHowLong();
    void waitOnATerminalIsOneLine();

private:
    QProcessEnvironment env() const;
    // Replaced in init before each test row. The old directory is deleted along with the previous
    // QTemporaryDir.
    std::unique_ptr<QTemporaryDir> home;
};

void TestCliJson::init()
{
    home = std::make_unique<QTemporaryDir>();
    QVERIFY(home->isValid());
}

QProcessEnvironment TestCliJson::env() const
{
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("VELTRA_TIME_FACTOR"), QStringLiteral("0.05"));
    // Configuration is read from a fresh empty directory for each row, and USERPROFILE is removed
    // so it can't supply a home either. SITE_PSK holds the passphrase that the program rows name
    // with --passphrase-env.
    e.insert(QStringLiteral("XDG_CONFIG_HOME"), home->path());
    e.remove(QStringLiteral("USERPROFILE"));
    e.insert(QStringLiteral("SITE_PSK"), QStringLiteral("veltra-demo"));
    return e;
}

void TestCliJson::everyCommand_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("timeKeys"); // keys whose values are times, each present
    QTest::newRow("list") << QStringList{"list", "--seconds", "1", "--probe"} << QStringList{"last_heard"};
    QTest::newRow("status") << QStringList{"status", Unit} << QStringList{};
    QTest::newRow("survey") << QStringList{"survey", Unit, "--seconds", "1"} << QStringList{};
    QTest::newRow("version") << QStringList{"version", Unit} << QStringList{};
    QTest::newRow("info") << QStringList{"info", Unit} << QStringList{};
    QTest::newRow("read") << QStringList{"read", Unit} << QStringList{};
    QTest::newRow("program") << QStringList{"program", Unit, "--ssid", "HomeNet", "--passphrase-env", "SITE_PSK",
                                            "--mode", "dhcp"}
                             << QStringList{"time"};
    QTest::newRow("doctor") << QStringList{"doctor", "--seconds", "1"} << QStringList{};
}

void TestCliJson::everyCommand()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, timeKeys);
    // Every row runs with --demo first and --json last.
    const CliResult r = runVeltra(QStringList{QStringLiteral("--demo")} + args + QStringList{QStringLiteral("--json")}, env());
    QVERIFY2(r.exitCode == 0, qPrintable(QStringLiteral("%1 %2").arg(r.exitCode).arg(r.err)));
    // Exactly one newline in stdout, so any extra line of output fails.
    QCOMPARE(r.out.count(QLatin1Char('\n')), 1); // one object on one line
    const QJsonObject o = r.json();
    QVERIFY2(!o.isEmpty(), qPrintable(r.out));
    // toInt(-1) makes a missing or non-integer "schema" read as -1, not 0.
    QCOMPARE(o.value(QStringLiteral("schema")).toInt(-1), 1);

    // ISO 8601 to the second, always with the offset from UTC.
    static const QRegularExpression iso(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d([+-]\\d\\d:\\d\\d|Z)$"));
    for (const QString &key : timeKeys) {
        QList<QJsonValue> times;
        collect(o, key, times);
        QVERIFY2(!times.isEmpty(), qPrintable(key));
        for (const QJsonValue &t : times) {
            QVERIFY2(iso.match(t.toString()).hasMatch(), qPrintable(t.toString()));
            // The pattern checks the shape and the parse checks the values. A month of 13 passes
            // the pattern but fails here.
            QVERIFY(QDateTime::fromString(t.toString(), Qt::ISODate).isValid());
        }
    }

    // Security and mode in the programming record's words, whoever says them.
    const QStringList securities{"WPA / WPA2", "WEP (Shared)", "WEP (Open)"};
    const QStringList modes{"Bridged", "Routed", "Routed (DHCP)"};
    QList<QJsonValue> security, mode;
    collect(o, QStringLiteral("security"), security);
    collect(o, QStringLiteral("mode"), mode);
    for (const QJsonValue &v : security)
        QVERIFY2(securities.contains(v.toString()), qPrintable(v.toString()));
    for (const QJsonValue &v : mode)
        QVERIFY2(modes.contains(v.toString()), qPrintable(v.toString()));
    // Rows for "read" and "program" must report security and mode exactly once. Other commands may
    // report them any number of times, including none.
    if (args.first() == QLatin1String("program") || args.first() == QLatin1String("read")) {
        QCOMPARE(security.size(), 1);
        QCOMPARE(mode.size(), 1);
    }
    if (args.first() == QLatin1String("program"))
        QCOMPARE(mode.first().toString(), QStringLiteral("Routed (DHCP)"));
}

void TestCliJson::readHidesSecretsApart_data()
{
    QTest::addColumn<bool>("show");
    QTest::newRow("hidden") << false;
    QTest::newRow("shown") << true;
}

void TestCliJson::readHidesSecretsApart()
{
    QFETCH(bool, show);
    QStringList args{QStringLiteral("--demo"), QStringLiteral("read"), Unit, QStringLiteral("--json")};
    if (show)
        args << QStringLiteral("--show-secrets");
    const CliResult r = runVeltra(args, env());
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    const QJsonObject settings = r.json().value(QStringLiteral("settings")).toObject();
    QVERIFY2(settings.contains(QStringLiteral("ssid")), qPrintable(r.out));
    // Hidden: only its length, as a number under a name of its own.
    const QString secret = QStringLiteral("passphrase");
    // When hidden, "passphrase" is absent and "passphrase_length" is present; when shown, it is
    // the other way round.
    QCOMPARE(settings.contains(secret), show);
    QCOMPARE(settings.contains(secret + QStringLiteral("_length")), !show);
    if (show)
        QVERIFY(settings.value(secret).isString());
    else
        QCOMPARE(settings.value(secret + QStringLiteral("_length")).toInt(-1), 0); // the demo unit holds none
    // No "characters)" text may appear anywhere in the output, in either mode.
    QVERIFY(!r.out.contains(QStringLiteral("characters)")));
}

void TestCliJson::waitsSayWhatAndHowLong_data()
{
    QTest::addColumn<QStringList>("args");
    // Entries that end in ": " fix only the start of a line, because the time left there varies.
    QTest::addColumn<QStringList>("lines"); // each begins a line of stderr
    QTest::newRow("list") << QStringList{"list", "--seconds", "2"}
                          << QStringList{"listening for unit heartbeats: 2 s left"};
    QTest::newRow("doctor") << QStringList{"doctor", "--seconds", "2"}
                            << QStringList{"listening for unit heartbeats: 2 s left"};
    QTest::newRow("unit not heard yet")
        << QStringList{"status", "02564C0000AA", "--wait", "2"}
        << QStringList{"unit 02:56:4C:00:00:AA not heard yet, waiting for its heartbeat: 2 s left",
                       "waiting for unit 02:56:4C:00:00:AA to answer: "};
    QTest::newRow("confirmation")
        << QStringList{"program", Unit, "--ssid", "HomeNet", "--passphrase-env", "SITE_PSK"}
        << QStringList{"confirming: waiting for unit 02:56:4C:00:00:01 to come back: ",
                       "confirming: checking unit 02:56:4C:00:00:01's settings: "};
}

void TestCliJson::waitsSayWhatAndHowLong()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, lines);
    QProcessEnvironment e = env();
    // Removed so that a value set in the parent environment can't change these runs.
    e.remove(QStringLiteral("VELTRA_WAIT_NOTES"));
    const CliResult r = runVeltra(QStringList{QStringLiteral("--demo")} + args, e);
    // Not a terminal: plain lines, nothing rewritten in place.
    QVERIFY(!r.err.contains(QLatin1Char('\r')));
    // Countdowns go to stderr only. stdout, which holds the command's result, must not carry them.
    QVERIFY(!r.out.contains(QStringLiteral(" s left")));
    const QStringList errLines = r.err.split(QLatin1Char('\n'));
    // Each expected text must begin at least one stderr line.
    for (const QString &line : lines) {
        QVERIFY2(std::any_of(errLines.begin(), errLines.end(), [&](const QString &l) { return l.startsWith(line); }),
                 qPrintable(QStringLiteral("missing '%1' in:\n%2").arg(line, r.err)));
    }
    // Any countdown line must end exactly with ": <n> s left", with nothing after the number.
    static const QRegularExpression left(QStringLiteral(": \\d+ s left$"));
    for (const QString &l : errLines)
        if (l.contains(QStringLiteral(" s left")))
            QVERIFY2(left.match(l).hasMatch(), qPrintable(l));
}

void TestCliJson::waitOnATerminalIsOneLine()
{
    // script(1) gives veltra a terminal of its own.
    QProcess script;
    QProcessEnvironment e = env();
    e.remove(QStringLiteral("VELTRA_WAIT_NOTES"));
    e.insert(QStringLiteral("TERM"), QStringLiteral("xterm"));
    script.setProcessEnvironment(e);
    // -q keeps script quiet, -e passes on the child's exit code, -c names the command, and
    // /dev/null takes the typescript. veltra's stdout is discarded, so the captured terminal text
    // comes from stderr.
    script.start(QStringLiteral("script"), {QStringLiteral("-qec"),
                                            QStringLiteral("%1 --demo doctor --seconds 2.5 >/dev/null").arg(QStringLiteral(VELTRA_CLI)),
                                            QStringLiteral("/dev/null")});
    // A script(1) that can't start skips this test rather than failing it.
    if (!script.waitForStarted(10000))
        QSKIP("script(1) is not installed");
    QVERIFY(script.waitForFinished(60000));
    const QByteArray tty = script.readAllStandardOutput();
    // Rewritten in place each second, then wiped: no line of its own is left.
    QVERIFY2(tty.contains("\rlistening for unit heartbeats: 3 s left\x1b[K"), tty.toPercentEncoding().constData());
    QVERIFY2(tty.contains("\rlistening for unit heartbeats: 2 s left\x1b[K"), tty.toPercentEncoding().constData());
    // The last write is a bare carriage return and erase, which wipes the final note.
    QVERIFY(tty.endsWith("\r\x1b[K"));
    // A note must never be ended by a newline, whatever line ending the terminal gives.
    QVERIFY(!tty.contains("s left\n") && !tty.contains("s left\r\n"));
}

QTEST_GUILESS_MAIN(TestCliJson)
#include "tst_cli_json.moc"
