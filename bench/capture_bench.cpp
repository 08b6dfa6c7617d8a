// Capture under load: a peer namespace floods UDP datagrams over a veth link
// at a steady rate (100,000 a second for 20 s by default, one in a hundred a
// unit broadcast to 255.255.255.255:50000), while tcpdump writes the same
// link to /dev/null with a ring as large as the monitor's
// (tcpdump -i vbench0 -w /dev/null -B 16384), in the same run. Watching:
//   monitor  the raw-socket monitor alone, as the window runs it (only unit
//            broadcasts reach the log handler);
//   window   the whole window, shown with the engineering view open, its
//            monitor started as at start-up; the broadcasts also reach its
//            unit link and both memos.
// Prints what was sent, what the monitor counted, the kernel's drops and the
// processor time of this process and of tcpdump over the flood.
//   capture_bench [RATE [SECONDS [monitor|window]]]   (root; everything inside namespaces it makes)
#include "process_stats.h"
#include "clickable_label.h"
#include "flood.h"
#include "form1.h"
#include "monitor_socket.h"
#include "packet_text.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTest>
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
    const bool wholeWindow = argc > 3 && QByteArray(argv[3]) == "window";
    QString why;
    if (!Flood::makeLink(&why)) {
        std::fprintf(stderr, "capture_bench: %s\n", qPrintable(why));
        return 1;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QUdpSocket sink; // takes the flood, so that no port-unreachable answers join it
    sink.bind(QHostAddress(QString::fromLatin1(Flood::kLocalAddress)), 9);

    // tcpdump on the same link, output to /dev/null, its report to a file;
    // its ring as large as the monitor's.
    const QByteArray ringKiB = QByteArray::number(qulonglong(TMonitorSocket::RingBytes / 1024));
    char report[] = "/tmp/veltra-capture-bench-XXXXXX";
    const int reportFd = mkstemp(report);
    const pid_t tcpdump = fork();
    if (tcpdump == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(reportFd, STDERR_FILENO);
        execlp("tcpdump", "tcpdump", "-i", Flood::kLocalInterface, "-w", "/dev/null", "-B", ringKiB.constData(),
               static_cast<char *>(nullptr));
        _exit(127);
    }
    usleep(1500000); // tcpdump opens its capture

    std::unique_ptr<TForm1> form;
    std::unique_ptr<TMonitorSocket> own;
    long long lines = 0;
    quint64 dropsReported = 0;
    if (wholeWindow) {
        form = std::make_unique<TForm1>();
        form->show();
        QTest::mouseDClick(form->Image1, Qt::LeftButton, Qt::ControlModifier); // the engineering view
        QElapsedTimer started;
        started.start();
        while (!form->MonitorRunning && started.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
        if (!form->MonitorRunning) {
            std::fprintf(stderr, "capture_bench: the window's monitor did not start\n");
            return 1;
        }
    } else {
        own = std::make_unique<TMonitorSocket>();
        own->setAddr(QString::fromLatin1(Flood::kLocalAddress));
        own->OnPacketEvent = [&](QObject *, const TPacketInfo &p) {
            if (FormatPacketLine(p, false).destination == QLatin1String("255.255.255.255:50000"))
                ++lines;
        };
        own->PacketWanted = [](const TPacketInfo &p) {
            return p.ipDest == TIpAddr{255, 255, 255, 255} && p.portDest == 50000;
        };
        own->startCapture();
    }
    TMonitorSocket &monitor = wholeWindow ? *form->MonitorSocket : *own;
    QObject::connect(&monitor, &TMonitorBase::kernelDropped, [&](quint64 n) { dropsReported += n; });
    const QByteArray loadBefore = loadAverage();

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
    const long long counted = monitor.TotRecvPackets();
    const unsigned long long kernelDrops = monitor.KernelDrops();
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

    std::printf("watching: %s; load average before %s, after %s\n",
                wholeWindow ? "the whole window (engineering view open)" : "the monitor alone",
                loadBefore.constData(), loadAverage().constData());
    std::printf("sent by the peer:           %lld datagrams at %d/s for %.0f s\n", sent, rate, seconds);
    std::printf("monitor counted:            %lld received\n", counted);
    std::printf("monitor kernel drops:       %llu (reported: %llu)\n", kernelDrops, (unsigned long long)dropsReported);
    if (!wholeWindow)
        std::printf("unit broadcast lines:       %lld (expected %lld)\n", lines, sent < 0 ? -1 : (sent + 99) / 100);
    std::printf("%s CPU:     %.2f s = %.2f %% of a core over %.1f s\n", wholeWindow ? "window process" : "monitor       ",
                ours, 100 * ours / elapsed, elapsed);
    std::printf("tcpdump -i %s -w /dev/null -B %s CPU: %.2f s = %.2f %% of a core\n", Flood::kLocalInterface,
                ringKiB.constData(), theirs, 100 * theirs / elapsed);
    std::printf("ratio: %.2f\n", theirs > 0 ? ours / theirs : 0.0);
    std::printf("tcpdump says:\n%s", tcpdumpReport.constData());
    return sent > 0 && counted >= sent ? 0 : 1;
}
