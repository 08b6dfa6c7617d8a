// veltra's usage errors and plan checks: everything here is refused before
// any socket opens, so no namespace is needed.
#include "cli_runner.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// veltra with this text on its standard input (a pipe, not a terminal).
CliResult runWithInput(const QStringList &args, const QByteArray &input)
{
    // Starts veltra directly with a 0.05 time factor, so that its standard input is a pipe this
    // function writes to.
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELTRA_TIME_FACTOR"), QStringLiteral("0.05"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VELTRA_CLI), args);
    CliResult r;
    // If veltra does not start within 10 s, the CliResult comes back as it was constructed.
    if (!p.waitForStarted(10000))
        return r;
    p.write(input);
    // Closing the write channel gives veltra end of file after the input, so reading standard
    // input stops there instead of waiting.
    p.closeWriteChannel();
    if (!p.waitForFinished(60000))
        p.kill();
    // A process killed after 60 s ends with a crash status and is reported with exit code -1.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// veltra on a pseudo-terminal of its own: what the terminal showed (every
// output, as a person would see it), and its exit code. typed goes in once
// the prompt shows.
CliResult runOnTerminal(const QStringList &args, const QByteArray &prompt, const QByteArray &typed)
{
    // forkpty makes a new pseudo-terminal the child's standard input, output and error, so
    // everything it writes, errors included, lands in seen and then r.out.
    CliResult r;
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0)
        return r;
    // The child builds argv from the QByteArrays in owned, taking pointers only once owned is
    // complete; they stay valid until execv replaces the process, and if execv fails, _exit(127)
    // ends the child without running the parent's atexit handlers or destructors.
    if (pid == 0) {
        QList<QByteArray> owned;
        std::vector<char *> argv;
        owned << QByteArray(VELTRA_CLI);
        for (const QString &a : args)
            owned << a.toLocal8Bit();
        for (QByteArray &a : owned)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::setenv("VELTRA_TIME_FACTOR", "0.05", 1);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    QByteArray seen;
    bool typedIn = false;
    // Reads until 60 s pass with no output or read reports the end; typed is written once, the
    // first time prompt is found in all output so far, even when the prompt came in two reads.
    for (;;) {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 60000) <= 0)
            break;
        char buffer[512];
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // EIO: the program is gone
        seen.append(buffer, n);
        if (!typedIn && seen.contains(prompt)) {
            [[maybe_unused]] const auto w = ::write(master, typed.constData(), size_t(typed.size()));
            typedIn = true;
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(master);
    // Only a normal exit counts; a child ended by a signal gives -1, so the Ctrl+C row's 130 means
    // veltra itself exited with 130.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = QString::fromUtf8(seen);
    return r;
}

} // namespace

class TestCliUsage : public QObject {
    Q_OBJECT
private slots:
    void init();
    void helpAndVersion_data();
    void helpAndVersion();
    void badUsage_data();
    void badUsage();
    void planProblems();
    void programRefusesBadEntries_data();
    void programRefusesBadEntries();
    void inputsOfEveryKind_data();
    void inputsOfEveryKind();
    void passPhraseSources_data();
    void passPhraseSources();
    void passPhraseAskedOnATerminal_data();
    void passPhraseAskedOnATerminal();
    void batchCheckSendsNothing();

private:
    QString write(const QString &name, const QByteArray &content);
    // init() replaces it before every test function and every data row, deleting the previous
    // directory, so each row starts with no files and a FIFO path that is not yet taken.
    std::unique_ptr<QTemporaryDir> dir;
};

void TestCliUsage::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
}

// Writes content to name in the current directory and returns the full path, or an empty string if
// the file cannot be opened; the file is closed when f goes out of scope, before veltra reads it.
QString TestCliUsage::write(const QString &name, const QByteArray &content)
{
    QFile f(dir->filePath(name));
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write(content);
    return f.fileName();
}

