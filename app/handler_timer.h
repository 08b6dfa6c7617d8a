#pragma once
// A window timer whose handler may run again while an earlier run of it is
// still inside a nested event loop (a wait, a message box), as window timers
// do. QTimer alone never re-enters its own slot, so the tick only queues the
// handler, and the queued call runs wherever events are next dispatched.
#include <QObject>
#include <QTimer>
#include <functional>

class HandlerTimer : public QObject {
    Q_OBJECT
public:
    HandlerTimer(const QString &name, int intervalMs, std::function<void()> handler, QObject *parent);

    // Interval in milliseconds as the program sees it (before time scaling).
    int interval() const { return m_interval; }
    void setInterval(int milliseconds);
    bool enabled() const { return m_enabled; }
    void setEnabled(bool on);

private:
    void tick();

    QTimer m_timer;
    int m_interval;
    bool m_enabled = true;
    std::function<void()> m_handler;
};
