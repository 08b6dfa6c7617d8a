/*
 * Shows a countdown on stderr while a wait lasts. The constructor prints at once, and a one-second
 * QTimer reprints, but only while an event loop runs, as in the session's waits. On a terminal
 * each print rewrites one line, which the destructor clears. Otherwise show prints at most one
 * line per LineEveryMs.
 */
#include "wait_note.h"

#include "cli_command.h"

#include <cmath>
#include <unistd.h>

namespace Cli {

namespace {
// Plain lines come this far apart, so a log keeps a few lines a minute.
constexpr qint64 LineEveryMs = 5000;
}

WaitNote::WaitNote(QString what, std::function<qint64()> leftMs)
    : m_what(std::move(what)), m_leftMs(std::move(leftMs)), m_terminal(toTerminal())
{
    m_timer.setInterval(1000);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { show(); });
    m_timer.start();
    show();
}

WaitNote::WaitNote(QString what, qint64 ms)
    : WaitNote(std::move(what), [clock = QElapsedTimer(), ms]() mutable {
          if (!clock.isValid())
              clock.start();
          return ms - clock.elapsed();
      })
{
}

WaitNote::~WaitNote()
{
    if (m_terminal && m_shown) {
        err() << "\r\x1b[K";
        err().flush();
    }
}

void WaitNote::setWhat(const QString &what)
{
    if (what == m_what)
        return;
    m_what = what;
    m_sinceLine.invalidate(); // a new thing waited for gets its line at once
    show();
}

bool WaitNote::toTerminal()
{
    const QByteArray forced = qgetenv("VELTRA_WAIT_NOTES");
    if (forced == "lines")
        return false;
    if (forced == "terminal")
        return true;
    return ::isatty(STDERR_FILENO) == 1 && qgetenv("TERM") != "dumb";
}

void WaitNote::show()
{
    const qint64 left = std::max<qint64>(0, m_leftMs());
    // Seconds are rounded up: 4250 ms left shows "5 s left", and an overdue wait is clamped to 0.
    const QString text = QStringLiteral("%1: %2 s left").arg(m_what).arg(qint64(std::ceil(left / 1000.0)));
    if (m_terminal) {
        err() << "\r" << text << "\x1b[K";
    } else {
        if (m_sinceLine.isValid() && m_sinceLine.elapsed() < LineEveryMs)
            return;
        m_sinceLine.start();
        err() << text << "\n";
    }
    err().flush();
    m_shown = true;
}

} // namespace Cli
