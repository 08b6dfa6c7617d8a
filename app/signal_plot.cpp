/*
 * Paints the dBm history of a SignalSeries that the plot only references. paintEvent lays out a
 * plotting area right of a label column, maps dBm onto its height between TopDbm and BottomDbm and
 * time onto its width over the series' span ending at the newest sample, then draws the grid, the
 * frame, the marks and last the level line.
 */
#include "signal_plot.h"

#include <QPainter>
#include <QPainterPath>

SignalPlot::SignalPlot(const SignalSeries &series, QWidget *parent) : QWidget(parent), m_series(series)
{
    setObjectName(QStringLiteral("SignalPlot"));
    setAccessibleName(QStringLiteral("Signal level over the last 5 minutes"));
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
}

void SignalPlot::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette &pal = palette();
    const QFontMetrics fm(font());
    const int left = fm.horizontalAdvance(QStringLiteral("-100 dBm")) + 8;
    // The left margin fits the widest label, "-100 dBm"; the bottom keeps room for the time
    // labels.
    const QRectF area(left, fm.height() / 2.0 + 2, width() - left - 8, height() - fm.height() * 2.5 - 4);
    // An area under 10 pixels either way draws nothing beyond the background.
    if (area.width() < 10 || area.height() < 10)
        return;
    auto yOf = [&](int dBm) {
        // Levels outside the scale are clamped to its edges: -20 dBm draws at the top, -110 at the
        // bottom, and -65 gives t = 35 / 70 = 0.5, halfway down.
        const double t = double(TopDbm - qBound(BottomDbm, dBm, TopDbm)) / (TopDbm - BottomDbm);
        return area.top() + t * area.height();
    };
    const QList<SignalSample> &samples = m_series.samples();
    // The right edge is the newest sample's time, not the clock; older samples outside the span
    // fall left of the area and are clipped.
    const qint64 end = samples.isEmpty() ? 0 : samples.last().msecsSinceEpoch;
    const qint64 start = end - m_series.spanMs();
    auto xOf = [&](qint64 ms) { return area.left() + double(ms - start) / double(m_series.spanMs()) * area.width(); };

    // Scale: a line every 10 dB, labelled.
    QPen grid(pal.color(QPalette::Mid), 1, Qt::DotLine);
    for (int dBm = TopDbm; dBm >= BottomDbm; dBm -= 10) {
        const double y = yOf(dBm);
        p.setPen(grid);
        p.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
        p.setPen(pal.color(QPalette::Text));
        p.drawText(QRectF(0, y - fm.height() / 2.0, left - 6, fm.height()), Qt::AlignRight | Qt::AlignVCenter,
                   QStringLiteral("%1 dBm").arg(dBm));
    }
    // Time: a line every minute, back from the latest reply.
    const int minutes = int(m_series.spanMs() / 60000);
    for (int m = 0; m <= minutes; ++m) {
        // Minute lines count back from the right edge; qMax keeps a span under a minute from
        // dividing by zero, leaving just the "now" line.
        const double x = area.right() - area.width() * m / qMax(1, minutes);
        p.setPen(grid);
        p.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
        p.setPen(pal.color(QPalette::Text));
        const QString label = m == 0 ? QStringLiteral("now") : QStringLiteral("-%1 min").arg(m);
        const double w = fm.horizontalAdvance(label);
        // Each label is clamped inside the widget, so "now" at the right edge isn't cut off.
        p.drawText(QRectF(qBound(0.0, x - w / 2, width() - w), area.bottom() + 2, w + 1, fm.height()), label);
    }
    p.setPen(pal.color(QPalette::Text));
    p.drawRect(area);
    if (samples.isEmpty())
        return;
    p.setClipRect(area.adjusted(-1, -1, 1, 1));

    // Marks first, so the level is drawn over them.
    QPen markPen(pal.color(QPalette::Text), 1, Qt::DashLine);
    int row = 0;
    for (const SignalSample &s : samples) {
        if (s.mark.isEmpty())
            continue;
        const double x = xOf(s.msecsSinceEpoch);
        p.setPen(markPen);
        p.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
        p.setPen(pal.color(QPalette::Text));
        // Mark labels cycle over three rows above the bottom so nearby marks don't overwrite each
        // other; the fourth mark reuses the first row.
        const double textY = area.bottom() - 4 - fm.height() * (row % 3);
        // Beside its line, on the side where it fits.
        const double w = fm.horizontalAdvance(s.mark);
        // The label goes right of its line unless it would pass the area's right edge, then to the
        // left.
        p.drawText(QPointF(x + 3 + w > area.right() ? x - 3 - w : x + 3, textY), s.mark);
        ++row;
    }

    // The level; a reply without one breaks the line.
    QPen line(pal.color(QPalette::Highlight), 2);
    p.setPen(line);
    QPainterPath path;
    bool open = false;
    for (const SignalSample &s : samples) {
        // A reply without a level ends the current subpath, so the next level starts a new segment
        // with moveTo instead of bridging the gap.
        if (!s.status.levelDbm) {
            open = false;
            continue;
        }
        const QPointF point(xOf(s.msecsSinceEpoch), yOf(*s.status.levelDbm));
        if (open)
            path.lineTo(point);
        else
            path.moveTo(point);
        open = true;
        // Every level also gets a dot, so an isolated sample between two gaps still shows.
        p.drawEllipse(point, 2, 2);
    }
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}
