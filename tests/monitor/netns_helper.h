#pragma once
// Fresh network namespaces for capture tests: nothing a test sends can leave
// the namespace, which holds only what the test creates in it.
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

namespace netns {

inline ino_t currentNamespace()
{
    struct stat st {};
    return ::stat("/proc/thread-self/ns/net", &st) == 0 ? st.st_ino : 0;
}

// Moves the calling thread, and every thread and process it starts from now
// on, into a new, empty network namespace with loopback up. The previous one
// is released when nothing uses it any more. False (with the reason) when
// that is not possible; the caller must then skip and send nothing.
inline bool enterFresh(QString &why)
{
    if (::geteuid() != 0) {
        why = QStringLiteral("needs root to create network namespaces");
        return false;
    }
    const ino_t before = currentNamespace();
    if (::unshare(CLONE_NEWNET) != 0 || currentNamespace() == before || before == 0) {
        why = QStringLiteral("could not create a network namespace");
        return false;
    }
    QProcess ip;
    ip.start(QStringLiteral("ip"), {QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"), QStringLiteral("up")});
    if (!ip.waitForFinished(10000) || ip.exitCode() != 0) {
        why = QStringLiteral("'ip link set lo up' failed in the new namespace");
        return false;
    }
    return true;
}

// Runs "ip <args>" in the current namespace; the error output on failure.
inline QString ip(const QString &args)
{
    QProcess p;
    p.start(QStringLiteral("ip"), args.split(QLatin1Char(' '), Qt::SkipEmptyParts));
    if (!p.waitForFinished(10000))
        return QStringLiteral("ip did not finish");
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("ip %1: %2").arg(args, QString::fromLocal8Bit(p.readAllStandardError()));
    return {};
}

// Waits until an interface has its carrier and is up: until then the
// kernel drops what is sent through it.
inline bool waitUntilUp(const QString &name, int timeoutMs = 10000)
{
    for (int waited = 0; waited < timeoutMs; waited += 20) {
        QProcess p;
        p.start(QStringLiteral("ip"), {QStringLiteral("-o"), QStringLiteral("link"), QStringLiteral("show"), QStringLiteral("dev"), name});
        p.waitForFinished(10000);
        const QByteArray out = p.readAllStandardOutput();
        if (out.contains("LOWER_UP") && out.contains("state UP"))
            return true;
        ::usleep(20000);
    }
    return false;
}

} // namespace netns

// Sets up one piece of a namespace, failing the test with ip's message.
#define NETNS_IP(args)                                                                                 \
    do {                                                                                               \
        const QString _err = netns::ip(QStringLiteral(args));                                          \
        QVERIFY2(_err.isEmpty(), qPrintable(_err));                                                    \
    } while (0)
