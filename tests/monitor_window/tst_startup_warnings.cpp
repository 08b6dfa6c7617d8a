// The two start-up warnings, each through a whole start of the program:
// no network address (loopback only) and a refused raw socket (no
// CAP_NET_RAW, in a child process).
#include "form1.h"
#include "form_warnings.h"
#include "modal_box_catcher.h"
#include "private_network.h"
#include "skip_or_fail.h"
#include "startup.h"
#include "time_base.h"

#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QtTest>
#include <cstdio>

// Each test starts the whole program once and checks the warning boxes it raises through a
// ModalBoxCatcher. permissionRefused and permissionChild work as a pair: the first starts this
// same test executable again, without the raw-socket capability, running only the second. The
// second prints what it saw to standard output, and the first searches that output.
class TestStartupWarnings : public QObject {
    Q_OBJECT
private slots:
    void networkNotReady_data();
    void networkNotReady();
    void permissionRemedyNamesTheExecutable_data();
    void permissionRemedyNamesTheExecutable();
    void permissionRefused();
    void permissionChild();
};

// Two rows: the warning answered with OK must start the restart program, and answered with Cancel
// must not.
void TestStartupWarnings::networkNotReady_data()
{
    QTest::addColumn<bool>("ok");
    QTest::newRow("OK restarts") << true;
    QTest::newRow("Cancel ends") << false;
}

void TestStartupWarnings::networkNotReady()
{
    QFETCH(bool, ok);
    // The flag is static, so only the first data row enters the loopback-only namespace; later
    // rows in this process reuse it.
    static bool entered = false;
    if (!entered) {
        QString why;
        if (!PrivateNetwork::enter(false, &why)) // loopback only: the address list is "127.0.0.1"
            VELTRA_SKIP_OR_FAIL(why);
        entered = true;
    }
    TimeBase::setFactor(0.1);
    // The restart target is a shell script that only touches a marker file in a temporary
    // directory. The test can then see whether a restart happened without a second copy of the
    // program starting.
    QTemporaryDir dir;
    const QString marker = dir.filePath(QStringLiteral("restarted"));
    const QString program = dir.filePath(QStringLiteral("new-copy.sh"));
    QFile script(program);
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write(QStringLiteral("#!/bin/sh\ntouch '%1'\n").arg(marker).toUtf8());
    script.close();
    // The owner-execute bit lets the script be run as a program; without it the OK row's marker
    // would never appear.
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // The catcher answers the single expected box with the row's button.
    ModalBoxCatcher catcher(ok ? QMessageBox::Ok : QMessageBox::Cancel);
    // The hook points the form's RestartProgram at the script before the program runs. The start
    // must end with exit code 0 whichever button was chosen.
    const int code = runVeltraProgrammer(nullptr, {}, [&](TForm1 &form) { form.RestartProgram = program; });
    QCOMPARE(code, 0);
    QCOMPARE(catcher.boxes.size(), 1);
    QCOMPARE(catcher.boxes[0].title, QStringLiteral("Warning"));
    QCOMPARE(catcher.boxes[0].icon, QMessageBox::Warning);
    QCOMPARE(catcher.boxes[0].buttons.size(), 2);
    // The whole text is compared, its embedded \r\n line break included.
    QCOMPARE(catcher.boxes[0].text,
             QStringLiteral("The Veltra device is booting up or Windows is enumerating your network devices, if you "
                            "have just\r\nconnected or powered up the Veltra device, please allow 30 seconds before "
                            "configuring."));
    // With OK, the marker must appear within QTRY's polling time. With Cancel, the test waits 300
    // ms and then requires the marker to be absent, which only shows that no restart came in that
    // time.
    if (ok)
        QTRY_VERIFY(QFile::exists(marker));
    else {
        QTest::qWait(300);
        QVERIFY(!QFile::exists(marker));
    }
}

// Each row pairs an executable path with the setcap command the warning must print for it. A plain
// path stays bare, and a path with a space is single-quoted. A single quote inside is written as
// '\'' (close the quote, an escaped quote, reopen), so the line can be pasted into a shell as it
// stands.
void TestStartupWarnings::permissionRemedyNamesTheExecutable_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("command"); // as it must be pasted into a shell
    QTest::newRow("plain") << "/usr/bin/veltra-programmer" << "setcap cap_net_raw+ep /usr/bin/veltra-programmer ";
    QTest::newRow("space") << "/home/tech/my tools/veltra-programmer"
                           << "setcap cap_net_raw+ep '/home/tech/my tools/veltra-programmer' ";
    QTest::newRow("quote") << "/opt/it's/veltra-programmer" << "setcap cap_net_raw+ep '/opt/it'\\''s/veltra-programmer' ";
}

