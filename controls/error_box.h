#pragma once
// The application's standard error box, and the guard every handler runs in.
#include <QMessageBox>
#include <QString>
#include <exception>
#include "veltra_error.h"

class QWidget;

// The one-box guard: the boxes the program opens by itself (errors, a
// programming run's result) never stack, as each would hide the other. It
// shows the box titled "Veltra Programmer" with an OK button and returns
// true once it is closed; while another such box is open it opens none and
// returns false at once.
bool showOneBox(QMessageBox::Icon icon, const QString &text, QWidget *parent = nullptr);

// Title "Veltra Programmer", error icon, OK. A "." is added when the text's
// last character sorts after "." (a letter or a digit, for example).
// At most one standard error box is open at any time: while one is open,
// another error opens none (it returns false at once).
bool showStandardErrorBox(const QString &text, QWidget *parent = nullptr);
QString standardErrorBoxText(const QString &text);

// Who raised an error: the user's own action, or a timer running on its own.
// A timer's error opens no box when it repeats the last error shown, so a
// failing poll can't pile boxes up; the handler says so elsewhere.
enum class ErrorSource { User, Timer };

// Shows the error unless a box is open, or it comes from a timer and repeats
// the last error shown. True when a box was shown.
bool reportHandlerError(const QString &text, QWidget *parent, ErrorSource source);
// Whether a box of the guard (a standard error box or another) is open now.
bool standardErrorBoxOpen();
// The next error is shown even when it repeats the last one (the condition
// that caused it has ended).
void forgetLastErrorShown();

// Runs f; an error that escapes is shown in the standard error box and the
// program goes on. Nothing unwinds through Qt's event loop.
template <class F>
void runGuarded(F &&f, QWidget *parent = nullptr, ErrorSource source = ErrorSource::User)
{
    try {
        f();
    } catch (const VeltraAbort &) {
    } catch (const VeltraError &e) {
        reportHandlerError(e.text(), parent, source);
    } catch (const std::exception &e) {
        reportHandlerError(QString::fromUtf8(e.what()), parent, source);
    }
}
