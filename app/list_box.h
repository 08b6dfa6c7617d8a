#pragma once
// A list box that reports the user's selection with the mouse or the
// keyboard, and not the changes made by code (clear, add, set row).
#include <QListWidget>

class TListBox : public QListWidget {
    Q_OBJECT
public:
    explicit TListBox(QWidget *parent = nullptr);
signals:
    void userSelected();

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
