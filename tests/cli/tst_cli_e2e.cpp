// veltra against veltra-unit-sim: the test moves into a network namespace
// of its own, the simulator runs in a second one joined by a veth pair, and
// veltra runs as a process in the first. JSON output is parsed, not matched.
#include "cli_runner.h"
#include "private_network.h"
#include "skip_or_fail.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <memory>

namespace {

// The ids served by the simulator that initTestCase starts for the whole class; every other test
// starts its own simulator with ids used nowhere else, so its record lines and heartbeats never
// mix with these.
const QString UnitA = QStringLiteral("0011AABBCC01");
const QString UnitB = QStringLiteral("0011AABBCC02");

// A unit's old pass phrase and the new one a run gives it, in every form
// either could leak in: clear, hexadecimal, and the hexadecimal of the wire
// (start key 24861) and file (start key 38206) scrambling. Worked out apart
// from the program's code, with a few lines of Python.
const QString KeptPhrase = QStringLiteral("kept-phrase-1");
const QString NewPhrase = QStringLiteral("correct horse");
// Four forms per phrase, the kept phrase first, then the new one. secretsIn checks each form
// against any text a run produced.
const QStringList SecretForms{
    KeptPhrase, QStringLiteral("6B6570742D7068726173652D31"), QStringLiteral("0A7F3AA038E72DDB9AED6AF9AD"),
    QStringLiteral("FE774C105B1F2FA1A192E90572"),
    NewPhrase, QStringLiteral("636F727265637420686F727365"), QStringLiteral("026A429AE2A24D36FCA1240B98"),
    QStringLiteral("F692D27DB07F709776ADA809BF"),
};

// The secret forms found in a text, hexadecimal ones in either case.
QStringList secretsIn(const QString &text)
{
    // Holds the forms that occur, so an empty result means nothing leaked and a failed check can
    // print exactly what showed.
    QStringList found;
    for (const QString &form : SecretForms)
        if (text.contains(form, Qt::CaseInsensitive))
            found << form;
    return found;
}

// The cells of a report line, up to its quoted record field.
QList<QByteArray> reportCells(const QByteArray &line)
{
    // A report line ends with a quoted record field whose text may hold commas, so only the part
    // before the first quote is split; the cells a test reads (unit at 1, ssid to dvr_ip at 4 to
    // 8, result at 9, detail at 10) all lie before it.
    return line.left(line.indexOf('"')).split(',');
}

} // namespace

// Each test runs the CLI as a child process in the test's own namespace, with units played by the
// simulator in the peer namespace. Only the simulator from initTestCase lives across tests; the
// others are held by a SimGuard for a single test function.
class TestCliEndToEnd : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void listFindsUnitsAndTheirInterface();
    void queries_data();
    void queries();
    void silentUnitIsNotHeard();
    void programConfirmsAndReadsBack();
    void programResults_data();
    void programResults();
    void programChecksTheLink_data();
    void programChecksTheLink();
    void watchFollowsTheDriftingLevel();
    void watchingAnAbsentUnit();
    void batchProgramsUnitsAsTheyAppear();
    void waitingUnitsGoInPlanOrder();
    void keptPassPhraseShowsInNoForm();
    void unitNeverSeenInABatch();
    void sendFailsWhenTheLinkGoesDown();

private:
    // Starts veltra-unit-sim in the peer namespace with these arguments.
    std::unique_ptr<QProcess> startSim(const QStringList &args);
    QProcessEnvironment fastEnv() const;
    QString recordText() const;
    QStringList simArgs(const QStringList &ids, const QStringList &extra = {}) const;
    // The peer namespace host; it is reset after sim in cleanupTestCase, so the simulator running
    // inside it is stopped first.
    std::unique_ptr<PrivateNetwork::PeerHost> peer;
    std::unique_ptr<QProcess> sim;
    // One folder for the whole class, so the programming record grows across test functions. Tests
    // therefore check for their own unit ids or the last line, never the record's size.
    QTemporaryDir home;
};

// The peer host needs the namespace entered first, and startSim needs the peer's name, so the
// order of these steps matters. The --firmware list pairs with --ids by position: UnitA reports
// 2.5.0 and UnitB 2.4.9, as listFindsUnitsAndTheirInterface checks.
void TestCliEndToEnd::initTestCase()
{
    QString why;
    // When the private network can't be set up, the macro decides whether the class is skipped or
    // failed; nothing below runs in either case.
    if (!PrivateNetwork::enter(true, &why))
        VELTRA_SKIP_OR_FAIL(why);
    peer = std::make_unique<PrivateNetwork::PeerHost>(QStringLiteral("clie2e"));
    QVERIFY(peer->ok());
    QVERIFY(home.isValid());
    sim = startSim({QStringLiteral("--ids"), UnitA + QLatin1Char(',') + UnitB, QStringLiteral("--firmware"),
                    QStringLiteral("2.5.0,2.4.9"), QStringLiteral("--heartbeat-ms"), QStringLiteral("300"),
                    QStringLiteral("--restart-ms"), QStringLiteral("500")});
    QVERIFY(sim);
}

// Stops the shared simulator, waiting up to 5 s for it to exit, before the peer namespace it runs
// in is released.
void TestCliEndToEnd::cleanupTestCase()
{
    if (sim) {
        sim->terminate();
        sim->waitForFinished(5000);
    }
    sim.reset();
    peer.reset();
}

// Wraps the simulator in "ip netns exec" with the peer's name, so it runs in the peer namespace
// while the CLI stays in the test's. Its stderr is forwarded to the test's output; stdout stays
// with the QProcess. Returns null when the process hasn't started within 5 s, which callers turn
// into a failed QVERIFY. The caller owns the process and must stop it.
std::unique_ptr<QProcess> TestCliEndToEnd::startSim(const QStringList &args)
{
    auto p = std::make_unique<QProcess>();
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(QStringLiteral("ip"), QStringList{QStringLiteral("netns"), QStringLiteral("exec"), peer->name(),
                                               QStringLiteral(VELTRA_UNIT_SIM)}
                                       + args);
    if (!p->waitForStarted(5000))
        return nullptr;
    return p;
}

