/*
 * Builds and shows the application's standard error box.
 */
#include "error_box.h"
#include <QMessageBox>

QString standardErrorBoxText(const QString &text)
{
    // "Failed" becomes "Failed."; "Error!" stays as it is, since '!' sorts before '.'.
    if (!text.isEmpty() && text.back() > QChar('.'))
        return text + QLatin1Char('.');
    return text;
}

void showStandardErrorBox(const QString &text, QWidget *parent)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Veltra Programmer"),
                    standardErrorBoxText(text), QMessageBox::Ok, parent);
    box.exec();
}
