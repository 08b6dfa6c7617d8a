#pragma once
// What the diagnosis says, shown inside the unit list while it is empty:
// read-only text over the list (not entries: nothing to select), refreshed
// every second. It is shown whole (it scrolls when longer than the list),
// its words can be selected, and its context menu copies the fix commands
// or all of it. The whole text is also the list's tool tip.
#include "link_diagnosis.h"

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <functional>

class QAction;
class QListWidget;
class QPlainTextEdit;

class UnitListHint : public QObject {
public:
    UnitListHint(QListWidget *list, std::function<QList<DiagnosisFinding>()> findings);
    // The texts of what is shown now (empty while the list has entries).
    QStringList shownLines() const;
    // The shell lines that mend what is shown, in order.
    QStringList fixLines() const { return LinkDiagnosis::fixLines(m_shown); }
    QPlainTextEdit *view() const { return m_view; }
    QAction *copyFixAction() const { return m_copyFix; }
    QAction *copyAllAction() const { return m_copyAll; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void restyle();
    QListWidget *m_list;
    // Compared without touching the list: events reach the filter while the
    // list is being destroyed, when it is no longer a list.
    QObject *m_viewport;
    QPlainTextEdit *m_view;
    QAction *m_copySelection;
    QAction *m_copyFix;
    QAction *m_copyAll;
    std::function<QList<DiagnosisFinding>()> m_findings;
    QList<DiagnosisFinding> m_shown;
    QTimer m_timer;
};