void TestCliUsage::helpAndVersion_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("expected");
    QTest::newRow("overview") << QStringList{"--help"} << "Commands:";
    QTest::newRow("version") << QStringList{"--version"} << "veltra 1.44";
    QTest::newRow("help") << QStringList{"help"} << "Commands:";
    // Each command's own --help must print a usage line naming it, e.g. "list --help" must contain
    // "Usage: veltra list".
    for (const char *c : {"list", "status", "survey", "version", "info", "program", "batch", "decode", "read", "doctor", "help"})
        QTest::newRow(c) << QStringList{QString::fromLatin1(c), "--help"} << QStringLiteral("Usage: veltra %1").arg(QLatin1String(c));
}

void TestCliUsage::helpAndVersion()
{
    QFETCH(QStringList, args);
    QFETCH(QString, expected);
    const CliResult r = runVeltra(args);
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.out.contains(expected), qPrintable(r.out + r.err));
}

void TestCliUsage::badUsage_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("no command") << QStringList{} << "Usage: veltra";
    QTest::newRow("unknown command") << QStringList{"frobnicate"} << "unknown command 'frobnicate'";
    QTest::newRow("unknown option") << QStringList{"list", "--bogus"} << "bogus";
    QTest::newRow("unit id form") << QStringList{"status", "00:11:AA"} << "is not a unit id";
    QTest::newRow("two units") << QStringList{"status", "0011AABBCCDD", "0011AABBCCEE"} << "exactly one unit id";
    QTest::newRow("no unit") << QStringList{"version"} << "exactly one unit id";
    QTest::newRow("list seconds") << QStringList{"list", "--seconds", "soon"} << "--seconds";
    QTest::newRow("list no such interface") << QStringList{"list", "--interface", "nosuch0"}
                                            << "--interface: this PC has no interface 'nosuch0'";
    QTest::newRow("help for no such command") << QStringList{"help", "frobnicate"} << "unknown command 'frobnicate'";
}

void TestCliUsage::badUsage()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    const CliResult r = runVeltra(args);
    // Every usage error gives exit code 2.
    QCOMPARE(r.exitCode, 2);
    // Messages go to stderr; stdout stays for results.
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QVERIFY2(r.out.isEmpty(), qPrintable(r.out));
}

