// The unit link under a flood: the window runs (offscreen) in a namespace
// of its own; a peer namespace broadcasts unit heartbeats to port 50000 over
// a veth link at a steady rate, one datagram in 250 a status reply of the
// flooding unit. Prints the kernel's drops on port 50000, the window's
// memory, how late its timers and repaints get, and how long after the unit
// is selected (10 s into the flood) its status shows.
//   link_flood_bench [RATE [SECONDS]]   defaults 5000 a second, 60 s (root)
#include "flood.h"
#include "form1.h"
#include "list_box.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTimer>
#include <cstdio>
#include <sys/wait.h>

namespace {

// Datagrams the kernel dropped for port 50000 in this namespace (the last
// column of /proc/net/udp).
long long port50000Drops()
{
    QFile f(QStringLiteral("/proc/net/udp"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    long long drops = 0;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 12 && fields[1].endsWith(":C350"))
            drops += fields.last().toLongLong();
    }
    return drops;
}

long residentKiB()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    return f.readAll().split(' ').value(1).toLong() * (sysconf(_SC_PAGESIZE) / 1024);
}

} // namespace

int main(int argc, char **argv)
{
    const int rate = argc > 1 ? std::atoi(argv[1]) : 5000;
    const double seconds = argc > 2 ? std::atof(argv[2]) : 60.0;
    QString why;
    if (!Flood::makeLink(&why)) {
        std::fprintf(stderr, "link_flood_bench: %s\n", qPrintable(why));
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TForm1 form;
    form.show();
    const QByteArray unit = "0011AABBCC01";

    const long long dropsBefore = port50000Drops();
    const long memoryBefore = residentKiB();
    const Flood::Sender sender = Flood::startSender("255.255.255.255", 50000, rate, seconds, unit + ",*VA45HB\r", 250,
                                                    unit + ",*STATUS,AUTHENTICATED,-60,001122334455\r");
    QElapsedTimer clock;
    clock.start();

    // Timer lateness (the event loop answering) and repaint time, all along.
    qint64 lastTick = 0, worstTickGap = 0, worstRepaint = 0, selectedAt = -1, statusShownAt = -1;
    long memoryPeak = memoryBefore;
    QTimer tick;
    tick.callOnTimeout([&] {
        const qint64 now = clock.elapsed();
        if (lastTick)
            worstTickGap = std::max(worstTickGap, now - lastTick);
        lastTick = now;
        if (statusShownAt < 0 && selectedAt >= 0 && form.LStatus->text().startsWith(QStringLiteral("Status: AUTHENTICATED")))
            statusShownAt = now;
    });
    tick.start(50);
    QTimer repaint;
    repaint.callOnTimeout([&] {
        QElapsedTimer t;
        t.start();
        form.grab(); // paints the whole window
        worstRepaint = std::max(worstRepaint, t.elapsed());
        memoryPeak = std::max(memoryPeak, residentKiB());
    });
    repaint.start(1000);
    // The user picks the unit 10 s into the flood (a click on its entry).
    QTimer::singleShot(10000, &form, [&] {
        if (form.LBUnits->count() == 0)
            return;
        form.LBUnits->setCurrentRow(0); // the flooding unit is the only one

        selectedAt = clock.elapsed();
        form.LBUnitsClick();
    });
    QEventLoop loop;
    QTimer done;
    done.callOnTimeout([&] {
        siginfo_t info{};
        if (waitid(P_PID, id_t(sender.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == sender.pid)
            loop.quit();
    });
    done.start(100);
    loop.exec();
    const long long sent = Flood::finishSender(sender);
    QTimer::singleShot(1000, &loop, &QEventLoop::quit);
    loop.exec();
    const long long drops = port50000Drops() - dropsBefore;

    std::printf("sent by the peer:            %lld datagrams to port 50000 at %d/s for %.0f s\n", sent, rate, seconds);
    std::printf("kernel drops on port 50000:  %lld = %.2f %%\n", drops, sent > 0 ? 100.0 * double(drops) / double(sent) : 0.0);
    std::printf("resident memory:             %ld KiB before, %ld KiB peak, %ld KiB after\n", memoryBefore,
                memoryPeak, residentKiB());
    std::printf("memo lines:                  unfiltered %d, filtered %d\n", form.unfiltered->document()->blockCount(),
                form.filtered->document()->blockCount());
    std::printf("worst gap between 50 ms timer ticks: %lld ms; worst whole-window repaint: %lld ms\n",
                (long long)worstTickGap, (long long)worstRepaint);
    if (selectedAt < 0)
        std::printf("unit status:                 the unit was not listed 10 s into the flood\n");
    else if (statusShownAt < 0)
        std::printf("unit status:                 selected at %.1f s, status never shown\n", selectedAt / 1000.0);
    else
        std::printf("unit status:                 shown %.2f s after the unit was selected\n",
                    (statusShownAt - selectedAt) / 1000.0);
    return 0;
}
