/*
 * Wraps the namespace work the tests need around two means: run, which hands a shell command to
 * /bin/sh, and setns on a helper thread for sockets. enter moves the test into a fresh network
 * namespace, and PeerHost then adds a named namespace linked by veth. openUdpSocketIn reaches into
 * any named namespace. Commands are judged by exit code only.
 */
#include "private_network.h"

#include <QProcess>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace PrivateNetwork {

// Checks only for effective uid 0; no capability is checked.
bool available() { return ::geteuid() == 0; }

namespace {
ino_t currentNamespace()
{
    struct stat st {};
    // The inode of the thread's namespace link identifies its network namespace; 0 means it could
    // not be read.
    return ::stat("/proc/thread-self/ns/net", &st) == 0 ? st.st_ino : 0;
}
} // namespace

bool run(const QString &command)
{
    QProcess p;
    p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    return p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QString ip(const QString &args)
{
    QProcess p;
    // Split on spaces, so no argument can contain one.
    p.start(QStringLiteral("ip"), args.split(QLatin1Char(' '), Qt::SkipEmptyParts));
    if (!p.waitForFinished(10000))
        return QStringLiteral("ip did not finish");
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("ip %1: %2").arg(args, QString::fromLocal8Bit(p.readAllStandardError()));
    return {};
}

bool waitUntilUp(const QString &interface, int timeoutMs)
{
    // Counts only the 20 ms sleeps, so the real wait runs longer by the time each ip call takes.
    for (int waited = 0; waited < timeoutMs; waited += 20) {
        QProcess p;
        p.start(QStringLiteral("ip"), {QStringLiteral("-o"), QStringLiteral("link"), QStringLiteral("show"),
                                       QStringLiteral("dev"), interface});
        p.waitForFinished(10000);
        const QByteArray out = p.readAllStandardOutput();
        if (out.contains("LOWER_UP") && out.contains("state UP"))
            return true;
        ::usleep(20000);
    }
    return false;
}

bool enter(bool withDummyInterface, QString *why)
{
    auto fail = [why](const QString &text) {
        if (why)
            *why = text;
        return false;
    };
    if (!available())
        return fail(QStringLiteral("needs root to create a network namespace"));
    const ino_t before = currentNamespace();
    // An unreadable namespace inode of 0 also fails, since nothing could then be compared.
    if (before == 0 || ::unshare(CLONE_NEWNET) != 0 || currentNamespace() == before)
        return fail(QStringLiteral("could not create a network namespace"));
    if (!run(QStringLiteral("ip link set lo up")))
        return fail(QStringLiteral("cannot bring loopback up"));
    if (withDummyInterface
        && !run(QStringLiteral("ip link add vtlan0 type veth peer name vtlan1 && "
                               "ip addr add 169.254.77.1/16 dev vtlan0 && ip link set vtlan1 up && "
                               "ip link set vtlan0 up && ip route add default dev vtlan0")))
        return fail(QStringLiteral("cannot set up the test interface"));
    return true;
}

PeerHost::PeerHost(const QString &tag)
    : m_name(QStringLiteral("vt-%1-%2").arg(tag).arg(::getpid()))
{
    // Names depend only on tag and pid: vt-TAG-PID for the namespace, and vta or vtb plus the
    // pid's last five digits for the links.
    m_local = QStringLiteral("vta%1").arg(::getpid() % 100000);
    const QString &local = m_local;
    const QString peer = QStringLiteral("vtb%1").arg(::getpid() % 100000);
    // The && chain stops at the first failure; route replace takes over a default route that enter
    // may already have put on vtlan0.
    m_ok = run(QStringLiteral("ip netns add %1").arg(m_name))
        && run(QStringLiteral("ip link add %1 type veth peer name %2 netns %3").arg(local, peer, m_name))
        && run(QStringLiteral("ip addr add 169.254.20.1/16 dev %1 && ip link set %1 up").arg(local))
        && run(QStringLiteral("ip route replace default dev %1").arg(local))
        && run(QStringLiteral("ip netns exec %1 sh -c 'ip link set lo up && ip addr add 169.254.20.2/16 dev %2 && "
                              "ip link set %2 up && ip route add default dev %2'").arg(m_name, peer));
}

PeerHost::~PeerHost()
{
    run(QStringLiteral("ip netns del %1").arg(m_name)); // takes the veth pair with it
    // Give the namespace its own default route back, if it had one.
    run(QStringLiteral("ip link show vtlan0 >/dev/null 2>&1 && ip route replace default dev vtlan0"));
}

int PeerHost::openUdpSocket(quint16 port) const
{
    return openUdpSocketIn(m_name, port);
}

int openUdpSocketIn(const QString &namespaceName, quint16 port)
{
    int fd = -1;
    const QByteArray path = QStringLiteral("/run/netns/%1").arg(namespaceName).toLocal8Bit();
    // setns changes only the calling thread's namespace; the socket stays in
    // the named namespace wherever it is used afterwards.
    std::thread([&] {
        // Runs on a fresh thread so the caller's thread never changes namespace. The join below
        // makes fd, captured by reference, final before it is returned.
        const int ns = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (ns < 0 || ::setns(ns, CLONE_NEWNET) != 0) {
            if (ns >= 0)
                ::close(ns);
            return;
        }
        ::close(ns);
        fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_ANY);
        // Binding to every address of the namespace lets broadcasts to port arrive too.
        if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
            ::close(fd);
            fd = -1;
        }
    }).join();
    return fd;
}

} // namespace PrivateNetwork
