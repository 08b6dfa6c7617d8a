/*
 * Throttles appends to a plain-text memo. Each memo has one buffer object, found again as its
 * direct child. The buffer puts a line straight into the memo or holds it in a waiting list, which
 * a single-shot timer flushes. Every write to the memo goes through appendToMemo. Its flag lets
 * the contents-change handler tell the buffer's own appends apart from outside clears.
 */
#include "buffered_log.h"
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>

TBufferedLog *TBufferedLog::of(QPlainTextEdit *memo, int lineCap)
{
    if (auto *log = memo->findChild<TBufferedLog *>(QString(), Qt::FindDirectChildrenOnly))
        return log;
    return new TBufferedLog(memo, lineCap);
}

TBufferedLog::TBufferedLog(QPlainTextEdit *memo, int lineCap)
    : QObject(memo), m_memo(memo), m_lineCap(lineCap), m_timer(new QTimer(this))
{
    m_memo->setMaximumBlockCount(lineCap);
    m_timer->setSingleShot(true);
    m_timer->setInterval(kFlushIntervalMs);
    connect(m_timer, &QTimer::timeout, this, &TBufferedLog::flush);
    // Lines waiting when the memo is cleared or replaced came before that:
    // they go with the rest.
    connect(m_memo->document(), &QTextDocument::contentsChange, this, [this] {
        if (!m_appending) {
            m_waiting.clear();
            m_skipped = 0;
        }
    });
    m_interval.start();
}

void TBufferedLog::append(const QString &line)
{
    if (m_interval.elapsed() >= kFlushIntervalMs) {
        m_interval.restart();
        m_immediateInInterval = 0;
    }
    // A line goes in at once only while nothing waits, so it never overtakes earlier buffered
    // lines. With the limit of 20, the 21st line within 100 ms starts buffering.
    if (m_waiting.isEmpty() && m_immediateInInterval < kImmediateLinesPerInterval) {
        ++m_immediateInInterval;
        appendToMemo(line);
        return;
    }
    m_waiting << line;
    // With the default cap of 5000, keep is 250. When 251 lines wait, the oldest is dropped and
    // counted in m_skipped.
    const int keep = std::min(m_lineCap, kMaxLinesPerFlush);
    if (m_waiting.size() > keep) {
        m_skipped += m_waiting.size() - keep;
        m_waiting.erase(m_waiting.begin(), m_waiting.begin() + (m_waiting.size() - keep));
    }
    if (!m_timer->isActive())
        m_timer->start();
}

void TBufferedLog::flush()
{
    m_timer->stop();
    if (m_waiting.isEmpty())
        return;
    QString lines = m_waiting.join(QLatin1Char('\n'));
    if (m_skipped > 0) {
        lines.prepend(QStringLiteral("... %1 lines not shown: they came faster than they can be displayed\n").arg(m_skipped));
        m_skipped = 0;
    }
    m_waiting.clear();
    QElapsedTimer took;
    took.start();
    appendToMemo(lines);
    // A flush that took long is followed by a longer pause, so the window
    // spends at most about a fifth of its time laying out lines.
    m_timer->setInterval(int(std::max<qint64>(kFlushIntervalMs, 4 * took.elapsed())));
    m_interval.restart();
    m_immediateInInterval = 0;
}

void TBufferedLog::appendToMemo(const QString &text)
{
    m_appending = true;
    m_memo->appendPlainText(text);
    m_appending = false;
}
