// veltra's help, manual page and shell completions tell one story: every
// option a command's --help lists is offered by bash, zsh and fish and is
// described in the manual page, and no other. The expected lists come from
// --help (and the shells themselves), not from the tables behind them.
#include "cli_runner.h"
#include "skip_or_fail.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

namespace {

// The command names of the overview.
QStringList overviewCommands()
{
    const CliResult r = runVeltra({QStringLiteral("--help")});
    QStringList names;
    // The overview's command block is the text after the first "Commands:" line, up to the first
    // blank line. Each of its lines is trimmed, and its first word is kept, so a row such as "
    // status   Show a unit" gives "status".
    const QString commands = r.out.section(QStringLiteral("Commands:\n"), 1).section(QStringLiteral("\n\n"), 0, 0);
    for (const QString &line : commands.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        names << line.simplified().section(QLatin1Char(' '), 0, 0);
    return names;
}

// "--seconds", "-h", "--help", ... as the command's --help lists them.
QSet<QString> helpOptions(const QString &command)
{
    const CliResult r = runVeltra({command, QStringLiteral("--help")});
    QSet<QString> names;
    // An option row starts with exactly two spaces and a dash. The lazy capture stops before an
    // optional " <value>" placeholder and the two spaces that come before the description. So "
    // -s, --seconds <n>  Listen" captures "-s, --seconds", and wrapped description lines that
    // don't start "  -" are skipped.
    static const QRegularExpression line(QStringLiteral("^  (-.*?)(?: <[^>]*>)?  "));
    // Pulls each short or long name out of the captured part, so "-h, --help" yields both "-h" and
    // "--help".
    static const QRegularExpression name(QStringLiteral("--?[\\w-]+"));
    // Only the text after "Options:" is scanned. If that heading is missing, the section is empty
    // and the returned set is empty.
    for (const QString &l : r.out.section(QStringLiteral("Options:\n"), 1).split(QLatin1Char('\n'))) {
        const auto m = line.match(l);
        if (!m.hasMatch())
            continue;
        for (auto it = name.globalMatch(m.captured(1)); it.hasNext();)
            names << it.next().captured();
    }
    return names;
}

QString docsFile(const char *name)
{
    // VELTRA_DOCS_DIR is pasted next to "/" as adjacent literals, so it must expand to a string
    // literal at compile time.
    return QStringLiteral(VELTRA_DOCS_DIR "/") + QLatin1String(name);
}

QString readAll(const QString &path)
{
    QFile f(path);
    // A missing or unreadable file gives an empty string rather than an error. The callers' own
    // checks on what they extract then fail.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

struct Shell {
    // Stays -1 when the process fails to start or doesn't finish in time, so callers can't mistake
    // that for any real exit code.
    int exitCode = -1;
    QString out;
    QString err;
};

Shell runShell(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    Shell s;
    // Allows 10 s to start and 60 s to finish. On either timeout the Shell goes back with exitCode
    // -1 and empty output.
    if (!p.waitForStarted(10000) || !p.waitForFinished(60000))
        return s;
    s.exitCode = p.exitCode();
    s.out = QString::fromUtf8(p.readAllStandardOutput());
    s.err = QString::fromUtf8(p.readAllStandardError());
    return s;
}

// What bash offers after "veltra <words> <cur>", through the bash-completion
// framework as an interactive shell calls it.
QStringList bashOffers(const QStringList &words)
{
    // The script sources the framework, then the veltra script given as $1, and shifts it off so
    // "$@" is just the words. It sets COMP_CWORD to the last word and calls _veltra with the
    // current and previous word, as bash does. For example, words {"status", "-"} give
    // COMP_WORDS=(veltra status -), COMP_CWORD=2, cur "-" and prev "status".
    const QString script = QStringLiteral(
        "source /usr/share/bash-completion/bash_completion\n"
        "source \"$1\"; shift\n"
        "COMP_WORDS=(veltra \"$@\"); COMP_CWORD=$#; COMP_LINE=\"veltra $*\"; COMP_POINT=${#COMP_LINE}; COMPREPLY=()\n"
        "_veltra veltra \"${COMP_WORDS[COMP_CWORD]}\" \"${COMP_WORDS[COMP_CWORD - 1]}\"\n"
        "printf '%s\\n' \"${COMPREPLY[@]}\"\n");
    // The "bash" after the script becomes $0, so the completion file lands in $1 and the words
    // follow it.
    const Shell s = runShell(QStringLiteral("bash"), QStringList{QStringLiteral("-c"), script, QStringLiteral("bash"),
                                                                 docsFile("veltra.bash-completion")} + words);
    // One offer per printed line. An empty COMPREPLY gives an empty list.
    return s.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// What fish offers for the command line.
QStringList fishOffers(const QString &line)
{
    // --no-config keeps the user's fish setup out. "complete -C" prints the candidates for the
    // quoted line, so a trailing space asks for the next word.
    const Shell s = runShell(QStringLiteral("fish"),
                             {QStringLiteral("--no-config"), QStringLiteral("-c"),
                              QStringLiteral("source %1; complete -C %2").arg(docsFile("veltra.fish"), QStringLiteral("'%1'").arg(line))});
    QStringList offers;
    for (const QString &l : s.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        offers << l.section(QLatin1Char('\t'), 0, 0);
    return offers;
}

QSet<QString> toSet(const QStringList &list)
{
    return QSet<QString>(list.begin(), list.end());
}

bool haveShell(const char *name)
{
    // "command -v" exits 0 only when the name resolves. A shell run that fails gives -1, which
    // also counts as absent.
    return runShell(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("command -v %1").arg(QLatin1String(name))}).exitCode == 0;
}

} // namespace

class TestCliHelp : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void helpCommandIsTheCommandsHelp_data();
    void helpCommandIsTheCommandsHelp();
    void bashOffersWhatHelpLists_data();
    void bashOffersWhatHelpLists();
    void fishOffersWhatHelpLists_data();
    void fishOffersWhatHelpLists();
    void zshAndManDescribeWhatHelpLists_data();
    void zshAndManDescribeWhatHelpLists();
    void optionsOnceMissing_data();
    void optionsOnceMissing();
    void valuesComplete_data();
    void valuesComplete();

private:
    void commandRows();
    // Filled by initTestCase, which QtTest runs before the per-function _data calls that build
    // rows from it.
    QStringList m_commands;
};

void TestCliHelp::initTestCase()
{
    m_commands = overviewCommands();
    // At least eleven commands must be found. On failure the message shows what was parsed.
    QVERIFY2(m_commands.size() >= 11, qPrintable(m_commands.join(QLatin1Char(' '))));
    // A failure here stops every test function, so rows never run against missing docs files.
    for (const char *f : {"veltra.1", "veltra.bash-completion", "_veltra", "veltra.fish"})
        QVERIFY2(QFile::exists(docsFile(f)), f);
}

void TestCliHelp::commandRows()
{
    // One row per overview command, named after it. Four test functions share this.
    QTest::addColumn<QString>("command");
    for (const QString &c : m_commands)
        QTest::newRow(qPrintable(c)) << c;
}

void TestCliHelp::helpCommandIsTheCommandsHelp_data()
{
    commandRows();
}

void TestCliHelp::helpCommandIsTheCommandsHelp()
{
    QFETCH(QString, command);
    const CliResult viaHelp = runVeltra({QStringLiteral("help"), command});
    const CliResult viaOption = runVeltra({command, QStringLiteral("--help")});
    QCOMPARE(viaHelp.exitCode, 0);
    QCOMPARE(viaOption.exitCode, 0);
    QVERIFY(viaOption.out.startsWith(QStringLiteral("Usage: veltra %1").arg(command)));
    // Both routes must print byte-identical stdout, and the help route must be silent on stderr.
    QCOMPARE(viaHelp.out, viaOption.out);
    QVERIFY(viaHelp.err.isEmpty());
}

void TestCliHelp::bashOffersWhatHelpLists_data()
{
    commandRows();
}

void TestCliHelp::bashOffersWhatHelpLists()
{
    QFETCH(QString, command);
    if (!QFile::exists(QStringLiteral("/usr/share/bash-completion/bash_completion")))
        VELTRA_SKIP_OR_FAIL(QStringLiteral("bash-completion is not installed"));
    // --demo is global, so a lone "-" before any command must already offer it.
    QCOMPARE(toSet(bashOffers({QStringLiteral("-")})).contains(QStringLiteral("--demo")), true);
    // An empty current word must list every overview command.
    QVERIFY(bashOffers({QString()}).contains(command));
    QSet<QString> offered = toSet(bashOffers({command, QStringLiteral("-")}));
    // remove() must succeed, which proves --demo is offered. What is left must then equal --help
    // exactly, so an extra or a missing option both fail.
    QVERIFY(offered.remove(QStringLiteral("--demo"))); // taken anywhere
    QCOMPARE(offered, helpOptions(command));
}

void TestCliHelp::fishOffersWhatHelpLists_data()
{
    commandRows();
}

void TestCliHelp::fishOffersWhatHelpLists()
{
    QFETCH(QString, command);
    if (!haveShell("fish"))
        VELTRA_SKIP_OR_FAIL(QStringLiteral("fish is not installed"));
    QVERIFY(fishOffers(QStringLiteral("veltra ")).contains(command));
    QSet<QString> offered = toSet(fishOffers(QStringLiteral("veltra %1 -").arg(command)));
    // Same rule as for bash: --demo must be offered, then the rest must match --help exactly.
    QVERIFY(offered.remove(QStringLiteral("--demo")));
    QCOMPARE(offered, helpOptions(command));
}

void TestCliHelp::zshAndManDescribeWhatHelpLists_data()
{
    commandRows();
}

void TestCliHelp::zshAndManDescribeWhatHelpLists()
{
    QFETCH(QString, command);
    const QSet<QString> options = helpOptions(command);

    // zsh: the command's branch of the completion function names each
    // option, and the file is valid zsh.
    const QString zsh = readAll(docsFile("_veltra"));
    // The branch is the text after the case label "        status)" up to the first ";;" indented
    // twelve spaces. A command with no such label gives an empty branch.
    const QString branch = zsh.section(QStringLiteral("\n        %1)\n").arg(command), 1).section(QStringLiteral("\n            ;;"), 0, 0);
    QVERIFY2(!branch.isEmpty(), qPrintable(command));
    // Each option description begins its line: '--name...' or '(-h --help)'{-h,--help}...
    static const QRegularExpression zshSpec(QStringLiteral("^\\s*'(?:\\(([^)]*)\\)|(--?[\\w-]+))"));
    QSet<QString> inZsh;
    for (const QString &line : branch.split(QLatin1Char('\n'))) {
        const auto m = zshSpec.match(line);
        if (m.hasMatch())
            for (const QString &n : (m.captured(1) + QLatin1Char(' ') + m.captured(2)).split(QLatin1Char(' '), Qt::SkipEmptyParts))
                inZsh << n;
    }
    // Unlike the shells, --demo is dropped here without needing to be present.
    inZsh.remove(QStringLiteral("--demo"));
    QCOMPARE(inZsh, options);
    // The text comparison above runs without zsh. Skipping here also skips the manual page check
    // below.
    if (!haveShell("zsh"))
        VELTRA_SKIP_OR_FAIL(QStringLiteral("zsh is not installed"));
    {
        // "zsh -n" parses the file without running it.
        const Shell check = runShell(QStringLiteral("zsh"), {QStringLiteral("-n"), docsFile("_veltra")});
        QVERIFY2(check.exitCode == 0, qPrintable(check.err));
    }

    // The manual page, as man shows it: the command's section lists each option.
    const Shell page = runShell(QStringLiteral("sh"), {QStringLiteral("-c"),
                                                       QStringLiteral("groff -man -Tutf8 -P-cbou -ww %1 2>&1").arg(docsFile("veltra.1"))});
    // groff's stderr is merged into out by 2>&1, so the warning check on the next line also sees
    // diagnostics. -P-cbou makes the tty output plain text.
    QCOMPARE(page.exitCode, 0);
    QVERIFY2(!page.out.contains(QStringLiteral("warning")), qPrintable(page.out.left(2000)));
    // The command's part starts at its heading, indented three spaces. It ends at the next
    // three-space lowercase heading or at an all-caps section heading, whichever comes first.
    const QString section = page.out.section(QStringLiteral("\n   %1\n").arg(command), 1).section(QRegularExpression(QStringLiteral("\n   [a-z]+\n|\n[A-Z][A-Z ]+\n")), 0, 0);
    QVERIFY2(!section.isEmpty(), qPrintable(command));
    // The lookbehind keeps hyphens inside words such as "re-read" from counting. The lowercase
    // letter after the dashes rules out bare "--" or "-1".
    static const QRegularExpression manName(QStringLiteral("(?<![\\w-])--?[a-z][\\w-]*"));
    QSet<QString> inMan;
    for (const QString &line : section.split(QLatin1Char('\n')))
        if (line.startsWith(QStringLiteral("       -")))
            for (auto it = manName.globalMatch(line); it.hasNext();)
                inMan << it.next().captured();
    QCOMPARE(inMan, options);
}

void TestCliHelp::optionsOnceMissing_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("option");
    // Whether the command accepts the option. Both bash and --help must agree with it.
    QTest::addColumn<bool>("taken");
    QTest::newRow("status --wait") << "status" << "--wait" << true;
    QTest::newRow("read --show-secrets") << "read" << "--show-secrets" << true;
    QTest::newRow("survey --seconds") << "survey" << "--seconds" << true;
    QTest::newRow("doctor --seconds") << "doctor" << "--seconds" << true;
    QTest::newRow("decode --json") << "decode" << "--json" << false;
    QTest::newRow("batch --json") << "batch" << "--json" << false;
}

void TestCliHelp::optionsOnceMissing()
{
    QFETCH(QString, command);
    QFETCH(QString, option);
    QFETCH(bool, taken);
    QCOMPARE(helpOptions(command).contains(option), taken);
    // The bash check is silently left out, not skipped, when the framework is missing.
    if (QFile::exists(QStringLiteral("/usr/share/bash-completion/bash_completion")))
        QCOMPARE(bashOffers({command, QStringLiteral("--")}).contains(option), taken);
    // Refused as unknown when not taken: what the completion offers works.
    if (!taken) {
        const CliResult r = runVeltra({command, option, QStringLiteral("x")});
        // Exit code 2 with "Unknown option" on stderr is what a refused option must produce.
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains(QStringLiteral("Unknown option")), qPrintable(r.err));
    }
}

