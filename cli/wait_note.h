#pragma once
// A wait the user can see: what veltra waits for and how long is left, on
// stderr. On a terminal it is one line rewritten in place each second and
// wiped when the wait ends; to a file or a pipe it is plain lines, one when
// the wait begins and one every few seconds after.
#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <functional>

namespace Cli {

class WaitNote {
public:
    // leftMs gives the real milliseconds still to wait, at most.
    WaitNote(QString what, std::function<qint64()> leftMs);
    // Waits exactly ms from now.
    WaitNote(QString what, qint64 ms);
    ~WaitNote();
    WaitNote(const WaitNote &) = delete;
    WaitNote &operator=(const WaitNote &) = delete;
    void setWhat(const QString &what);

    // Whether notes go to a terminal; tests may set VELTRA_WAIT_NOTES=lines
    // or =terminal.
    static bool toTerminal();

private:
    void show();
    QString m_what;
    std::function<qint64()> m_leftMs;
    QTimer m_timer;
    QElapsedTimer m_sinceLine;
    bool m_terminal;
    bool m_shown = false;
};

} // namespace Cli
