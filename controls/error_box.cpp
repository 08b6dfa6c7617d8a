/*
 * Shows modal message boxes one at a time, using a file-level open flag that showOneBox sets
 * around exec. It also remembers the last standard error text, so that reportHandlerError can drop
 * a timer's repeat of it.
 */
#include "error_box.h"
#include <QMessageBox>

namespace {
bool g_open = false;
QString g_lastShown;
}

QString standardErrorBoxText(const QString &text)
{
    // "Port busy" becomes "Port busy."; "Failed!" stays as it is, since "!" sorts before ".".
    if (!text.isEmpty() && text.back() > QChar('.'))
        return text + QLatin1Char('.');
    return text;
}

bool showOneBox(QMessageBox::Icon icon, const QString &text, QWidget *parent)
{
    if (g_open)
        return false;
    g_open = true;
    QMessageBox box(icon, QStringLiteral("Veltra Programmer"), text, QMessageBox::Ok, parent);
    box.exec();
    g_open = false;
    return true;
}

bool showStandardErrorBox(const QString &text, QWidget *parent)
{
    // Checked before g_lastShown is set, so an error refused while a box is open is not remembered
    // as shown.
    if (g_open)
        return false;
    g_lastShown = text;
    return showOneBox(QMessageBox::Critical, standardErrorBoxText(text), parent);
}

bool reportHandlerError(const QString &text, QWidget *parent, ErrorSource source)
{
    if (source == ErrorSource::Timer && text == g_lastShown)
        return false;
    return showStandardErrorBox(text, parent);
}

bool standardErrorBoxOpen() { return g_open; }

void forgetLastErrorShown() { g_lastShown.clear(); }
