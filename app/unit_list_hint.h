#pragma once
// Grey text painted inside an empty list (not entries: nothing to select),
// refreshed every second while the list stays empty. The whole text is also
// the list's tool tip, as the list shows only a few lines.
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <functional>

class QListWidget;

class UnitListHint : public QObject {
public:
    UnitListHint(QListWidget *list, std::function<QStringList()> lines);
    // What is shown now (empty while the list has entries).
    QStringList shownLines() const { return m_shown; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    QListWidget *m_list;
    // Compared without touching the list: events reach the filter while the
    // list is being destroyed, when it is no longer a list.
    QObject *m_viewport;
    std::function<QStringList()> m_lines;
    QStringList m_shown;
    QTimer m_timer;
};