// Every CLI run in this class gets this environment, with the time factor set to 0.2 and the
// configuration folder pointing into home.
QProcessEnvironment TestCliEndToEnd::fastEnv() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELTRA_TIME_FACTOR"), QStringLiteral("0.2"));
    // The programming record and saved defaults go to a folder of the test's.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    env.remove(QStringLiteral("USERPROFILE"));
    return env;
}

// Listens 1.5 s with --probe. The source address must be the peer end of the veth pair, which
// shows the reply came across the namespace link and not from a local socket.
void TestCliEndToEnd::listFindsUnitsAndTheirInterface()
{
    const CliResult r = runVeltra({QStringLiteral("list"), QStringLiteral("--seconds"), QStringLiteral("1.5"),
                                   QStringLiteral("--probe"), QStringLiteral("--json")},
                                  fastEnv());
    QCOMPARE(r.exitCode, 0);
    const QJsonArray units = r.json().value(QStringLiteral("units")).toArray();
    // Exactly two: the shared simulator's units, since every other simulator lives only inside its
    // own test function.
    QCOMPARE(units.size(), 2);
    QHash<QString, QJsonObject> byId;
    for (const QJsonValue &v : units)
        byId.insert(v.toObject().value(QStringLiteral("unit")).toString(), v.toObject());
    QVERIFY(byId.contains(UnitA) && byId.contains(UnitB));
    QCOMPARE(byId[UnitA].value(QStringLiteral("source")).toString(), peer->peerAddress());
    QVERIFY(byId[UnitA].value(QStringLiteral("interface")).toString().startsWith(QLatin1String("vta")));
    QCOMPARE(byId[UnitA].value(QStringLiteral("firmware")).toString(), QStringLiteral("2.5.0"));
    QCOMPARE(byId[UnitB].value(QStringLiteral("firmware")).toString(), QStringLiteral("2.4.9"));
}

// Each row names a query, the JSON key it answers in, and the start of the expected value; the
// "version" row gives UnitB in lower-case colon form, so that spelling must resolve to the same
// unit.
void TestCliEndToEnd::queries_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    QTest::newRow("status") << QStringList{"status", UnitA} << "state" << "NOT ASSOCIATED";
    QTest::newRow("version") << QStringList{"version", "00:11:aa:bb:cc:02"} << "firmware" << "2.4.9";
    QTest::newRow("info") << QStringList{"info", UnitA} << "info" << UnitA + ",*GETINFO";
}

void TestCliEndToEnd::queries()
{
    QFETCH(QStringList, args);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    const CliResult r = runVeltra(args + QStringList{QStringLiteral("--json")}, fastEnv());
    QCOMPARE(r.exitCode, 0);
    const QJsonObject o = r.json();
    // startsWith, not equality, because the info reply carries more after the id and command name;
    // on failure both output streams are printed.
    QVERIFY2(o.value(key).toString().startsWith(expected), qPrintable(r.out + r.err));
}

// No simulator plays 0011AABBCCFF, so after the 0.5 s wait the CLI exits 3 and names the unit in
// colon form, upper case.
void TestCliEndToEnd::silentUnitIsNotHeard()
{
    const CliResult r = runVeltra({QStringLiteral("status"), QStringLiteral("0011AABBCCFF"), QStringLiteral("--wait"),
                                   QStringLiteral("0.5")},
                                  fastEnv());
    QCOMPARE(r.exitCode, 3);
    QVERIFY2(r.err.contains(QStringLiteral("00:11:AA:BB:CC:FF did not answer")), qPrintable(r.err));
}

