// Start-up of the main window against a bare Qt Widgets window of the same
// size (bare_window), as whole processes in alternating pairs: the time from
// exec to the first paint, resident memory and processor time at the first
// paint, and resident memory a second later (what starts after the paint
// has started by then). Both run on the platform QT_QPA_PLATFORM names
// (offscreen when unset). Run it inside a network namespace, as the window
// opens the unit link:
//   tools/in-test-namespace.sh . build/bench/startup_bench [PAIRS]   (7 by default)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Start {
    double paintMs = 0;    // exec to first paint
    long paintKiB = 0;     // resident at first paint
    double paintCpu = 0;   // processor seconds to first paint
    long laterKiB = 0;     // resident a second later
    bool ok = false;
};

long long monotonicNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

Start run(const std::string &program)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const long long started = monotonicNs();
    const pid_t pid = fork();
    if (pid == 0) {
        ::close(fds[0]);
        setenv("VELTRA_BENCH_REPORT_FD", std::to_string(fds[1]).c_str(), 1);
        execl(program.c_str(), program.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    ::close(fds[1]);
    std::string text;
    char buf[512];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
        text.append(buf, std::size_t(n));
    ::close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    Start s;
    long long paintNs = 0, laterNs = 0;
    double laterCpu = 0;
    if (std::sscanf(text.c_str(), "paint %lld %ld %lf\nlater %lld %ld %lf", &paintNs, &s.paintKiB, &s.paintCpu,
                    &laterNs, &s.laterKiB, &laterCpu) == 6) {
        s.paintMs = double(paintNs - started) / 1e6;
        s.ok = true;
    }
    return s;
}

template <typename T>
T median(std::vector<T> v)
{
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

std::string loadAverage()
{
    FILE *f = std::fopen("/proc/loadavg", "r");
    char a[32] = "?", b[32] = "?", c[32] = "?";
    if (f) {
        if (std::fscanf(f, "%31s %31s %31s", a, b, c) != 3)
            std::snprintf(a, sizeof a, "?");
        std::fclose(f);
    }
    return std::string(a) + " " + b + " " + c;
}

} // namespace

int main(int argc, char **argv)
{
    const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    std::string dir = argv[0];
    dir = dir.substr(0, dir.find_last_of('/') + 1);
    const std::string ours = dir + "window_first_paint", bare = dir + "bare_window";
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::printf("platform %s; load average before: %s\n", std::getenv("QT_QPA_PLATFORM"), loadAverage().c_str());
    std::vector<double> paintRatio, memoryRatio, laterRatio, ourMs, bareMs, ourCpu, bareCpu;
    std::vector<long> ourKiB, bareKiB, ourLater, bareLater;
    for (int i = 0; i < pairs; ++i) {
        const Start a = run(ours);
        const Start b = run(bare);
        if (!a.ok || !b.ok) {
            std::fprintf(stderr, "a start did not report its first paint (window: %d, bare: %d)\n", a.ok, b.ok);
            return 1;
        }
        ourMs.push_back(a.paintMs);
        bareMs.push_back(b.paintMs);
        ourCpu.push_back(a.paintCpu);
        bareCpu.push_back(b.paintCpu);
        ourKiB.push_back(a.paintKiB);
        bareKiB.push_back(b.paintKiB);
        ourLater.push_back(a.laterKiB);
        bareLater.push_back(b.laterKiB);
        paintRatio.push_back(a.paintMs / b.paintMs);
        memoryRatio.push_back(double(a.paintKiB) / double(b.paintKiB));
        laterRatio.push_back(double(a.laterKiB) / double(b.laterKiB));
        std::printf("pair %d: window %.1f ms to first paint (%.3f s CPU, %ld KiB, %ld KiB 1 s later); "
                    "bare %.1f ms (%.3f s CPU, %ld KiB, %ld KiB)\n",
                    i + 1, a.paintMs, a.paintCpu, a.paintKiB, a.laterKiB, b.paintMs, b.paintCpu, b.paintKiB,
                    b.laterKiB);
    }
    std::printf("window: median %.1f ms exec to first paint, %.3f s CPU, %ld KiB at paint, %ld KiB 1 s later\n",
                median(ourMs), median(ourCpu), median(ourKiB), median(ourLater));
    std::printf("bare:   median %.1f ms exec to first paint, %.3f s CPU, %ld KiB at paint, %ld KiB 1 s later\n",
                median(bareMs), median(bareCpu), median(bareKiB), median(bareLater));
    std::printf("median ratios over %d alternating pairs: first paint %.2f, memory at paint %.2f, "
                "memory 1 s later %.2f\n",
                pairs, median(paintRatio), median(memoryRatio), median(laterRatio));
    std::printf("load average after: %s\n", loadAverage().c_str());
    return 0;
}
