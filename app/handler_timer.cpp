/*
 * Starts the timer at once, with its interval scaled by TimeBase, and turns each QTimer timeout
 * into a queued call to tick, which runs the handler through runGuarded only while enabled.
 * setInterval and setEnabled keep the program's unscaled interval and the enabled flag, and
 * restart or stop the inner QTimer to match.
 */
#include "handler_timer.h"
#include "error_box.h"
#include "time_base.h"

HandlerTimer::HandlerTimer(const QString &name, int intervalMs, std::function<void()> handler, QObject *parent)
    : QObject(parent), m_interval(intervalMs), m_handler(std::move(handler))
{
    setObjectName(name);
    m_timer.setInterval(TimeBase::scaled(m_interval));
    connect(&m_timer, &QTimer::timeout, this, [this] {
        QMetaObject::invokeMethod(this, &HandlerTimer::tick, Qt::QueuedConnection);
    });
    m_timer.start();
}

void HandlerTimer::setInterval(int milliseconds)
{
    if (milliseconds == m_interval)
        return; // the same interval leaves the count undisturbed
    m_interval = milliseconds;
    m_timer.setInterval(TimeBase::scaled(milliseconds));
    if (m_enabled)
        m_timer.start(); // a new interval restarts the count, as window timers do
}

void HandlerTimer::setEnabled(bool on)
{
    if (on == m_enabled)
        return;
    m_enabled = on;
    if (on)
        m_timer.start();
    else
        m_timer.stop();
}

void HandlerTimer::tick()
{
    // The flag is checked when the queued call runs, not when the timeout fired, so disabling the
    // timer also drops a run that was already queued.
    if (m_enabled)
        runGuarded(m_handler, nullptr, ErrorSource::Timer);
}