// Reads the programming record under home; when the file can't be opened it returns an empty
// string, so "contains" checks fail and "does not contain" checks pass.
QString TestCliEndToEnd::recordText() const
{
    QFile f(home.filePath(QStringLiteral("Kestrix/veltra-record.csv")));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The networks entry reads, by position, SSID, level in dBm, pass phrase, security and access
// point. The -61 and the access point are what the link checks later expect: "authenticated at -61
// dBm, AP 00:11:22:33:44:55".
QStringList TestCliEndToEnd::simArgs(const QStringList &ids, const QStringList &extra) const
{
    // The runs' network, where the tests' pass phrase is the right one: a run
    // that took then finds its link (later --networks in extra replace it).
    return QStringList{QStringLiteral("--ids"), ids.join(QLatin1Char(',')), QStringLiteral("--heartbeat-ms"),
                       QStringLiteral("300"), QStringLiteral("--restart-ms"), QStringLiteral("500"),
                       QStringLiteral("--networks"), QStringLiteral("HomeNet:-61:correct horse:wpa:001122334455")}
        + extra;
}

namespace {

// Stops its simulator when a test function returns, including the early return of a failed
// QVERIFY, so a failing test never leaves a unit beating into the next one.
struct SimGuard {
    std::unique_ptr<QProcess> p;
    ~SimGuard()
    {
        if (p) {
            p->terminate();
            p->waitForFinished(5000);
        }
    }
};

} // namespace

// The pass phrase travels in SITE_PSK and is named with --passphrase-env, so it never appears on
// the command line. "--mode dhcp" is expected back as "Routed (DHCP)", the wording the record and
// read share.
void TestCliEndToEnd::programConfirmsAndReadsBack()
{
    SimGuard unit{startSim(simArgs({QStringLiteral("0011AABBCC11")}))};
    QVERIFY(unit.p);
    QProcessEnvironment env = fastEnv();
    env.insert(QStringLiteral("SITE_PSK"), QStringLiteral("correct horse"));
    const CliResult r = runVeltra({QStringLiteral("program"), QStringLiteral("00:11:aa:bb:cc:11"),
                                   QStringLiteral("--ssid"), QStringLiteral("HomeNet"),
                                   QStringLiteral("--passphrase-env"), QStringLiteral("SITE_PSK"),
                                   QStringLiteral("--mode"), QStringLiteral("dhcp"), QStringLiteral("--dvr-ip"),
                                   QStringLiteral("192.168.10.31"), QStringLiteral("--json")},
                                  env);
    // QVERIFY2 rather than QCOMPARE, so a wrong exit code prints both output streams.
    QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
    const QJsonObject o = r.json();
    QCOMPARE(o.value(QStringLiteral("result")).toString(), QStringLiteral("confirmed"));
    QCOMPARE(o.value(QStringLiteral("unit")).toString(), QStringLiteral("0011AABBCC11"));
    QCOMPARE(o.value(QStringLiteral("firmware")).toString(), QStringLiteral("2.5.0"));
    QCOMPARE(o.value(QStringLiteral("mode")).toString(), QStringLiteral("Routed (DHCP)"));
    QVERIFY(o.value(QStringLiteral("interface")).toString().startsWith(QLatin1String("vta")));
    // The record has the run, never the pass phrase in any form.
    const QString record = recordText();
    QVERIFY2(record.contains(QStringLiteral(",0011AABBCC11,")), qPrintable(record));
    // The clear phrase and its transport form must both be absent from the record; the other forms
    // are checked in keptPassPhraseShowsInNoForm.
    QVERIFY(!record.contains(QStringLiteral("correct horse")));
    QVERIFY(!record.contains(QStringLiteral("026A429AE2A24D36FCA1240B98"))); // its transport form
    // Even the first word of the phrase must not reach either output stream.
    QVERIFY(!r.out.contains(QStringLiteral("correct")) && !r.err.contains(QStringLiteral("correct")));

    // Reads the settings back from the same unit, so the check goes through the unit and not
    // through the program run's own report.
    const CliResult read = runVeltra({QStringLiteral("read"), QStringLiteral("0011AABBCC11"), QStringLiteral("--json")},
                                     fastEnv());
    QVERIFY2(read.exitCode == 0, qPrintable(read.err));
    const QJsonObject settings = read.json().value(QStringLiteral("settings")).toObject();
    QCOMPARE(settings.value(QStringLiteral("ssid")).toString(), QStringLiteral("HomeNet"));
    // In the record's words, as program said them; the pass phrase by its length only.
    QCOMPARE(settings.value(QStringLiteral("mode")).toString(), o.value(QStringLiteral("mode")).toString());
    QCOMPARE(settings.value(QStringLiteral("security")).toString(), QStringLiteral("WPA / WPA2"));
    QCOMPARE(settings.value(QStringLiteral("dvr_ip")).toString(), QStringLiteral("192.168.10.31"));
    QVERIFY(!settings.contains(QStringLiteral("passphrase")));
    // Only the length comes back: "correct horse" is 7 letters, a space and 5 letters, which gives
    // 13.
    QCOMPARE(settings.value(QStringLiteral("passphrase_length")).toInt(), 13);
}

// Rows pair a simulator fault with what the program run must report: an ignored SETSSID gives
// "different" with exit 1 and SSID in the detail; silence after the first command gives
// "not-confirmed" with exit 3; firmware 2.4.9 gives "returned" with exit 0. An empty detail
// matches any detail.
void TestCliEndToEnd::programResults_data()
{
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QStringList>("simExtra");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("detail");
    QTest::newRow("keeps its old SSID") << "0011AABBCC12" << QStringList{"--ignore", "SETSSID"} << 1 << "different"
                                        << "SSID";
    QTest::newRow("loses power after the first command")
        << "0011AABBCC13" << QStringList{"--silent-after", "1"} << 3 << "not-confirmed" << "";
    QTest::newRow("firmware before 2.5.0") << "0011AABBCC14" << QStringList{"--firmware", "2.4.9"} << 0 << "returned"
                                           << "";
}

void TestCliEndToEnd::programResults()
{
    QFETCH(QString, unit);
    QFETCH(QStringList, simExtra);
    QFETCH(int, exitCode);
    QFETCH(QString, result);
    QFETCH(QString, detail);
    SimGuard sim{startSim(simArgs({unit}, simExtra))};
    QVERIFY(sim.p);
    QProcessEnvironment env = fastEnv();
    env.insert(QStringLiteral("SITE_PSK"), QStringLiteral("correct horse"));
    const CliResult r = runVeltra({QStringLiteral("program"), unit, QStringLiteral("--ssid"), QStringLiteral("HomeNet"),
                                   QStringLiteral("--passphrase-env"), QStringLiteral("SITE_PSK"), QStringLiteral("--json")},
                                  env);
    // The message prints the exit code first, then stdout and stderr, so a wrong code shows what
    // the CLI said.
    QVERIFY2(r.exitCode == exitCode, qPrintable(QStringLiteral("%1\n%2%3").arg(r.exitCode).arg(r.out, r.err)));
    QCOMPARE(r.json().value(QStringLiteral("result")).toString(), result);
    QVERIFY2(r.json().value(QStringLiteral("detail")).toString().contains(detail), qPrintable(r.out));
    // Whatever the outcome, the run's result word is written to the record between commas.
    QVERIFY(recordText().contains(QStringLiteral(",%1,").arg(result)));
}

// The told column is compared as a prefix of link_note and, where shown, looked for on stdout or
// stderr. A null signal means signal_dbm must be present in the JSON as null: a missing key reads
// as undefined and would not compare equal.
void TestCliEndToEnd::programChecksTheLink_data()
{
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QStringList>("simExtra");
    QTest::addColumn<QStringList>("veltraExtra");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("link");
    QTest::addColumn<QJsonValue>("signal");
    QTest::addColumn<QString>("told"); // on stdout (text) and in link_note (JSON)
    QTest::newRow("authenticated") << "0011AABBCC41" << QStringList{} << QStringList{} << 0 << "authenticated"
                                   << QJsonValue(-61) << "Link: authenticated to AP 00:11:22:33:44:55 at -61 dBm";
    // The simulator refuses "correct horse", the very phrase the program run sends, so the unit
    // ends up only associated; that is exit 1 even though the settings took.
    QTest::newRow("pass phrase refused")
        << "0011AABBCC42" << QStringList{"--refuse-passphrase", "correct horse"} << QStringList{} << 1 << "associated"
        << QJsonValue(-61)
        << "The unit 00:11:AA:BB:CC:42 took the new settings, but the access point refuses its pass phrase (the unit "
           "reports ASSOCIATED). Check the pass phrase and program the unit again.";
    // Only "Elsewhere" is in range, so no HomeNet link appears within --link-wait 5; without
    // --require-link that is still exit 0, and with it the same case exits 3.
    QTest::newRow("no access point in range")
        << "0011AABBCC43" << QStringList{"--networks", "Elsewhere:-70:x"} << QStringList{} << 0 << "not-in-range"
        << QJsonValue() << "Link: the access point is not in range yet (no link within 5 s).";
    QTest::newRow("no access point, link required")
        << "0011AABBCC44" << QStringList{"--networks", "Elsewhere:-70:x"} << QStringList{"--require-link"} << 3
        << "not-in-range" << QJsonValue() << "Link: the access point is not in range yet";
    // "--link-wait 0" comes after the "5" set in args, and the test relies on that later value to
    // skip the link check: link must then be empty and no link note or progress line may appear.
    QTest::newRow("not checked") << "0011AABBCC45" << QStringList{} << QStringList{"--link-wait", "0"} << 0 << ""
                                 << QJsonValue() << "";
}

// A run that took asks the unit what it reaches: the three answers, in the
// exit code, the output, the JSON and the record.
void TestCliEndToEnd::programChecksTheLink()
{
    QFETCH(QString, unit);
    QFETCH(QStringList, simExtra);
    QFETCH(QStringList, veltraExtra);
    QFETCH(int, exitCode);
    QFETCH(QString, link);
    QFETCH(QJsonValue, signal);
    QFETCH(QString, told);
    SimGuard sim{startSim(simArgs({unit}, simExtra))};
    QVERIFY(sim.p);
    QProcessEnvironment env = fastEnv();
    env.insert(QStringLiteral("SITE_PSK"), QStringLiteral("correct horse"));
    const QStringList args = QStringList{QStringLiteral("program"), unit, QStringLiteral("--ssid"),
                                         QStringLiteral("HomeNet"), QStringLiteral("--passphrase-env"),
                                         QStringLiteral("SITE_PSK"), QStringLiteral("--link-wait"), QStringLiteral("5")}
        + veltraExtra;
    const CliResult r = runVeltra(args + QStringList{QStringLiteral("--json")}, env);
    QVERIFY2(r.exitCode == exitCode, qPrintable(QStringLiteral("%1\n%2%3").arg(r.exitCode).arg(r.out, r.err)));
    const QJsonObject o = r.json();
    // Every row confirms the settings themselves; only the link part differs.
    QCOMPARE(o.value(QStringLiteral("result")).toString(), QStringLiteral("confirmed")); // the settings took
    QCOMPARE(o.value(QStringLiteral("link")).toString(), link);
    QCOMPARE(o.value(QStringLiteral("signal_dbm")), signal);
    if (link.isEmpty()) {
        QVERIFY(!o.contains(QStringLiteral("link_note")));
        QVERIFY2(!r.err.contains(QStringLiteral("Checking the wireless link...")), qPrintable(r.err));
    } else {
        QVERIFY2(o.value(QStringLiteral("link_note")).toString().startsWith(told), qPrintable(r.out));
        QVERIFY2(r.err.contains(QStringLiteral("Checking the wireless link...")), qPrintable(r.err));
    }
    // Only the refused case is also told on stderr, prefixed with the program's name, as a
    // warning.
    if (link == QLatin1String("associated"))
        QVERIFY2(r.err.contains(QStringLiteral("veltra program: ") + told), qPrintable(r.err));
    // The record's last two columns.
    const QStringList lines = recordText().trimmed().split(QLatin1Char('\n'));
    // recordText is trimmed before splitting, so lines.last() is the most recent run, this test's.
    // With a null signal the line must end in ",link," with nothing after the last comma, e.g.
    // ",not-in-range,".
    QVERIFY(lines.first().endsWith(QLatin1String(",result,detail,link,signal_dbm")));
    QVERIFY2(lines.last().contains(unit) && lines.last().endsWith(QLatin1Char(',') + link + QLatin1Char(',')
                                                                    + (signal.isNull() ? QString()
                                                                                       : QString::number(signal.toInt()))),
             qPrintable(lines.last()));
    // For people: the same words after the run's fields.
    if (link == QLatin1String("authenticated")) {
        // The text run reuses args, so it has the same --link-wait and the same unit; it is only
        // done for the authenticated row, whose note then stands on a line of its own.
        const CliResult text = runVeltra(args, env);
        QCOMPARE(text.exitCode, 0);
        QVERIFY2(text.out.contains(QLatin1Char('\n') + told + QLatin1Char('\n')), qPrintable(text.out));
    }
}

// veltra watch --json against a unit set up for HomeNet whose level drifts:
// one object per status reply, with the record's field names.
void TestCliEndToEnd::watchFollowsTheDriftingLevel()
{
    // The unit starts programmed for HomeNet, so every reply should be authenticated; "drift:6"
    // moves its level within 6 dB of the -61 set in simArgs.
    const QString unit = QStringLiteral("0011AABBCC51");
    SimGuard sim{startSim(simArgs({unit}, {QStringLiteral("--programmed-for"), QStringLiteral("HomeNet"),
                                           QStringLiteral("--signal"), QStringLiteral("drift:6")}))};
    QVERIFY(sim.p);
    const CliResult r = runVeltra({QStringLiteral("watch"), unit, QStringLiteral("--json"), QStringLiteral("--seconds"),
                                   QStringLiteral("12")},
                                  fastEnv());
    QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
    const QStringList lines = r.out.trimmed().split(QLatin1Char('\n'));
    // Twelve seconds at about one reply a second; six is a lower bound that leaves room for
    // timing.
    QVERIFY2(lines.size() >= 6, qPrintable(r.out)); // about one a second
    QSet<int> levels;
    int peak = -1000;
    for (const QString &line : lines) {
        QJsonParseError error{};
        const QJsonObject o = QJsonDocument::fromJson(line.toUtf8(), &error).object();
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(line));
        QCOMPARE(o.value(QStringLiteral("unit")).toString(), unit);
        QCOMPARE(o.value(QStringLiteral("link")).toString(), QStringLiteral("authenticated"));
        QCOMPARE(o.value(QStringLiteral("state")).toString(), QStringLiteral("AUTHENTICATED"));
        QCOMPARE(o.value(QStringLiteral("access_point")).toString(), QStringLiteral("00:11:22:33:44:55"));
        QCOMPARE(o.value(QStringLiteral("schema")).toInt(-1), 1);
        // The same time format as every other command: to the second, with its offset.
        const QString time = o.value(QStringLiteral("time")).toString();
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d([+-]\\d\\d:\\d\\d|Z)$"))
                     .match(time)
                     .hasMatch(),
                 qPrintable(time));
        const int level = o.value(QStringLiteral("signal_dbm")).toInt(0);
        // -61 minus 6 is -67 and -61 plus 6 is -55, the bounds used here.
        QVERIFY2(level >= -67 && level <= -55, qPrintable(line)); // within the drift's 6 dB of -61
        levels << level;
        peak = qMax(peak, level);
        // peak_dbm must be the running maximum of the levels so far: replies at -63, -58, -60 must
        // carry peaks -63, -58, -58.
        QCOMPARE(o.value(QStringLiteral("peak_dbm")).toInt(), peak);
    }
    // At least two distinct levels, so the test fails if the level stays fixed.
    QVERIFY2(levels.size() >= 2, qPrintable(r.out)); // it drifts
    // The summary goes to people, apart from the objects.
    QVERIFY2(r.err.contains(QStringLiteral("replies: min ")) && r.err.contains(QStringLiteral("authenticated for")),
             qPrintable(r.err));

    // For people: a line per reply with its state, level, bar, peak and AP;
    // the bell rings on stderr with --beep.
    const CliResult text = runVeltra({QStringLiteral("watch"), unit, QStringLiteral("--seconds"), QStringLiteral("6"),
                                      QStringLiteral("--beep")},
                                     fastEnv());
    QVERIFY2(text.exitCode == 0, qPrintable(text.out + text.err));
    const QStringList shown = text.out.trimmed().split(QLatin1Char('\n'));
    // Six seconds gives fewer lines than the JSON run, so the bound is four; the last line is the
    // summary and is checked apart.
    QVERIFY2(shown.size() >= 4, qPrintable(text.out));
    // Two spaces separate fields; the bar is one or more # followed by any number of dots.
    const QRegularExpression line(QStringLiteral(
        "^\\d\\d:\\d\\d:\\d\\d  AUTHENTICATED +  -\\d\\d dBm  #+\\.*  peak -\\d\\d dBm  AP 00:11:22:33:44:55$"));
    for (const QString &l : shown.mid(0, shown.size() - 1))
        QVERIFY2(line.match(l).hasMatch(), qPrintable(l));
    QVERIFY2(shown.last().contains(QStringLiteral("authenticated for")), qPrintable(shown.last()));
    // The bell character must come on stderr, keeping stdout to the reply lines.
    QVERIFY(text.err.contains(QLatin1Char('\a')));
}