void TestStartupWarnings::permissionRemedyNamesTheExecutable()
{
    QFETCH(QString, path);
    QFETCH(QString, command);
    // The warning is three lines joined by \r\n; the third holds the remedy, with sudo in it.
    const QStringList lines = PermissionWarningText(path).split(QStringLiteral("\r\n"));
    QCOMPARE(lines.size(), 3);
    QVERIFY2(lines[2].contains(command), qPrintable(lines[2]));
    QVERIFY(lines[2].contains(QStringLiteral("sudo")));
}

void TestStartupWarnings::permissionRefused()
{
    // The child enters a network namespace of its own in permissionChild, so the pair can't run
    // where none can be created.
    if (!PrivateNetwork::available())
        VELTRA_SKIP_OR_FAIL(QStringLiteral("needs root to create a network namespace"));
    if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        VELTRA_SKIP_OR_FAIL(QStringLiteral("setpriv (util-linux) is missing"));
    // The child starts the program without the right to open raw sockets.
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELTRA_PERMISSION_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    // setpriv removes net_raw from both the bounding set and the inheritable capabilities, so the
    // child can't open a raw socket even as root. It runs this test binary with only
    // permissionChild selected. The environment variable is what lets that function run rather
    // than skip.
    child.start(QStringLiteral("setpriv"), {QStringLiteral("--bounding-set=-net_raw"), QStringLiteral("--inh-caps=-net_raw"),
                                            QCoreApplication::applicationFilePath(), QStringLiteral("permissionChild")});
    // Allows 60 seconds for the child's whole program start and end.
    QVERIFY(child.waitForFinished(60000));
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    // The child reports through printed "name: value" lines, so each finding is searched for in
    // its captured standard output.
    QVERIFY2(out.contains(QStringLiteral("exit code: 0")), qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("last log line: Failed to Start Monitor - Permission denied (#10013 in socket)")),
             qPrintable(out));
    // The classic advice, then the Linux remedy naming this very executable.
    QVERIFY2(out.contains(QStringLiteral("box: Warning|Please run this application as an Administrator (right click, "
                                         "run-as Administrator)\r\nor disable any firewalls/security software that may "
                                         "block its operation.\r\nOn Linux: sudo setcap cap_net_raw+ep %1 (or start "
                                         "it with sudo).|1")
                              .arg(QCoreApplication::applicationFilePath())),
             qPrintable(out));
    // Exactly one box was shown in the child.
    QVERIFY2(out.contains(QStringLiteral("boxes: 1")), qPrintable(out));
}

void TestStartupWarnings::permissionChild()
{
    // Run directly as part of the normal test run, this function skips; only the process started
    // by permissionRefused has the variable set to 1.
    if (qEnvironmentVariable("VELTRA_PERMISSION_CHILD") != QLatin1String("1"))
        QSKIP("runs only as the child of permissionRefused");
    QString why;
    if (!PrivateNetwork::enter(true, &why))
        VELTRA_SKIP_OR_FAIL(why);
    ModalBoxCatcher catcher;
    // The monitor starts once the window is painted: its log's last line as
    // the program ends.
    QString lastLogLine;
    // The hook follows the log document's changes and keeps its last line in lastLogLine. After
    // the program has ended, the line written when the monitor failed to start is still at hand.
    const int code = runVeltraProgrammer(nullptr, {}, [&lastLogLine](TForm1 &form) {
        QPlainTextEdit *log = form.LogWin;
        QObject::connect(log->document(), &QTextDocument::contentsChanged, log,
                         [log, &lastLogLine] { lastLogLine = log->toPlainText().split('\n').last(); });
    });
    // Writes in the exact forms permissionRefused searches for. Each box is printed as
    // title|text|button count. The flush makes sure the text reaches the parent's pipe before the
    // process ends.
    std::printf("last log line: %s\n", qPrintable(lastLogLine));
    std::printf("exit code: %d\nboxes: %d\n", code, int(catcher.boxes.size()));
    for (const auto &box : catcher.boxes)
        std::printf("box: %s|%s|%d\n", qPrintable(box.title), qPrintable(box.text), int(box.buttons.size()));
    std::fflush(stdout);
}

QTEST_MAIN(TestStartupWarnings)
#include "tst_startup_warnings.moc"
