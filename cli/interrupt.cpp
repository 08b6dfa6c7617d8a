#include "interrupt.h"

#include <csignal>

namespace Interrupt {

namespace {

volatile std::sig_atomic_t g_stopSignal = 0;   // the signal that stops the run now
volatile std::sig_atomic_t g_stopAfterUnit = 0;
volatile std::sig_atomic_t g_gentle = 0;

extern "C" void onSignal(int signal)
{
    if (signal == SIGINT && g_gentle && !g_stopAfterUnit) {
        g_stopAfterUnit = 1;
        return;
    }
    if (!g_stopSignal)
        g_stopSignal = signal;
    g_stopAfterUnit = 1;
}

} // namespace

void install(bool gentleFirstSigint)
{
    g_gentle = gentleFirstSigint ? 1 : 0;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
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
    return 128 + (g_stopSignal ? int(g_stopSignal) : SIGINT);
}

} // namespace Interrupt