// No simulator plays this id: exit 3 after the 0.5 s wait, the colon-form name on stderr, and
// stdout stays empty because no reply was ever printed.
void TestCliEndToEnd::watchingAnAbsentUnit()
{
    const CliResult r = runVeltra({QStringLiteral("watch"), QStringLiteral("0011AABBCCFE"), QStringLiteral("--wait"),
                                   QStringLiteral("0.5"), QStringLiteral("--seconds"), QStringLiteral("3")},
                                  fastEnv());
    QCOMPARE(r.exitCode, 3);
    QVERIFY2(r.err.contains(QStringLiteral("00:11:AA:BB:CC:FE did not answer")), qPrintable(r.err));
    QVERIFY(r.out.isEmpty());
}

void TestCliEndToEnd::batchProgramsUnitsAsTheyAppear()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Returns false unless the whole text was written, so each QVERIFY below fails on a short
    // write.
    auto write = [&](const QString &name, const QByteArray &text) {
        QFile f(dir.filePath(name));
        return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
    };
    QVERIFY(write(QStringLiteral("site.pass"), "correct horse\n"));
    QVERIFY(write(QStringLiteral("hex.keys"), "0123456789ABCDEF0123456789\nFEDCBA9876543210FEDCBA9876\n\n\n"));
    QVERIFY(write(QStringLiteral("ascii.keys"), "hello\n\n\nworld\n"));
    // Every row differs from the others in SSID, security, mode or addresses;
    // the last one takes the window's defaults for its addresses.
    const QByteArray header = "unit,ssid,security,passphrase_file,wep_keys_file,key_type,key_index,mode,wlan_ip,dvr_ip\n";
    // Files named in rows are given by bare name and sit next to the plan, in dir.
    const QByteArray rows = "0011AABBCC21,HomeNet,wpa,site.pass,,,,bridged,,\n"
                            "0011AABBCC22,HomeNet,wpa,site.pass,,,,dhcp,,192.168.10.32\n"
                            "0011AABBCC23,Warehouse,wep-open,,hex.keys,128-hex,2,bridged,,\n"
                            "0011AABBCC24,Depot,wep-shared,,ascii.keys,64-ascii,4,routed,10.1.1.24,192.168.10.34\n"
                            "0011AABBCC25,Yard,wpa,site.pass,,,,routed,,\n";
    // The report's ssid, security, mode, wlan_ip and dvr_ip cells of each unit, written out by hand.
    const QHash<QByteArray, QList<QByteArray>> planned{
        {"0011AABBCC21", {"HomeNet", "WPA / WPA2", "Bridged", "", ""}},
        {"0011AABBCC22", {"HomeNet", "WPA / WPA2", "Routed (DHCP)", "DHCP", "192.168.10.32"}},
        {"0011AABBCC23", {"Warehouse", "WEP (Open)", "Bridged", "", ""}},
        {"0011AABBCC24", {"Depot", "WEP (Shared)", "Routed", "10.1.1.24", "192.168.10.34"}},
        {"0011AABBCC25", {"Yard", "WPA / WPA2", "Routed", "10.0.0.200", "192.168.10.30"}},
    };
    // One bad row stops the whole batch before anything is sent.
    QVERIFY(write(QStringLiteral("bad.csv"), header + rows + "0011AABBCC26,HomeNet,wpa,site.pass,,,,routed,,192.168.10.256\n"));
    // The bad row is the seventh line of bad.csv (the header, five good rows, then it), and 256 is
    // out of range for an address byte, hence "bad.csv:7: dvr_ip:". Exit 2 with nothing sent.
    const CliResult bad = runVeltra({QStringLiteral("batch"), dir.filePath(QStringLiteral("bad.csv"))}, fastEnv());
    QCOMPARE(bad.exitCode, 2);
    QVERIFY2(bad.err.contains(QStringLiteral("bad.csv:7: dvr_ip:")), qPrintable(bad.err));

    QVERIFY(write(QStringLiteral("plan.csv"), header + rows));
    const QString report = dir.filePath(QStringLiteral("report.csv"));
    QProcess batch;
    batch.setProcessEnvironment(fastEnv());
    QString progress;
    // stderr is collected as it arrives; the QTRY macros below run the event loop while they wait,
    // which is what lets this slot fire.
    connect(&batch, &QProcess::readyReadStandardError, this, [&] { progress += QString::fromUtf8(batch.readAllStandardError()); });
    batch.start(QStringLiteral(VELTRA_CLI), {QStringLiteral("batch"), dir.filePath(QStringLiteral("plan.csv")),
                                             QStringLiteral("--report"), report, QStringLiteral("--timeout"),
                                             QStringLiteral("150")});
    QVERIFY(batch.waitForStarted());
    // The technician plugs the units in one after another.
    SimGuard first{startSim(simArgs({QStringLiteral("0011AABBCC21"), QStringLiteral("0011AABBCC22")}))};
    // The first two units are done once "2/5 done" shows; "waiting for units..." must already have
    // been printed while no simulator was running.
    QTRY_VERIFY_WITH_TIMEOUT(progress.contains(QStringLiteral("2/5 done")), 60000);
    QVERIFY(progress.contains(QStringLiteral("waiting for units...")));
    SimGuard second{startSim(simArgs({QStringLiteral("0011AABBCC23"), QStringLiteral("0011AABBCC24")}))};
    QTRY_VERIFY_WITH_TIMEOUT(progress.contains(QStringLiteral("4/5 done")), 60000);
    // The fifth unit goes silent after its first command, so it ends not-confirmed and the batch
    // exits 3 after the others are done.
    SimGuard dead{startSim(simArgs({QStringLiteral("0011AABBCC25")}, {QStringLiteral("--silent-after"), QStringLiteral("1")}))};
    QVERIFY(batch.waitForFinished(90000));
    QCOMPARE(batch.exitCode(), 3); // one unit never confirmed
    QVERIFY2(progress.contains(QStringLiteral("Summary: 5 unit(s) programmed: 4 confirmed, 1 failed")), qPrintable(progress));

    QFile f(report);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().trimmed().split('\n');
    // A header and one line per planned unit: 1 + 5 = 6.
    QCOMPARE(lines.size(), 6);
    QCOMPARE(lines[0], "time,unit,interface,firmware,ssid,security,mode,wlan_ip,dvr_ip,result,detail,record,link,signal_dbm");
    QHash<QByteArray, QByteArray> results, links;
    for (const QByteArray &line : lines.mid(1)) {
        const QList<QByteArray> cells = reportCells(line);
        QVERIFY2(planned.contains(cells.value(1)), line.constData());
        // Cells 4 to 8 are ssid, security, mode, wlan_ip and dvr_ip, matched against the planned
        // table for the unit named in cell 1.
        QCOMPARE(cells.mid(4, 5), planned.value(cells.value(1)));
        results.insert(cells.value(1), cells.value(9));
        // A line with n commas has n + 1 cells, so splitting from index n - 1 keeps the last two
        // cells, link and signal_dbm, e.g. "authenticated,-61".
        links.insert(cells.value(1), line.split(',').mid(line.count(',') - 1).join(','));
        QVERIFY(!line.contains("correct horse"));
    }
    QCOMPARE(results.value("0011AABBCC21"), QByteArray("confirmed"));
    QCOMPARE(results.value("0011AABBCC22"), QByteArray("confirmed"));
    QCOMPARE(results.value("0011AABBCC23"), QByteArray("confirmed"));
    QCOMPARE(results.value("0011AABBCC24"), QByteArray("confirmed"));
    QCOMPARE(results.value("0011AABBCC25"), QByteArray("not-confirmed"));
    // The link behind the record: only HomeNet is heard, where the pass phrase is right.
    QCOMPARE(links.value("0011AABBCC21"), QByteArray("authenticated,-61"));
    QCOMPARE(links.value("0011AABBCC22"), QByteArray("authenticated,-61"));
    // Warehouse is not among the simulator's networks, so its unit confirms but finds no link and
    // leaves the signal empty; the unit that never confirmed gets no link check, so both cells are
    // empty.
    QCOMPARE(links.value("0011AABBCC23"), QByteArray("not-in-range,"));
    QCOMPARE(links.value("0011AABBCC25"), QByteArray(","));
    // Every run is in the programming record too.
    for (const char *id : {"0011AABBCC21", "0011AABBCC25"})
        QVERIFY(recordText().contains(QLatin1String(id)));
}

