/*
 * Installs an event filter on a window. On the window's first paint it writes one report line once
 * control returns to the event loop, and another a second later. It then ends the process.
 */
#include "first_paint.h"
#include "process_stats.h"

#include <QEvent>
#include <QFile>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Writes one line of label, monotonic nanoseconds, resident KiB and processor seconds to the
// descriptor from the environment, or to standard output; the write's result is ignored.
void report(const char *what, long long ns)
{
    const char *fdText = std::getenv("VELTRA_BENCH_REPORT_FD");
    const int fd = fdText ? std::atoi(fdText) : STDOUT_FILENO;
    char line[160];
    const int n = std::snprintf(line, sizeof line, "%s %lld %ld %.4f\n", what, ns, residentKiB(), cpuSeconds());
    [[maybe_unused]] const ssize_t w = ::write(fd, line, std::size_t(n));
}

long long monotonicNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

class FirstPaint : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only the first paint counts; m_seen lets every later paint through untouched.
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            // Measured once the paint (and its flush to the screen) is done.
            QTimer::singleShot(0, this, [] {
                report("paint", monotonicNs());
                QTimer::singleShot(1000, [] {
                    report("later", monotonicNs());
                    // _exit ends the process at once with status 0, skipping destructors and the
                    // application's shutdown.
                    _exit(0);
                });
            });
        }
        // The filter only watches and never swallows an event.
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_seen = false;
};

} // namespace

void reportFirstPaint(QWidget *window)
{
    // Parented to the window, so the filter lives exactly as long as the window.
    window->installEventFilter(new FirstPaint(window));
}
