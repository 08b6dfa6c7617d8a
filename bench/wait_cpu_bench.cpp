// How much processor the wait routine takes: the window waits 20 ticks
// (about 5 s) after a command while simulated units answer, and the program
// reports the processor time it used against the time that passed.
// Demo transport only: nothing is sent on any network.
#include "process_stats.h"
#include "demo_transport.h"
#include "form1.h"
#include "startup.h"

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <sys/resource.h>

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    prepareApplication();
    auto transport = std::make_unique<DemoTransport>(2);
    transport->host().setCommandLog({});
    transport->host().setNoteLog({});
    TForm1 form(std::move(transport));
    form.show();
    const quint32 ticks = argc > 1 ? quint32(std::atoi(argv[1])) : 20;
    const double cpuBefore = cpuSeconds();
    const auto wallBefore = std::chrono::steady_clock::now();
    form.WaitTicks(ticks);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    const double cpu = cpuSeconds() - cpuBefore;
    std::printf("waited %u ticks: %.2f s elapsed, %.3f s of processor time (%.1f%% of one core)\n", ticks, wall, cpu,
                100.0 * cpu / wall);
    return 0;
}
