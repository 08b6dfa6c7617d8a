/*
 * Keeps a time-limited list of link status samples, each marked with what changed from the one
 * before, feeds every level into a SignalStatistics that is never trimmed, and writes the kept
 * samples out as CSV.
 */
#include "signal_series.h"

#include "unit_text.h"

#include <QDateTime>

QString SignalChangeMark(const LinkStatus &before, const LinkStatus &after)
{
    QStringList changes;
    // A change in the unit's wording alone also counts, even when the parsed state stays the same.
    if (after.state != before.state || after.stateText != before.stateText)
        changes << QString::fromLatin1(UnitText::withoutControlBytes(after.stateText));
    if (after.accessPoint != before.accessPoint)
        changes << QStringLiteral("AP ")
                + (after.accessPoint.isEmpty() ? QStringLiteral("N/A")
                                               : QString::fromLatin1(UnitText::withoutControlBytes(after.accessPoint)));
    return changes.join(QLatin1Char(' '));
}

void SignalSeries::add(qint64 msecsSinceEpoch, const LinkStatus &status)
{
    SignalSample sample{msecsSinceEpoch, status, {}};
    if (!m_samples.isEmpty())
        sample.mark = SignalChangeMark(m_samples.last().status, status);
    else
        sample.mark = SignalChangeMark(LinkStatus{}, status);
    m_samples.append(sample);
    if (status.levelDbm)
        m_stats.add(*status.levelDbm);
    // Trimming is measured from the newest sample's time: with the default span, adding at 400000
    // ms drops the samples before 100000 ms.
    while (!m_samples.isEmpty() && m_samples.first().msecsSinceEpoch < msecsSinceEpoch - m_spanMs)
        m_samples.removeFirst();
}

namespace {

// A CSV field: control bytes escaped, quoted when it holds a comma or a quote.
QByteArray field(const QByteArray &raw)
{
    const QByteArray value = UnitText::withoutControlBytes(raw);
    if (!value.contains(',') && !value.contains('"'))
        return value;
    QByteArray quoted = value;
    // Quotes inside the value are doubled, as CSV requires.
    quoted.replace('"', "\"\"");
    return '"' + quoted + '"';
}

} // namespace

QByteArray SignalSeries::csv(const QByteArray &unitId) const
{
    QByteArray out = "time,unit,link,state,signal_dbm,access_point\n";
    for (const SignalSample &s : m_samples) {
        const QByteArray time =
            QDateTime::fromMSecsSinceEpoch(s.msecsSinceEpoch).toOffsetFromUtc(0).toString(Qt::ISODateWithMs).toLatin1();
        out += time + ',' + field(unitId) + ',' + LinkStateWord(s.status.state) + ',' + field(s.status.stateText) + ','
            + (s.status.levelDbm ? QByteArray::number(*s.status.levelDbm) : QByteArray()) + ','
            + field(s.status.accessPoint) + '\n';
    }
    return out;
}
