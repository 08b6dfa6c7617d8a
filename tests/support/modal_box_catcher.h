#pragma once
// Answers the modal message boxes a test provokes and records what they said.
#include <QMessageBox>
#include <QObject>
#include <QStringList>
#include <QTimer>

class ModalBoxCatcher : public QObject {
    Q_OBJECT
public:
    struct Box {
        QString title;
        QString text;
        QMessageBox::Icon icon;
        QStringList buttons;
    };
    // Presses `answer` (by standard button) on every box it finds.
    explicit ModalBoxCatcher(QMessageBox::StandardButton answer = QMessageBox::Ok, QObject *parent = nullptr);
    QList<Box> boxes;

private:
    void poll();
    QTimer m_timer;
    QMessageBox::StandardButton m_answer;
};
