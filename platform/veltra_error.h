#pragma once
// Errors raised by handlers. The guard around every GUI handler shows the
// text in the standard error box and the program goes on.
#include <stdexcept>
#include <string>
#include <QString>

class VeltraError : public std::runtime_error {
public:
    explicit VeltraError(const QString &text) : std::runtime_error(text.toStdString()) {}
    QString text() const { return QString::fromStdString(what()); }
};

// Raised to unwind silently out of a handler (the program is ending);
// the guard swallows it without a box.
class VeltraAbort : public std::exception {
public:
    const char *what() const noexcept override { return "Operation aborted"; }
};
