#pragma once
// A list box that reports the user's selection with the mouse or the
// keyboard, and not the changes made by code (clear, add, set row).
// Once a line is selected, the user can move the selection but never empty
// it: neither Ctrl+click (or Ctrl+Space) on the selected line nor a click on
// the empty area below the lines takes it away.
#include <QListWidget>

class TListBox : public QListWidget {
    Q_OBJECT
public:
    explicit TListBox(QWidget *parent = nullptr);
signals:
    void userSelected();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index,
                                                         const QEvent *event = nullptr) const override;
};