void TestCliHelp::valuesComplete_data()
{
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QStringList>("offers");
    // The last word is the one being completed; "" means an empty current word. A prefix such as
    // "6" narrows the key types to the two that start with it.
    QTest::newRow("security") << QStringList{"program", "0011AABBCCDD", "--security", ""}
                              << QStringList{"wpa", "wep-shared", "wep-open"};
    QTest::newRow("mode") << QStringList{"program", "0011AABBCCDD", "--mode", ""}
                          << QStringList{"bridged", "routed", "dhcp"};
    QTest::newRow("key type") << QStringList{"program", "0011AABBCCDD", "--key-type", "6"}
                              << QStringList{"64-hex", "64-ascii"};
    QTest::newRow("help") << QStringList{"help", "su"} << QStringList{"survey"};
}

void TestCliHelp::valuesComplete()
{
    QFETCH(QStringList, words);
    QFETCH(QStringList, offers);
    if (!QFile::exists(QStringLiteral("/usr/share/bash-completion/bash_completion")))
        VELTRA_SKIP_OR_FAIL(QStringLiteral("bash-completion is not installed"));
    // Bash must give the exact values in this order. Fish is compared as a set.
    QCOMPARE(bashOffers(words), offers);
    if (haveShell("fish")) {
        // Joining with spaces turns a trailing "" into a trailing space, so fish also completes a
        // new empty word.
        const QStringList fish = fishOffers(QStringLiteral("veltra ") + words.join(QLatin1Char(' ')));
        QCOMPARE(toSet(fish), toSet(offers));
    }
}

QTEST_GUILESS_MAIN(TestCliHelp)
#include "tst_cli_help.moc"
