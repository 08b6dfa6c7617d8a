#pragma once
// A unit's status replies over time, as the aiming view keeps them: each
// sample with its time, and a mark where the access point or the link
// state changed from the sample before. Older samples than the span drop out.
#include "link_status.h"
#include "signal_statistics.h"

#include <QByteArray>
#include <QList>
#include <QString>

struct SignalSample {
    qint64 msecsSinceEpoch = 0;
    LinkStatus status;
    QString mark; // what changed, for the plot; empty when nothing did
};

class SignalSeries {
public:
    static constexpr qint64 DefaultSpanMs = 5 * 60 * 1000;

    explicit SignalSeries(qint64 spanMs = DefaultSpanMs) : m_spanMs(spanMs) {}

    // Adds a reply; its level goes into the statistics too.
    void add(qint64 msecsSinceEpoch, const LinkStatus &status);
    const QList<SignalSample> &samples() const { return m_samples; }
    // Over every level added, not only the samples still kept.
    const SignalStatistics &statistics() const { return m_stats; }
    void resetPeak() { m_stats.resetPeak(); }
    qint64 spanMs() const { return m_spanMs; }

    // "time,unit,link,state,signal_dbm,access_point" and one line per
    // sample; unit text written as the programming record writes it.
    QByteArray csv(const QByteArray &unitId) const;

private:
    qint64 m_spanMs;
    QList<SignalSample> m_samples;
    SignalStatistics m_stats;
};

// What changed between two replies: "AP 00:11:22:33:44:55", the new state
// word as the unit sent it, or both; empty when neither changed.
QString SignalChangeMark(const LinkStatus &before, const LinkStatus &after);
