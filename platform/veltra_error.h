#pragma once
// Errors raised by handlers. The guard around every GUI handler shows the
// text in the standard error box and the program goes on.
#include <cstring>
#include <stdexcept>
#include <string>
#include <QString>

class VeltraError : public std::runtime_error {
public:
    explicit VeltraError(const QString &text) : std::runtime_error(text.toStdString()) {}
    // systemText: the same failure in the system's own words ("Network is
    // unreachable on lan0"), for the command line; the window keeps text.
    VeltraError(const QString &text, const QString &systemText)
        : std::runtime_error(text.toStdString()), m_systemText(systemText)
    {
    }
    QString text() const { return QString::fromStdString(what()); }
    QString systemText() const { return m_systemText.isEmpty() ? text() : m_systemText; }

private:
    QString m_systemText;
};

// The system's text for an errno value ("Network is unreachable").
inline QString SystemErrorText(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// Raised to unwind silently out of a handler (the program is ending);
// the guard swallows it without a box.
class VeltraAbort : public std::exception {
public:
    const char *what() const noexcept override { return "Operation aborted"; }
};