void TestCliUsage::planProblems()
{
    // A trailing line break is not counted, so "short\n" is 5 characters, the number plan row 3
    // must report.
    const QString good = write(QStringLiteral("good.pass"), "correct horse\n");
    QVERIFY(!good.isEmpty());
    write(QStringLiteral("short.pass"), "short\n");
    // One 10-character hex key then three empty lines, so key 2 is empty; plan row 11 picks key
    // index 2 with 64-hex.
    write(QStringLiteral("keys.txt"), "0123456789\n\n\n\n");
    // Plan rows are counted from the header as 1; every faulty row must be reported in the same
    // run as the plan's path, the row number and a message.
    const QString plan = write(QStringLiteral("plan.csv"),
                               "unit,ssid,security,passphrase_file,mode,wlan_ip,dvr_ip,key_type,key_index,wep_keys_file,roam_level\n"
                               "0011AABBCC01,HomeNet,wpa,good.pass,bridged,,,,,,\n"         // line 2: fine
                               "0011AABBCC02,HomeNet,wpa,short.pass,,,,,,,\n"                // 3: pass phrase too short
                               "0011AABBCC03,,wpa,good.pass,,,,,,,\n"                        // 4: no SSID
                               "0011AABBCC04,HomeNet,wpa,missing.pass,,,,,,,\n"              // 5: file missing
                               "0011AABBCC05,HomeNet,wpa,good.pass,routed,10.0.0.256,,,,,\n" // 6: bad address
                               "0011AABBCC06,HomeNet,wpa2,good.pass,,,,,,,\n"                // 7: unknown security word
                               "0011AABBCC07,HomeNet,wpa,good.pass,fast,,,,,,\n"             // 8: unknown mode
                               "not-a-unit,HomeNet,wpa,good.pass,,,,,,,\n"                   // 9: unit id form
                               "0011AABBCC01,HomeNet,wpa,good.pass,,,,,,,\n"                 // 10: planned twice
                               "0011AABBCC08,Cam,wep-open,,,,,64-hex,2,keys.txt,\n"          // 11: key 2 empty
                               "0011AABBCC09,HomeNet,wpa,good.pass,,,,,,,95\n"               // 12: roam level range
                               "\"0011AABBCC10\",\"Home,Net\",wpa,good.pass,,,,,,,\n"        // 13: quoted comma: fine
                               "0011AABBCC11,HomeNet,wpa,good.pass,,,,,,,,extra\n");         // 14: too many cells
    const CliResult r = runVeltra({QStringLiteral("batch"), plan});
    QCOMPARE(r.exitCode, 2);
    const QStringList expected{
        ":3: passphrase: 5 characters",  ":4: ssid: the network name is empty", ":5: passphrase_file: can't read",
        ":6: wlan_ip: '10.0.0.256'",      ":7: security: 'wpa2' is none of",     ":8: mode: 'fast' is none of",
        ":9: unit: 'not-a-unit' is not a unit id", ":10: unit: 0011AABBCC01 is planned twice",
        ":11: keys: key 2 must hold exactly 10", ":12: roam_level: '95'", ":14: 12 cells",
    };
    // Each expected message is matched with the plan's path in front, e.g. plan + ":3: passphrase:
    // 5 characters".
    for (const QString &e : expected)
        QVERIFY2(r.err.contains(plan + e), qPrintable(QStringLiteral("missing %1 in:\n%2").arg(e, r.err)));
    // Row 2 is fine, and its repeat on row 10 is the one reported; row 13 keeps "Home,Net" as one
    // quoted cell, giving 11 cells like the header, so neither row may appear.
    for (const char *fine : {":2:", ":13:"})
        QVERIFY2(!r.err.contains(plan + QLatin1String(fine)), qPrintable(r.err));
    // Every row is checked before anything goes out, and one summary says nothing was sent.
    QVERIFY(r.err.contains(QStringLiteral("Nothing was sent")));

    // "passphrase" is not a column name; the header is reported as row 1, naming the column.
    const QString unknownColumn = write(QStringLiteral("cols.csv"), "unit,ssid,passphrase\n0011AABBCC01,a,secret12\n");
    const CliResult c = runVeltra({QStringLiteral("batch"), unknownColumn});
    QCOMPARE(c.exitCode, 2);
    QVERIFY2(c.err.contains(unknownColumn + QStringLiteral(":1: passphrase: unknown column")), qPrintable(c.err));
}

void TestCliUsage::programRefusesBadEntries_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("no ssid") << QStringList{"--passphrase-env", "VELTRA_TEST_PASS"} << "ssid: the network name is empty";
    QTest::newRow("long pass") << QStringList{"--ssid", "x", "--passphrase-env", "VELTRA_TEST_LONG"} << "64 characters";
    QTest::newRow("unset env") << QStringList{"--ssid", "x", "--passphrase-env", "VELTRA_NOT_SET"} << "is not set";
    // A leading zero in an address part, as in "010", is refused.
    QTest::newRow("bad address") << QStringList{"--ssid", "x", "--passphrase-env", "VELTRA_TEST_PASS", "--mode",
                                                "routed", "--dvr-gateway", "192.168.010.1"}
                                 << "dvr_gateway: '192.168.010.1'";
    QTest::newRow("line break in ssid") << QStringList{"--ssid", "Home\nNet", "--passphrase-env", "VELTRA_TEST_PASS"}
                                        << "control character";
}

void TestCliUsage::programRefusesBadEntries()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELTRA_TEST_PASS"), QStringLiteral("correct horse"));
    // 64 'p' characters, so the message must name the length 64.
    env.insert(QStringLiteral("VELTRA_TEST_LONG"), QString(64, QLatin1Char('p')));
    // Removed here so the unset-variable row does not depend on the environment the test itself
    // was started with.
    env.remove(QStringLiteral("VELTRA_NOT_SET"));
    // Every row runs program for unit 0011AABBCCDD and must be refused with exit code 2 before
    // anything is sent.
    const CliResult r = runVeltra(QStringList{QStringLiteral("program"), QStringLiteral("0011AABBCCDD")} + args, env);
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QVERIFY(r.err.contains(QStringLiteral("Nothing was sent")));
}