// Units plugged in together are programmed in the plan's order, not in the
// order their heartbeats happened to arrive (the simulator beats in the
// order of its ids, here the reverse of the plan's).
void TestCliEndToEnd::waitingUnitsGoInPlanOrder()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile plan(dir.filePath(QStringLiteral("plan.csv")));
    QVERIFY(plan.open(QIODevice::WriteOnly));
    // The plan uses semicolons as separators and takes its pass phrase from SITE_PSK by name.
    plan.write("unit;ssid;passphrase_env\n0011AABBCC41;HomeNet;SITE_PSK\n0011AABBCC42;HomeNet;SITE_PSK\n"
               "0011AABBCC43;HomeNet;SITE_PSK\n");
    plan.close();
    QProcessEnvironment env = fastEnv();
    env.insert(QStringLiteral("SITE_PSK"), QStringLiteral("correct horse"));
    QProcess batch;
    batch.setProcessEnvironment(env);
    QString progress;
    connect(&batch, &QProcess::readyReadStandardError, this, [&] { progress += QString::fromUtf8(batch.readAllStandardError()); });
    batch.start(QStringLiteral(VELTRA_CLI), {QStringLiteral("batch"), plan.fileName(), QStringLiteral("--timeout"),
                                             QStringLiteral("120")});
    QVERIFY(batch.waitForStarted());
    // The simulator starts only after the batch says it is waiting, so all three units appear
    // while the batch is already listening.
    QTRY_VERIFY_WITH_TIMEOUT(progress.contains(QStringLiteral("waiting for units...")), 20000);
    SimGuard units{startSim(simArgs({QStringLiteral("0011AABBCC43"), QStringLiteral("0011AABBCC42"),
                                     QStringLiteral("0011AABBCC41")}))};
    QVERIFY(batch.waitForFinished(110000));
    QVERIFY2(batch.exitCode() == 0, qPrintable(progress));
    QList<QByteArray> order;
    // Without --report the report goes to stdout; mid(1) drops its header, and cell 1 of each line
    // is the unit.
    for (const QByteArray &line : batch.readAllStandardOutput().trimmed().split('\n').mid(1))
        order << reportCells(line).value(1);
    QCOMPARE(order, (QList<QByteArray>{"0011AABBCC41", "0011AABBCC42", "0011AABBCC43"}));
}

