/*
 * Runs an action once, soon after a window's first paint. A helper object owned by the window
 * watches the window's paint events. The first of three triggers runs the action: a paint, a
 * window still hidden at the first event-loop pass, or a two-second deadline. Later triggers find
 * the action gone.
 */
#include "after_first_paint.h"
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

class AfterFirstPaint : public QObject {
public:
    AfterFirstPaint(QWidget *window, std::function<void()> action)
        : QObject(window), m_window(window), m_action(std::move(action))
    {
        window->installEventFilter(this);
        QTimer::singleShot(0, this, [this] {
            if (!m_window->isVisible())
                runOnce();
        });
        QTimer::singleShot(2000, this, [this] { runOnce(); });
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // After the paint, once its result is on the screen.
        if (watched == m_window && event->type() == QEvent::Paint)
            QTimer::singleShot(0, this, [this] { runOnce(); });
        return false;
    }

private:
    void runOnce()
    {
        if (!m_action)
            return;
        m_window->removeEventFilter(this);
        // The action is moved out and cleared before it is called. A paint or timer that arrives
        // during or after action() therefore returns at the check above.
        const std::function<void()> action = std::move(m_action);
        m_action = nullptr;
        action();
        deleteLater();
    }

    QWidget *m_window;
    std::function<void()> m_action;
};

} // namespace

void runAfterFirstPaint(QWidget *window, std::function<void()> action)
{
    new AfterFirstPaint(window, std::move(action));
}