void TestCliUsage::inputsOfEveryKind_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    const QStringList program{"program", "0011AABBCCDD", "--ssid", "HomeNet"};
    // Devices and FIFOs report no useful size: the caps hold all the same,
    // and a FIFO nobody writes to reads as empty rather than waiting.
    QTest::newRow("pass phrase from a device") << program + QStringList{"--passphrase-file", "/dev/zero"}
                                               << "'/dev/zero' is more than 4096 bytes; a secret file holds one secret";
    QTest::newRow("keys from a device")
        << program + QStringList{"--security", "wep-open", "--key-index", "1", "--wep-keys-file", "/dev/zero"}
        << "'/dev/zero' is more than 4096 bytes";
    QTest::newRow("plan from a device") << QStringList{"batch", "/dev/zero"}
                                        << "/dev/zero: more than 1 MiB; a plan is at most 1 MiB";
    // "FIFO" is a placeholder replaced with the real path in inputsOfEveryKind; nothing writes to
    // it, so the pass phrase reads as 0 characters and the plan as empty.
    QTest::newRow("pass phrase from a FIFO") << program + QStringList{"--passphrase-file", "FIFO"}
                                             << "passphrase: 0 characters";
    QTest::newRow("plan from a FIFO") << QStringList{"batch", "FIFO"} << "the plan is empty";
    // Claims a size of 0, holds the program's name and a line break.
    QTest::newRow("pass phrase from /proc") << program + QStringList{"--passphrase-file", "/proc/self/comm"}
                                            << "passphrase: 6 characters";
}

void TestCliUsage::inputsOfEveryKind()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    const QString fifo = dir->filePath(QStringLiteral("fifo"));
    // mkfifo succeeds on every row only because init() gave this row a fresh directory.
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    args.replaceInStrings(QStringLiteral("FIFO"), fifo);
    const CliResult r = runVeltra(args, QProcessEnvironment::systemEnvironment(), 30000);
    QVERIFY2(r.exitCode == 2, qPrintable(QStringLiteral("exit %1: %2").arg(r.exitCode).arg(r.err)));
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QVERIFY(r.err.contains(QStringLiteral("Nothing was sent")));
}

void TestCliUsage::passPhraseSources_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    const QStringList program{"--demo", "program", "02564C000001", "--ssid", "HomeNet", "--json"};
    // "-" as the file name reads the pass phrase from standard input; "veltra-demo" is accepted
    // with --demo.
    QTest::newRow("standard input") << program + QStringList{"--passphrase-file", "-"} << QByteArray("veltra-demo\n")
                                    << 0 << "";
    // Its length in the message shows the phrase came from standard input.
    QTest::newRow("short on standard input") << program + QStringList{"--passphrase-file", "-"}
                                             << QByteArray("short\n") << 2 << "passphrase: 5 characters";
    // HOME is used because it is set; the refusal is about both sources being given.
    QTest::newRow("file and variable") << program + QStringList{"--passphrase-file", "-", "--passphrase-env", "HOME"}
                                       << QByteArray("veltra-demo\n") << 2
                                       << "--passphrase-file and --passphrase-env: a pass phrase file and a pass "
                                          "phrase variable are both given; give one of them";
    // No source is given and standard input is a pipe, not a terminal, so veltra refuses instead
    // of asking.
    QTest::newRow("none, no terminal") << program << QByteArray("veltra-demo\n") << 2
                                       << "no pass phrase given. Give it with --passphrase-file FILE";
}

void TestCliUsage::passPhraseSources()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, input);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    const CliResult r = runWithInput(args, input);
    QVERIFY2(r.exitCode == exitCode, qPrintable(QStringLiteral("exit %1: %2").arg(r.exitCode).arg(r.err)));
    if (exitCode == 0) {
        // A run that goes through must report "confirmed" in its JSON output.
        QCOMPARE(r.json().value(QStringLiteral("result")).toString(), QStringLiteral("confirmed"));
        return;
    }
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    // "0 characters" would mean standard input was never read, while "short" must give 5.
    QVERIFY2(!r.err.contains(QLatin1String("0 characters")), qPrintable(r.err));
    QVERIFY(r.err.contains(QStringLiteral("Nothing was sent")));
}

