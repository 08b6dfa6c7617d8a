#include "unit_list_hint.h"

#include <QEvent>
#include <QListWidget>
#include <QPainter>

UnitListHint::UnitListHint(QListWidget *list, std::function<QStringList()> lines)
    : QObject(list), m_list(list), m_viewport(list->viewport()), m_lines(std::move(lines))
{
    list->viewport()->installEventFilter(this);
    connect(&m_timer, &QTimer::timeout, this, &UnitListHint::refresh);
    m_timer.start(1000);
    refresh();
}

void UnitListHint::refresh()
{
    const QStringList lines = m_list->count() == 0 ? m_lines() : QStringList();
    if (lines == m_shown)
        return;
    m_shown = lines;
    m_list->setToolTip(lines.join(QLatin1Char('\n')));
    m_list->viewport()->update();
}

bool UnitListHint::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_viewport || event->type() != QEvent::Paint || m_list->count() != 0)
        return false;
    if (m_shown.isEmpty())
        refresh();
    QPainter painter(m_list->viewport());
    QFont font = m_list->font();
    font.setPixelSize(9);
    painter.setFont(font);
    painter.setPen(Qt::gray);
    const QRect area = m_list->viewport()->rect().adjusted(3, 2, -3, -2);
    painter.drawText(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_shown.join(QLatin1Char('\n')));
    return true; // an empty list has nothing else to paint
}
