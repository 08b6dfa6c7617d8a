// Capture under load: a peer namespace floods UDP datagrams over a veth link
// at a steady rate (100,000 a second for 20 s by default, one in a hundred a
// unit broadcast); the raw-socket monitor watches the link, as the window
// runs it (only unit broadcasts reach the log handler), while tcpdump
// watches the same link in the same run. Prints what was sent, what each
// counted, the kernel's drops and the processor time of each.
//   capture_bench [RATE [SECONDS]]      (root; everything inside namespaces it makes)
#include "flood.h"
#include "monitor_socket.h"
#include "packet_text.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QUdpSocket>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    const int rate = argc > 1 ? std::atoi(argv[1]) : 100000;
    const double seconds = argc > 2 ? std::atof(argv[2]) : 20.0;
    QString why;
    if (!Flood::makeLink(&why)) {
        std::fprintf(stderr, "capture_bench: %s\n", qPrintable(why));
        return 1;
    }
    QCoreApplication app(argc, argv);
    QUdpSocket sink; // takes the flood, so that no port-unreachable answers join it
    sink.bind(QHostAddress(QString::fromLatin1(Flood::kLocalAddress)), 9);

    // tcpdump on the same link, output to /dev/null, its report to a file.
    char report[] = "/tmp/veltra-capture-bench-XXXXXX";
    const int reportFd = mkstemp(report);
    const pid_t tcpdump = fork();
    if (tcpdump == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(reportFd, STDERR_FILENO);
        execlp("tcpdump", "tcpdump", "-i", Flood::kLocalInterface, "-nn", static_cast<char *>(nullptr));
        _exit(127);
    }
    usleep(1500000); // tcpdump opens its capture

    TMonitorSocket monitor;
    monitor.setAddr(QString::fromLatin1(Flood::kLocalAddress));
    long long lines = 0;
    monitor.OnPacketEvent = [&](QObject *, const TPacketInfo &p) {
        if (FormatPacketLine(p, false).destination == QLatin1String("255.255.255.255:50000"))
            ++lines;
    };
    monitor.PacketWanted = [](const TPacketInfo &p) {
        return p.ipDest == TIpAddr{255, 255, 255, 255} && p.portDest == 50000;
    };
    quint64 dropsReported = 0;
    QObject::connect(&monitor, &TMonitorBase::kernelDropped, [&](quint64 n) { dropsReported += n; });
    monitor.startCapture();

    const double ourStart = Flood::processCpuSeconds();
    const double theirStart = Flood::processCpuSeconds(tcpdump);
    QElapsedTimer wall;
    wall.start();
    const Flood::Sender sender = Flood::startSender(Flood::kLocalAddress, 9, rate, seconds, QByteArray(18, 'f'), 100,
                                                    "001EC0440001,*HEARTBEAT\r\n");
    QEventLoop loop;
    QTimer poll;
    // A finished child stays a zombie until reaped, so ask for its exit without reaping.
    poll.callOnTimeout([&] {
        siginfo_t info{};
        if (waitid(P_PID, id_t(sender.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == sender.pid)
            loop.quit();
    });
    poll.start(100);
    loop.exec();
    const long long sent = Flood::finishSender(sender);
    // The ring hands over its last block within 50 ms; the window's queue follows.
    QTimer::singleShot(500, &loop, &QEventLoop::quit);
    loop.exec();
    const double elapsed = double(wall.nsecsElapsed()) / 1e9;
    const double ours = Flood::processCpuSeconds() - ourStart;
    const double theirs = Flood::processCpuSeconds(tcpdump) - theirStart;
    monitor.stopCapture();
    kill(tcpdump, SIGINT);
    waitpid(tcpdump, nullptr, 0);
    QByteArray tcpdumpReport;
    lseek(reportFd, 0, SEEK_SET);
    char buf[4096];
    ssize_t n;
    while ((n = ::read(reportFd, buf, sizeof buf)) > 0)
        tcpdumpReport.append(buf, n);
    ::close(reportFd);
    unlink(report);

    std::printf("sent by the peer:           %lld datagrams at %d/s for %.0f s\n", sent, rate, seconds);
    std::printf("monitor counted:            %d received, %d sent\n", monitor.TotRecvPackets(), monitor.TotSendPackets());
    std::printf("monitor kernel drops:       %llu (reported to the log: %llu)\n",
                (unsigned long long)monitor.KernelDrops(), (unsigned long long)dropsReported);
    std::printf("unit broadcast lines:       %lld (expected %lld)\n", lines, sent < 0 ? -1 : (sent + 99) / 100);
    std::printf("monitor CPU:                %.2f s = %.1f %% of a core over %.1f s\n", ours, 100 * ours / elapsed, elapsed);
    std::printf("tcpdump -i %s CPU:     %.2f s = %.1f %% of a core\n", Flood::kLocalInterface, theirs, 100 * theirs / elapsed);
    std::printf("tcpdump says:\n%s", tcpdumpReport.constData());
    return sent > 0 && monitor.TotRecvPackets() >= sent ? 0 : 1;
}