void TestCliUsage::passPhraseAskedOnATerminal_data()
{
    QTest::addColumn<QByteArray>("typed");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    // Enter on a terminal arrives as "\r".
    QTest::newRow("accepted") << QByteArray("veltra-demo\r") << 0 << "\"result\":\"confirmed\"";
    QTest::newRow("too short") << QByteArray("short\r") << 2 << "passphrase: 5 characters";
    // Ctrl+C at the prompt ends the program, the terminal put right first.
    QTest::newRow("Ctrl+C") << QByteArray("secret-so-far\x03") << 130 << "Pass phrase for HomeNet: ";
}

void TestCliUsage::passPhraseAskedOnATerminal()
{
    QFETCH(QByteArray, typed);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    // The same demo command as in passPhraseSources but with no pass phrase source, so on a
    // terminal veltra asks for it with this prompt.
    const CliResult r = runOnTerminal({"--demo", "program", "02564C000001", "--ssid", "HomeNet", "--json"},
                                      "Pass phrase for HomeNet: ", typed);
    QVERIFY2(r.exitCode == exitCode, qPrintable(QStringLiteral("exit %1: %2").arg(r.exitCode).arg(r.out)));
    QVERIFY2(r.out.contains(message), qPrintable(r.out));
    // The terminal never showed what was typed.
    QVERIFY2(!r.out.contains(QString::fromLatin1(typed.chopped(1))), qPrintable(r.out));
    // "sending" may appear only in the accepted run.
    QVERIFY(!r.out.contains(QLatin1String("sending")) || exitCode == 0);
}

// --check reads the plan, its files and variables and stops: with an hour's
// time-out, a batch that went on to wait for units would not end.
void TestCliUsage::batchCheckSendsNothing()
{
    write(QStringLiteral("site.pass"), "correct horse\n");
    // Cells are separated by ';' here; the '*' row is for any unit not named in the plan.
    const QString plan = write(QStringLiteral("plan.csv"), "unit;ssid;passphrase_file\n"
                                                           "0011AABBCC01;HomeNet;site.pass\n"
                                                           "*;Yard;site.pass\n");
    // With a 3600 timeout the run only ends in time if --check stops after checking.
    const CliResult good = runVeltra({QStringLiteral("batch"), QStringLiteral("--check"), plan, QStringLiteral("--timeout"),
                                      QStringLiteral("3600")},
                                     QProcessEnvironment::systemEnvironment(), 30000);
    QVERIFY2(good.exitCode == 0, qPrintable(good.err));
    QCOMPARE(good.out, QStringLiteral("%1: the plan is fine: 1 unit(s) and a '*' row for any other unit. Nothing was "
                                      "sent.\n")
                           .arg(plan));

    // none.pass was never written, so row 2 is refused.
    const QString bad = write(QStringLiteral("bad.csv"), "unit;ssid;passphrase_file\n0011AABBCC01;HomeNet;none.pass\n");
    const CliResult refused = runVeltra({QStringLiteral("batch"), QStringLiteral("--check"), bad},
                                        QProcessEnvironment::systemEnvironment(), 30000);
    QCOMPARE(refused.exitCode, 2);
    QVERIFY2(refused.err.contains(bad + QStringLiteral(":2: passphrase_file: can't read")), qPrintable(refused.err));

    // The report path lies in a directory that does not exist.
    const CliResult noReport = runVeltra({QStringLiteral("batch"), QStringLiteral("--check"), plan,
                                          QStringLiteral("--report"), dir->filePath(QStringLiteral("no/such/report.csv"))},
                                         QProcessEnvironment::systemEnvironment(), 30000);
    QCOMPARE(noReport.exitCode, 2);
    QVERIFY2(noReport.err.contains(QStringLiteral("can't write the report")), qPrintable(noReport.err));
    // --check must not create the missing directory either.
    QVERIFY(!QFileInfo::exists(dir->filePath(QStringLiteral("no"))));
}

QTEST_GUILESS_MAIN(TestCliUsage)
#include "tst_cli_usage.moc"
