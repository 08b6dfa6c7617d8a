/*
 * Turns SIGINT and SIGTERM into flags that the rest of the program polls, and wakes the Qt event
 * loop through a self-pipe so the notice callback runs on the main thread. The handler only sets
 * sig_atomic_t flags and writes one byte. stopNow, stopAfterUnit, signalName and exitCode read
 * those flags afterwards.
 */
#include "interrupt.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace Interrupt {

namespace {

volatile std::sig_atomic_t g_stopSignal = 0;   // the signal that stops the run now
volatile std::sig_atomic_t g_stopAfterUnit = 0;
volatile std::sig_atomic_t g_gentle = 0;
int g_wake[2] = {-1, -1}; // the handler's byte wakes the event loop
std::function<void()> g_notice;

extern "C" void onSignal(int signal)
{
    // In gentle mode the first SIGINT only sets stopAfterUnit. A second SIGINT finds that flag set
    // and falls to the else branch, which records the signal. Only the first stopping signal is
    // kept.
    if (signal == SIGINT && g_gentle && !g_stopAfterUnit) {
        g_stopAfterUnit = 1;
    } else {
        if (!g_stopSignal)
            g_stopSignal = signal;
        g_stopAfterUnit = 1;
    }
    if (g_wake[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(g_wake[1], &byte, 1);
    }
}

} // namespace

void install(bool gentleFirstSigint)
{
    g_gentle = gentleFirstSigint ? 1 : 0;
    // The pipe is made once; a later install only changes the mode and the handlers. O_NONBLOCK
    // keeps the handler's write from blocking and ends the drain loop when the pipe is empty.
    if (g_wake[0] < 0 && ::pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) == 0) {
        auto *notifier = new QSocketNotifier(g_wake[0], QSocketNotifier::Read, QCoreApplication::instance());
        QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
            char bytes[16];
            while (::read(g_wake[0], bytes, sizeof bytes) > 0) {
            }
            if (g_notice)
                g_notice();
        });
    }
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // With SA_RESTART, system calls cut by the signal resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void setNotice(std::function<void()> notice)
{
    g_notice = std::move(notice);
}

bool stopNow()
{
    return g_stopSignal != 0;
}

bool stopAfterUnit()
{
    return g_stopAfterUnit != 0;
}

QString signalName()
{
    return g_stopSignal == SIGTERM ? QStringLiteral("SIGTERM") : QStringLiteral("SIGINT");
}

int exitCode()
{
    // With no signal recorded it answers as for SIGINT: 130.
    return 128 + (g_stopSignal ? int(g_stopSignal) : SIGINT);
}

} // namespace Interrupt
