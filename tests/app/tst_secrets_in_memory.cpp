// The window and veltra hold pass phrases and keys in memory: run as a
// normal user, neither may leave a core dump nor let another process of
// that user attach to it (a process that isn't dumpable has its /proc entry
// owned by root). Both programs run for real, in demo mode.
#include "skip_or_fail.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// "soft hard" of the process's core file size limit.
QByteArray coreFileLimits(const QString &proc)
{
    QFile limits(proc + QStringLiteral("/limits"));
    if (!limits.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray &line : limits.readAll().split('\n'))
        if (line.startsWith("Max core file size")) {
            const QList<QByteArray> fields = line.mid(18).simplified().split(' ');
            return fields.value(0) + ' ' + fields.value(1);
        }
    return {};
}

uid_t ownerOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_uid : uid_t(-1);
}

} // namespace

class TestSecretsInMemory : public QObject {
    Q_OBJECT
private slots:
    void noCoreDumpNoAttach_data();
    void noCoreDumpNoAttach();
};

void TestSecretsInMemory::noCoreDumpNoAttach_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    const QString build = qEnvironmentVariable("VELTRA_BUILD_DIR");
    QTest::newRow("window") << build + QStringLiteral("/app/veltra-programmer") << QStringList{"--demo"};
    QTest::newRow("veltra") << build + QStringLiteral("/cli/veltra")
                            << QStringList{"--demo", "list", "--seconds", "20"};
}

void TestSecretsInMemory::noCoreDumpNoAttach()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    if (::geteuid() != 0)
        VELTRA_SKIP_OR_FAIL("needs root, to run the program as another user");
    const passwd *nobody = ::getpwnam("nobody");
    if (!nobody)
        VELTRA_SKIP_OR_FAIL("no user 'nobody'");
    QVERIFY2(QFileInfo(program).isExecutable(), qPrintable(program));

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), QDir::tempPath());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir::tempPath() + QStringLiteral("/veltra-nobody-config"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QDir::tempPath());
    env.remove(QStringLiteral("USERPROFILE"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(QStringLiteral("setpriv"), QStringList{"--reuid=" + QString::number(nobody->pw_uid),
                                                   "--regid=" + QString::number(nobody->pw_gid), "--clear-groups",
                                                   program} + arguments);
    QVERIFY(p.waitForStarted());
    const QString proc = QStringLiteral("/proc/%1").arg(p.processId());
    // setpriv becomes the program in the same process.
    QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(proc + QStringLiteral("/exe")).symLinkTarget(),
                              QFileInfo(program).canonicalFilePath(), 10000);
    // The program sets both as its first step, a moment after the exec.
    QTRY_COMPARE_WITH_TIMEOUT(coreFileLimits(proc), QByteArray("0 0"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(ownerOf(proc + QStringLiteral("/status")), uid_t(0), 10000); // not dumpable
    p.kill();
    p.waitForFinished();
}

QTEST_MAIN(TestSecretsInMemory)
#include "tst_secrets_in_memory.moc"
