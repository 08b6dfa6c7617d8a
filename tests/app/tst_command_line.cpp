// The window program's command line: what it accepts, and the real program
// answering --help, --version and a bad option with no display at all.
#include "skip_or_fail.h"
#include "startup.h"

#include <QProcess>
#include <QtTest>

// Checks parseProgrammerCommandLine against a table of argument lists, then starts the built
// program with every display variable removed and checks its exit code, standard output and
// standard error.
class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void realProgramWithoutDisplay_data();
    void realProgramWithoutDisplay();
};

void TestCommandLine::parse_data()
{
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<int>("action");
    QTest::addColumn<bool>("demo");
    QTest::addColumn<QString>("error");
    using C = ProgrammerCommandLine;
    // Puts "veltra-programmer" in front as the program name, so the words in each row are the
    // arguments alone; demo defaults to false and an empty error means the line is accepted.
    auto row = [](const char *name, const QStringList &words, int action, bool demo = false, const char *error = "") {
        QTest::newRow(name) << (QStringList{"veltra-programmer"} + words) << action << demo << QString(error);
    };
    row("nothing", {}, C::Run);
    row("demo", {"--demo"}, C::Run, true);
    row("help", {"--help"}, C::ShowHelp);
    row("-h", {"-h"}, C::ShowHelp);
    // Order matters: a bad option met before --help is reported, not the help; in the next row
    // --demo comes before --help, so demo is already true when help is chosen.
    row("a bad option before help is refused", {"--bogus", "--help"}, C::BadUsage, false, "unknown option '--bogus'");
    row("help after demo", {"--demo", "--help"}, C::ShowHelp, true);
    row("version", {"--version"}, C::ShowVersion);
    row("-v", {"-v"}, C::ShowVersion);
    row("Qt options with values", {"-platform", "offscreen", "-style", "fusion", "--qwindowtitle", "T"}, C::Run);
    row("Qt options with =", {"-style=fusion", "-platform=offscreen", "-reverse"}, C::Run);
    row("Qt option then demo", {"-platform", "xcb", "--demo"}, C::Run, true);
    // "-qwindowtitle" takes the following word as its value, so "--demo" is swallowed as the title
    // and demo stays false.
    row("Qt option value looks like ours", {"-qwindowtitle", "--demo"}, C::Run, false);
    row("Qt option lacks its value", {"-style"}, C::BadUsage, false, "option '-style' needs a value");
    row("unknown long", {"--frobnicate"}, C::BadUsage, false, "unknown option '--frobnicate'");
    row("unknown short", {"-x"}, C::BadUsage, false, "unknown option '-x'");
    // "-reverse" is a flag without a value, so the "=value" form is not recognised and counts as
    // unknown.
    row("flag with a value", {"-reverse=1"}, C::BadUsage, false, "unknown option '-reverse=1'");
    row("stray word", {"units.csv"}, C::BadUsage, false,
        "unexpected argument 'units.csv' (the program takes no file or unit names)");
}

void TestCommandLine::parse()
{
    QFETCH(QStringList, words);
    QFETCH(int, action);
    QFETCH(bool, demo);
    QFETCH(QString, error);
    // action is compared as an int because the data column holds an int, not the enum.
    const ProgrammerCommandLine line = parseProgrammerCommandLine(words);
    QCOMPARE(int(line.action), action);
    QCOMPARE(line.demo, demo);
    QCOMPARE(line.error, error);
}

void TestCommandLine::realProgramWithoutDisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    // The expected text is only a prefix: "veltra-programmer 1." accepts any version whose first
    // number is 1, and the check below also demands a final newline.
    QTest::newRow("--help") << QStringList{"--help"} << 0 << "Usage: veltra-programmer [--demo]" << "";
    QTest::newRow("--version") << QStringList{"--version"} << 0 << "veltra-programmer 1." << "";
    QTest::newRow("--version after a Qt option") << QStringList{"-platform", "xcb", "--version"} << 0
                                                 << "veltra-programmer 1." << "";
    // Bad usage ends with exit code 2, nothing on standard output, and standard error starting
    // with the reason followed by a pointer to --help.
    QTest::newRow("unknown option") << QStringList{"--bogus"} << 2 << ""
                                    << "veltra-programmer: unknown option '--bogus'\nTry 'veltra-programmer --help'";
}

void TestCommandLine::realProgramWithoutDisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    // The program is looked up under VELTRA_BUILD_DIR; if no executable is there, the test goes
    // through VELTRA_SKIP_OR_FAIL instead of running it.
    const QString program = qEnvironmentVariable("VELTRA_BUILD_DIR") + QStringLiteral("/app/veltra-programmer");
    if (!QFileInfo(program).isExecutable())
        VELTRA_SKIP_OR_FAIL(QStringLiteral("the program is not built: ") + program);
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // No display of any kind: a window could not open, so none may be tried.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    // Allows 30 seconds; a program that tried to open a window and waited on it would not finish
    // in time and fails here.
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), exitCode);
    const QString stdOut = QString::fromLocal8Bit(process.readAllStandardOutput());
    const QString stdErr = QString::fromLocal8Bit(process.readAllStandardError());
    // An empty expectation means the stream must be empty; otherwise it must start with the
    // expected text and end with a newline.
    QVERIFY2(out.isEmpty() ? stdOut.isEmpty() : stdOut.startsWith(out) && stdOut.endsWith(QLatin1Char('\n')),
             qPrintable(stdOut));
    QVERIFY2(err.isEmpty() ? stdErr.isEmpty() : stdErr.startsWith(err), qPrintable(stdErr));
}

QTEST_MAIN(TestCommandLine)
#include "tst_command_line.moc"
