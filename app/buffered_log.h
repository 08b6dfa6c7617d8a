#pragma once
// Cheap appends to a log memo under load. A line goes in at once while the
// memo is quiet; once lines come faster than a few dozen per tenth of a
// second they wait in a buffer and go in together, at most every 100 ms, in
// one append (one layout instead of one per line). Lines keep their order,
// and the memo keeps at most its cap of lines, the oldest going first.
// Laying out text costs the window's thread time per line: when lines come
// faster than a memo can take them, at most kMaxLinesPerFlush wait, the
// oldest of a backlog are left out with a line that says how many, and a
// flush that took long pushes the next one back, so the window keeps
// answering.
#include <QElapsedTimer>
#include <QObject>
#include <QStringList>

class QPlainTextEdit;
class QTimer;

class TBufferedLog : public QObject {
    Q_OBJECT
public:
    static constexpr int kFlushIntervalMs = 100;
    static constexpr int kImmediateLinesPerInterval = 20;
    static constexpr int kMaxLinesPerFlush = 250;

    // The buffered log of a memo, made at the first call and owned by the
    // memo; it caps the memo at lineCap lines.
    static TBufferedLog *of(QPlainTextEdit *memo, int lineCap = kDefaultLineCap);
    static void append(QPlainTextEdit *memo, const QString &line) { of(memo)->append(line); }

    void append(const QString &line);
    // Puts every waiting line into the memo now.
    void flush();
    int waitingLines() const { return int(m_waiting.size()); }

    static constexpr int kDefaultLineCap = 5000;

private:
    TBufferedLog(QPlainTextEdit *memo, int lineCap);
    void appendToMemo(const QString &text);

    QPlainTextEdit *m_memo;
    int m_lineCap;
    QStringList m_waiting;
    QTimer *m_timer;
    QElapsedTimer m_interval;
    int m_immediateInInterval = 0;
    bool m_appending = false;
    long long m_skipped = 0;
};