// A unit that keeps its old pass phrase: the run's result says so by name,
// and neither pass phrase shows in any form, wherever the run is told.
void TestCliEndToEnd::keptPassPhraseShowsInNoForm()
{
    const QString unit = QStringLiteral("0011AABBCC16");
    // Both networks are in range at -60; the unit starts on OldNet with the kept phrase and
    // ignores SETPSK, so after a run it reports the old phrase and not the new one.
    SimGuard sim{startSim(simArgs({unit}, {QStringLiteral("--networks"),
                                           QStringLiteral("OldNet:-60:") + KeptPhrase + QStringLiteral(",HomeNet:-60:")
                                               + NewPhrase,
                                           QStringLiteral("--programmed-for"), QStringLiteral("OldNet"),
                                           QStringLiteral("--ignore"), QStringLiteral("SETPSK")}))};
    QVERIFY(sim.p);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QProcessEnvironment env = fastEnv();
    env.insert(QStringLiteral("SITE_PSK"), NewPhrase);
    const QStringList program{QStringLiteral("program"), unit, QStringLiteral("--ssid"), QStringLiteral("HomeNet"),
                              QStringLiteral("--passphrase-env"), QStringLiteral("SITE_PSK")};
    // Everything a run writes is collected here, so the leak check at the end covers every output
    // at once.
    QStringList told; // everything the runs wrote, for people and for programs

    const CliResult json = runVeltra(program + QStringList{QStringLiteral("--json")}, env);
    QCOMPARE(json.exitCode, 1);
    QCOMPARE(json.json().value(QStringLiteral("result")).toString(), QStringLiteral("different"));
    QCOMPARE(json.json().value(QStringLiteral("detail")).toString(),
             QStringLiteral("the unit reports other values for: pass phrase"));
    told << json.out << json.err;

    const CliResult plain = runVeltra(program, env);
    QCOMPARE(plain.exitCode, 1);
    QVERIFY2(plain.out.contains(QStringLiteral("different")), qPrintable(plain.out));
    told << plain.out << plain.err;

    QFile plan(dir.filePath(QStringLiteral("plan.csv")));
    QVERIFY(plan.open(QIODevice::WriteOnly));
    // A one-row plan, so the batch makes exactly one run for this unit.
    plan.write("unit,ssid,passphrase_env\n" + unit.toLatin1() + ",HomeNet,SITE_PSK\n");
    plan.close();
    const QString reportPath = dir.filePath(QStringLiteral("report.csv"));
    const CliResult batch = runVeltra({QStringLiteral("batch"), plan.fileName(), QStringLiteral("--report"), reportPath,
                                       QStringLiteral("--timeout"), QStringLiteral("60")},
                                      env);
    QCOMPARE(batch.exitCode, 1);
    QFile report(reportPath);
    QVERIFY(report.open(QIODevice::ReadOnly));
    const QString reportText = QString::fromUtf8(report.readAll());
    QVERIFY2(reportText.contains(QStringLiteral(",different,the unit reports other values for: pass phrase,")),
             qPrintable(reportText));
    told << batch.out << batch.err << reportText;

    const QString record = recordText();
    // This unit id appears in no other test, and three runs were made (JSON, plain and batch), so
    // the record holds exactly three lines naming it.
    QCOMPARE(record.count(QStringLiteral(",%1,").arg(unit)), 3);
    told << record;
    // On failure, prints the forms found and the text they were found in.
    for (const QString &text : told)
        QVERIFY2(secretsIn(text).isEmpty(), qPrintable(secretsIn(text).join(QLatin1Char(' ')) + QLatin1Char('\n') + text));
}

