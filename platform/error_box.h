#pragma once
// The application's standard error box, and the guard every handler runs in.
#include <QString>
#include <exception>
#include "veltra_error.h"

class QWidget;

// Title "Veltra Programmer", error icon, OK. A "." is added when the text's
// last character sorts after "." (a letter or a digit, for example).
void showStandardErrorBox(const QString &text, QWidget *parent = nullptr);
QString standardErrorBoxText(const QString &text);

// Runs f; an error that escapes is shown in the standard error box and the
// program goes on. Nothing unwinds through Qt's event loop.
template <class F>
void runGuarded(F &&f, QWidget *parent = nullptr)
{
    try {
        f();
    } catch (const VeltraAbort &) {
    } catch (const VeltraError &e) {
        showStandardErrorBox(e.text(), parent);
    } catch (const std::exception &e) {
        showStandardErrorBox(QString::fromUtf8(e.what()), parent);
    }
}
