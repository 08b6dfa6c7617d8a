/*
 * Gives the calling process a network namespace of its own, joined by a veth pair to a named peer
 * namespace. Senders and other programs run inside the peer as forked children. makeLink must
 * succeed first: it sets g_peerNamespace, which enterPeer, peerOutput and startInPeer rely on, and
 * it registers the peer's removal at exit. A sender child paces datagrams in one-millisecond
 * batches and reports its count through a pipe, which finishSender reads before reaping the child.
 * processCpuSeconds reads rusage for this process and /proc stat for another.
 */
#include "flood.h"
#include <QProcess>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace Flood {
namespace {
// Empty until makeLink names the peer; the exit handler removes nothing while it is empty.
QByteArray g_peerNamespace;

void removePeerNamespace()
{
    if (!g_peerNamespace.isEmpty())
        std::system(("ip netns del " + g_peerNamespace + " 2>/dev/null").constData());
}

// True only when the shell exits with 0; all output is discarded, and on failure why names the
// command.
bool sh(const QByteArray &command, QString *why)
{
    if (std::system((command + " >/dev/null 2>&1").constData()) == 0)
        return true;
    if (why)
        *why = QStringLiteral("failed: ") + QString::fromLocal8Bit(command);
    return false;
}
} // namespace

bool makeLink(QString *why)
{
    if (geteuid() != 0) {
        *why = QStringLiteral("needs root (network namespaces)");
        return false;
    }
    if (unshare(CLONE_NEWNET) != 0) {
        *why = QStringLiteral("unshare(CLONE_NEWNET): %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    g_peerNamespace = "veltra-bench-speed-" + QByteArray::number(getpid());
    // Registered before any command runs, so a setup that fails halfway still has its peer removed
    // at exit.
    std::atexit(removePeerNamespace);
    const QByteArray peer = g_peerNamespace;
    // The chain stops at the first failing command, leaving its text in why; the link pair is
    // created here and one end moved into the peer.
    return sh("ip link set lo up", why) && sh("ip netns add " + peer, why)
           && sh("ip link add vbench0 type veth peer name vbench1", why)
           && sh("ip link set vbench1 netns " + peer, why)
           && sh("ip addr add 169.254.31.1/16 dev vbench0", why) && sh("ip link set vbench0 up", why)
           && sh("ip route add default dev vbench0", why)
           && sh("ip netns exec " + peer + " ip link set lo up", why)
           && sh("ip netns exec " + peer + " ip addr add 169.254.31.2/16 dev vbench1", why)
           && sh("ip netns exec " + peer + " ip link set vbench1 up", why)
           && sh("ip netns exec " + peer + " ip route add default dev vbench1", why)
           && (usleep(300000), true); // carrier up
}

namespace {
[[noreturn]] void sendInPeer(int resultFd, const char *address, quint16 port, int rate, double seconds,
                             const std::vector<QByteArray> &payloads, int markEvery, const QByteArray &mark);

// A child that cannot join the peer exits with 1, which makes finishSender return -1.
void enterPeer()
{
    const int ns = ::open(("/run/netns/" + g_peerNamespace).constData(), O_RDONLY);
    if (ns < 0 || setns(ns, CLONE_NEWNET) != 0)
        _exit(1);
    ::close(ns);
    g_peerNamespace.clear(); // the parent removes it
}
} // namespace

QByteArray peerOutput(const QByteArray &command)
{
    // Runs the command in the peer through the shell and returns its standard output; returns
    // empty when the pipe cannot be opened.
    FILE *f = popen(("ip netns exec " + g_peerNamespace + " " + command).constData(), "r");
    if (!f)
        return {};
    QByteArray out;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, qsizetype(n));
    pclose(f);
    return out;
}

// The parent gets the child's pid. execv does not search PATH, so args[0] must be a path; a failed
// exec exits with 127.
pid_t startInPeer(const std::vector<QByteArray> &args)
{
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    enterPeer();
    const int null = ::open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    std::vector<char *> argv;
    for (const QByteArray &a : args)
        argv.push_back(const_cast<char *>(a.constData()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
}

// A child that sends as sendInPeer does; the parent keeps the read end of its pipe.
static Sender forkSender(const char *address, quint16 port, int rate, double seconds,
                         const std::vector<QByteArray> &payloads, int markEvery, const QByteArray &mark)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return {};
    const pid_t pid = fork();
    if (pid != 0) {
        ::close(pipeFds[1]);
        return {pid, pipeFds[0]};
    }
    ::close(pipeFds[0]);
    sendInPeer(pipeFds[1], address, port, rate, seconds, payloads, markEvery, mark);
}

Sender startMixSender(const char *address, quint16 port, int rate, double seconds,
                      const std::vector<QByteArray> &payloads)
{
    // markEvery 0 turns marks off, and the payloads are sent in rotation.
    return forkSender(address, port, rate, seconds, payloads, 0, {});
}

Sender startSender(const char *address, quint16 port, int rate, double seconds, const QByteArray &payload,
                   int markEvery, const QByteArray &mark)
{
    // One payload, but every markEvery-th datagram is replaced by mark, sent to the broadcast
    // address on port 50000.
    return forkSender(address, port, rate, seconds, {payload}, markEvery, mark);
}

namespace {
void sendInPeer(int resultFd, const char *address, quint16 port, int rate, double seconds,
                const std::vector<QByteArray> &payloads, int markEvery, const QByteArray &mark)
{
    enterPeer();
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    int buffer = 4 << 20;
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    sockaddr_in to{}, markTo{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    inet_aton(address, &to.sin_addr);
    markTo.sin_family = AF_INET;
    markTo.sin_port = htons(50000);
    markTo.sin_addr.s_addr = INADDR_BROADCAST; // inside the bench's namespaces only
    // Batches every millisecond keep the rate steady without a syscall per sleep.
    const int perTick = std::max(1, rate / 1000);
    const long long total = (long long)(rate * seconds);
    std::vector<mmsghdr> msgs(static_cast<std::size_t>(perTick));
    std::vector<iovec> iovs(static_cast<std::size_t>(perTick));
    long long sent = 0;
    timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    while (sent < total) {
        const int n = int(std::min<long long>(perTick, total - sent));
        for (int i = 0; i < n; ++i) {
            // Counted over all datagrams, so numbers 0, 100, 200 and so on are marks: total/100
            // rounded up.
            const bool isMark = markEvery > 0 && (sent + i) % markEvery == 0;
            const QByteArray &bytes = isMark ? mark : payloads[std::size_t((sent + i) % (long long)payloads.size())];
            iovs[std::size_t(i)] = {const_cast<char *>(bytes.constData()), std::size_t(bytes.size())};
            msghdr &h = msgs[std::size_t(i)].msg_hdr;
            h = {};
            h.msg_name = isMark ? &markTo : &to;
            h.msg_namelen = sizeof to;
            h.msg_iov = &iovs[std::size_t(i)];
            h.msg_iovlen = 1;
        }
        int done = 0;
        while (done < n) {
            // sendmmsg may take only part of the batch, so the loop resumes at the first unsent
            // message. EINTR, ENOBUFS and EAGAIN are retried at once; any other error exits with
            // 2.
            const int r = sendmmsg(fd, msgs.data() + done, unsigned(n - done), 0);
            if (r <= 0) {
                if (errno == EINTR || errno == ENOBUFS || errno == EAGAIN)
                    continue;
                _exit(2);
            }
            done += r;
        }
        sent += n;
        // An absolute deadline one millisecond further on: a late batch sleeps less or not at all,
        // so delays don't add up across the run.
        next.tv_nsec += 1000000;
        if (next.tv_nsec >= 1000000000) {
            next.tv_nsec -= 1000000000;
            ++next.tv_sec;
        }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
    }
    [[maybe_unused]] const ssize_t w = ::write(resultFd, &sent, sizeof sent);
    _exit(0);
}
} // namespace

// Blocks until the child writes its count or closes the pipe. Returns -1 unless a whole count
// arrived and the child exited with status 0.
long long finishSender(const Sender &s)
{
    long long sent = -1;
    if (s.resultFd >= 0 && ::read(s.resultFd, &sent, sizeof sent) != sizeof sent)
        sent = -1;
    int status = 0;
    waitpid(s.pid, &status, 0);
    ::close(s.resultFd);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? sent : -1;
}

double processCpuSeconds(pid_t pid)
{
    // pid 0 means this process: user plus system time from getrusage.
    if (pid == 0) {
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    }
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    FILE *f = std::fopen(path, "r");
    if (!f)
        return -1;
    char buf[1024];
    const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = 0;
    // The last ')' ends the command name, which may itself contain spaces or parentheses. p+2
    // skips the parenthesis and the space after it. The result is clock ticks divided by ticks per
    // second, or -1 when the file can't be read or parsed.
    const char *p = std::strrchr(buf, ')');
    unsigned long utime = 0, stime = 0;
    // Fields after the name: state is field 3; utime and stime are 14 and 15.
    if (!p || std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) != 2)
        return -1;
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

} // namespace Flood