// A unit the plan names that never shows: reported "not-seen", exit code 3,
// and no programming record line, as no run was made.
void TestCliEndToEnd::unitNeverSeenInABatch()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile plan(dir.filePath(QStringLiteral("plan.csv")));
    QVERIFY(plan.open(QIODevice::WriteOnly));
    // No simulator plays 0011AABBCCF7, and with --timeout 1 the batch gives up quickly.
    plan.write("unit,ssid,passphrase_env,mode\n0011AABBCCF7,Nowhere,SITE_PSK,routed\n");
    plan.close();
    QProcessEnvironment env = fastEnv();
    env.insert(QStringLiteral("SITE_PSK"), NewPhrase);
    const CliResult r = runVeltra({QStringLiteral("batch"), plan.fileName(), QStringLiteral("--timeout"), QStringLiteral("1")},
                                  env);
    QCOMPARE(r.exitCode, 3);
    const QStringList lines = r.out.trimmed().split(QLatin1Char('\n')); // the report, on standard output
    QCOMPARE(lines.size(), 2);
    const QList<QByteArray> cells = reportCells(lines[1].toUtf8());
    QCOMPARE(cells.value(1), QByteArray("0011AABBCCF7"));
    // Cells 4 to 10 run from ssid to detail; wlan_ip and dvr_ip are the defaults the batch fills
    // in for a routed row that gives neither.
    QCOMPARE(cells.mid(4, 7), (QList<QByteArray>{"Nowhere", "WPA / WPA2", "Routed", "10.0.0.200", "192.168.10.30",
                                                  "not-seen", "not heard before the time-out"}));
    QVERIFY2(r.err.contains(QStringLiteral("Summary: 0 unit(s) programmed: 0 confirmed, 0 failed; 1 not seen.")),
             qPrintable(r.err));
    // A unit that was never seen has no run, so no record line.
    QVERIFY(!recordText().contains(QStringLiteral("0011AABBCCF7")));
}

