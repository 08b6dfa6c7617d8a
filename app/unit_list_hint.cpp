/*
 * Lays a read-only text view over an empty unit list's viewport and fills it from the findings
 * callback. A one-second timer and the viewport's paint events both call refresh. Resize, palette
 * and font events on the viewport resize or restyle the overlay. Text is replaced only when the
 * findings change, so a selection being made survives the refreshes. The context menu copies the
 * selection, the fix lines or the whole text.
 */
#include "unit_list_hint.h"

#include "readable_colour.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QListWidget>
#include <QPlainTextEdit>

// The hint is a child of the list and the text view a child of its viewport, so both are destroyed
// with the list.
UnitListHint::UnitListHint(QListWidget *list, std::function<QList<DiagnosisFinding>()> findings)
    : QObject(list), m_list(list), m_viewport(list->viewport()), m_view(new QPlainTextEdit(list->viewport())),
      m_findings(std::move(findings))
{
    m_view->setObjectName(QStringLiteral("UnitListHintText"));
    m_view->setAccessibleName(QStringLiteral("Why no unit shows"));
    m_view->setReadOnly(true);
    m_view->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setFocusPolicy(Qt::NoFocus); // the window's tab order stays as it is
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_view->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_view->document()->setDocumentMargin(2);
    // The menu lists the view's actions in the order they are added below, so "Copy the fix" comes
    // first.
    m_view->setContextMenuPolicy(Qt::ActionsContextMenu);
    m_view->hide();

    m_copySelection = new QAction(QStringLiteral("Copy"), m_view);
    m_copyFix = new QAction(QStringLiteral("Copy the fix"), m_view);
    m_copyAll = new QAction(QStringLiteral("Copy all of it"), m_view);
    m_view->addActions({m_copyFix, m_copySelection, m_copyAll});
    connect(m_copySelection, &QAction::triggered, m_view, &QPlainTextEdit::copy);
    // "Copy" is enabled only while text is selected; it starts disabled because nothing is
    // selected yet.
    connect(m_view, &QPlainTextEdit::copyAvailable, m_copySelection, &QAction::setEnabled);
    m_copySelection->setEnabled(false);
    connect(m_copyFix, &QAction::triggered, this,
            [this] { QApplication::clipboard()->setText(fixLines().join(QLatin1Char('\n')) + QLatin1Char('\n')); });
    connect(m_copyAll, &QAction::triggered, this,
            [this] { QApplication::clipboard()->setText(m_view->toPlainText() + QLatin1Char('\n')); });

    // Filtered on the viewport, where resizes and paints of the list's contents arrive.
    list->viewport()->installEventFilter(this);
    restyle();
    connect(&m_timer, &QTimer::timeout, this, &UnitListHint::refresh);
    m_timer.start(1000);
    // Filled at once instead of after the first timer tick.
    refresh();
}

QStringList UnitListHint::shownLines() const
{
    QStringList texts;
    for (const DiagnosisFinding &f : m_shown)
        texts << f.text;
    return texts;
}

void UnitListHint::refresh()
{
    // While the list has entries the callback is not called; the empty result hides the view,
    // clears m_shown and empties the tool tip.
    const QList<DiagnosisFinding> findings = m_list->count() == 0 ? m_findings() : QList<DiagnosisFinding>();
    m_view->setVisible(!findings.isEmpty());
    // Setting the same text again would drop the selection and scroll position.
    if (findings == m_shown)
        return; // a selection the user is making stays
    m_shown = findings;
    const QString text = LinkDiagnosis::lines(findings).join(QLatin1Char('\n'));
    m_view->setPlainText(text);
    m_copyFix->setEnabled(!fixLines().isEmpty());
    m_list->setToolTip(text);
}

// The list's own font (not smaller), in a softened text colour that keeps
// 4.5:1 against the list's background, on any palette.
void UnitListHint::restyle()
{
    const QPalette listPalette = m_list->palette();
    const QColor base = listPalette.color(QPalette::Base);
    QPalette p = m_view->palette();
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::Text, ReadableColour::softened(listPalette.color(QPalette::Text), base, 0.35));
    m_view->setPalette(p);
    m_view->setFont(m_list->font());
    // The overlay covers the whole viewport, so it hides nothing but an empty list.
    m_view->setGeometry(m_list->viewport()->rect());
}

bool UnitListHint::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_viewport)
        return false;
    switch (event->type()) {
    case QEvent::Resize: m_view->setGeometry(m_list->viewport()->rect()); break;
    case QEvent::PaletteChange:
    case QEvent::FontChange: restyle(); break;
    // Refreshes between timer ticks when the overlay's visibility no longer matches the list's
    // emptiness, or when the list is empty but nothing has been shown yet.
    case QEvent::Paint:
        // Entries came or went since the last refresh.
        if ((m_list->count() == 0) != m_view->isVisible() || (m_list->count() == 0 && m_shown.isEmpty()))
            refresh();
        break;
    default: break;
    }
    // Never consumes the event, so the list paints and resizes as usual.
    return false;
}
