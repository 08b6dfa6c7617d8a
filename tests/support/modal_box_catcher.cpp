/*
 * A 5 ms timer looks for a visible modal QMessageBox, which works even inside the box's own event
 * loop. It records the box's title, text, icon and button labels, then clicks the chosen standard
 * button.
 */
#include "modal_box_catcher.h"
#include <QAbstractButton>
#include <QApplication>

ModalBoxCatcher::ModalBoxCatcher(QMessageBox::StandardButton answer, QObject *parent)
    : QObject(parent), m_answer(answer)
{
    connect(&m_timer, &QTimer::timeout, this, &ModalBoxCatcher::poll);
    m_timer.start(5);
}

void ModalBoxCatcher::poll()
{
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (!box || !box->isVisible())
        return;
    Box seen{box->windowTitle(), box->text(), box->icon(), {}};
    for (QAbstractButton *b : box->buttons())
        seen.buttons << b->text().remove(QLatin1Char('&')); // without the accelerator mark
    boxes << seen;
    QAbstractButton *press = box->button(m_answer);
    // A box without that button gets its first button clicked; a box with no buttons is rejected.
    if (!press && !box->buttons().isEmpty())
        press = box->buttons().first();
    if (press)
        press->click();
    else
        box->reject();
}