// The link to the unit goes down during the run: the run ends as
// "send-failed" with exit code 1, and the record says so.
void TestCliEndToEnd::sendFailsWhenTheLinkGoesDown()
{
    const QString unit = QStringLiteral("0011AABBCC17");
    SimGuard sim{startSim(simArgs({unit}))};
    QVERIFY(sim.p);
    QProcessEnvironment env = fastEnv();
    env.insert(QStringLiteral("SITE_PSK"), NewPhrase);
    QProcess run;
    run.setProcessEnvironment(env);
    QString progress;
    // Set by the stderr slot only when bringing the interface down succeeded; it stays false if
    // "sending 1/" never showed.
    bool pulled = false;
    // The interface on the test's side of the veth pair, the one the CLI sends through.
    const QString link = peer->localInterface();
    connect(&run, &QProcess::readyReadStandardError, this, [&] {
        progress += QString::fromUtf8(run.readAllStandardError());
        // The cable is pulled as the first set-command goes out.
        if (!pulled && progress.contains(QStringLiteral("sending 1/")))
            pulled = PrivateNetwork::run(QStringLiteral("ip link set %1 down").arg(link));
    });
    run.start(QStringLiteral(VELTRA_CLI), {QStringLiteral("program"), unit, QStringLiteral("--ssid"),
                                           QStringLiteral("HomeNet"), QStringLiteral("--passphrase-env"),
                                           QStringLiteral("SITE_PSK"), QStringLiteral("--json")});
    QVERIFY(run.waitForStarted());
    // The link is brought back up before the result is checked, so a failed QVERIFY can't leave
    // the interface down for the tests after this one.
    const bool finished = run.waitForFinished(60000);
    QVERIFY(PrivateNetwork::run(QStringLiteral("ip link set %1 up").arg(link)));
    QVERIFY(PrivateNetwork::waitUntilUp(link));
    QVERIFY(finished);
    QVERIFY2(pulled, qPrintable(progress));
    const QByteArray out = run.readAllStandardOutput();
    QCOMPARE(run.exitCode(), 1);
    const QJsonObject o = QJsonDocument::fromJson(out).object();
    QCOMPARE(o.value(QStringLiteral("result")).toString(), QStringLiteral("send-failed"));
    // The system's words and the interface, as ip or ping would say it.
    QStringList expected;
    // Any of these four errors is accepted, each as the system's message followed by " on " and
    // the interface.
    for (const int err : {ENETDOWN, ENETUNREACH, ENODEV, EADDRNOTAVAIL})
        expected << QStringLiteral("%1 on %2").arg(QString::fromLocal8Bit(std::strerror(err)), link);
    QVERIFY2(expected.contains(o.value(QStringLiteral("detail")).toString()), out.constData());
    // The failed run is still recorded: the unit and "send-failed" both show in the record.
    QVERIFY(recordText().contains(QStringLiteral(",%1,").arg(unit)));
    QVERIFY(recordText().contains(QStringLiteral(",send-failed,")));
}

QTEST_GUILESS_MAIN(TestCliEndToEnd)
#include "tst_cli_e2e.moc"
