/*
 * Works from a QTimer firing every 5 ms, so it only acts while an event loop runs, such as the one
 * a modal box runs itself. Each tick takes the application's active modal widget and ignores it
 * unless it is a visible QMessageBox. A box it takes is recorded in boxes and then closed.
 */
#pragma once
// Closes every modal message box that comes up while it lives, recording
// what the box showed.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>

struct CaughtBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
};

class ModalCatcher : public QObject {
public:
    ModalCatcher()
    {
        connect(&m_timer, &QTimer::timeout, this, &ModalCatcher::poll);
        // The timer is a member, so polling stops when the catcher is destroyed.
        m_timer.start(5);
    }

    // Boxes are appended in the order they appeared.
    QList<CaughtBox> boxes;

private:
    void poll()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        CaughtBox caught;
        caught.title = box->windowTitle();
        caught.text = box->text();
        caught.icon = box->icon();
        for (QAbstractButton *b : box->buttons())
            caught.buttons << b->text().remove(QLatin1Char('&'));
        boxes << caught;
        // OK is clicked when the box has one. Otherwise the box is rejected, so each caught box
        // closes and the code that opened it can go on.
        if (QAbstractButton *ok = box->button(QMessageBox::Ok))
            ok->click();
        else
            box->reject();
    }

    QTimer m_timer;
};
