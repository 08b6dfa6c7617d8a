// Decoding and formatting speed of the traffic monitor against tcpdump at its
// best: both read the same realistic capture file (see realistic_capture.h)
// as whole processes writing to /dev/null, with TZ=:/etc/localtime set for
// both (without it glibc makes tcpdump look at /etc/localtime for every
// packet), in alternating pairs so that other load on the machine falls on
// both. Printed: the medians of processor time (user + system), wall time and
// peak memory of each, the medians of the per-pair ratios, and the load
// average before and after.
//   monitor_bench [FRAMES [RUNS [FILE]]]   defaults: 1000000 frames, 7 runs each,
//                                           a temporary file (kept when FILE is given)
#include "process_stats.h"
#include "realistic_capture.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Run {
    double seconds = 0;
    double cpuSeconds = 0;
    long peakKiB = 0;
    int status = -1;
};

// Runs argv to completion with its output to /dev/null.
Run runProcess(const std::vector<QByteArray> &args)
{
    std::vector<char *> argv;
    for (const QByteArray &a : args)
        argv.push_back(const_cast<char *>(a.constData()));
    argv.push_back(nullptr);
    QElapsedTimer t;
    t.start();
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    Run r;
    rusage usage{};
    int status = 0;
    wait4(pid, &status, 0, &usage);
    r.seconds = double(t.nsecsElapsed()) / 1e9;
    r.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
                   + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    r.peakKiB = usage.ru_maxrss;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

template <typename T>
T median(std::vector<T> v)
{
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const std::uint64_t frames = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000u;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    const QString path = argc > 3 ? QString::fromLocal8Bit(argv[3])
                                   : QDir::temp().filePath(QStringLiteral("veltra-monitor-bench.pcap"));
    const QByteArray veltra = QFile::encodeName(QCoreApplication::applicationDirPath() + QStringLiteral("/../cli/veltra"));
    if (frames == 0 || !QFile::exists(QString::fromLocal8Bit(veltra))) {
        std::fprintf(stderr, "usage: monitor_bench [FRAMES [RUNS [FILE]]] (needs %s built)\n", veltra.constData());
        return 2;
    }
    if (argc <= 3 || !QFile::exists(path)) {
        std::printf("writing %llu frames to %s\n", (unsigned long long)frames, qPrintable(path));
        QString why;
        if (!writeRealisticCapture(path, frames, &why)) {
            std::fprintf(stderr, "%s\n", qPrintable(why));
            return 1;
        }
    }
    const QByteArray file = QFile::encodeName(path);
    setenv("TZ", ":/etc/localtime", 1);
    const QByteArray loadBefore = loadAverage();
    const std::vector<QByteArray> ours{veltra, "decode", file};
    const std::vector<QByteArray> theirs{"tcpdump", "-nn", "-r", file}; // TZ set above for both

    std::vector<double> ourTimes, theirTimes, ratios, cpuRatios, ourCpu, theirCpu;
    std::vector<long> ourPeak, theirPeak;
    for (int i = 0; i < runs; ++i) {
        const Run a = runProcess(ours);
        const Run b = runProcess(theirs);
        if (a.status != 0 || b.status != 0) {
            std::fprintf(stderr, "a run failed (veltra decode: %d, tcpdump: %d)\n", a.status, b.status);
            return 1;
        }
        ourTimes.push_back(a.seconds);
        theirTimes.push_back(b.seconds);
        ourCpu.push_back(a.cpuSeconds);
        theirCpu.push_back(b.cpuSeconds);
        ourPeak.push_back(a.peakKiB);
        theirPeak.push_back(b.peakKiB);
        ratios.push_back(a.seconds / b.seconds);
        cpuRatios.push_back(a.cpuSeconds / b.cpuSeconds);
        std::printf("pair %d: veltra decode %.3f s CPU (%.3f s wall), tcpdump -nn -r %.3f s CPU (%.3f s wall): "
                    "CPU ratio %.3f\n",
                    i + 1, a.cpuSeconds, a.seconds, b.cpuSeconds, b.seconds, a.cpuSeconds / b.cpuSeconds);
    }
    std::printf("veltra decode:  median %.3f s wall, %.3f s CPU, peak %ld KiB\n", median(ourTimes), median(ourCpu),
                median(ourPeak));
    std::printf("tcpdump -nn -r: median %.3f s wall, %.3f s CPU, peak %ld KiB\n", median(theirTimes),
                median(theirCpu), median(theirPeak));
    std::printf("median CPU ratio (veltra decode / tcpdump): %.3f over %d alternating pairs\n", median(cpuRatios),
                runs);
    std::printf("median wall ratio: %.3f; peak memory ratio: %.2f\n", median(ratios),
                double(median(ourPeak)) / double(median(theirPeak)));
    std::printf("load average before: %s; after: %s\n", loadBefore.constData(), loadAverage().constData());
    if (argc <= 3)
        QFile::remove(path);
    return 0;
}
