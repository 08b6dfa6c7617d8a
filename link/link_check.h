#pragma once
// The link check that follows a confirmed programming run: the unit took
// its settings, but does it reach its access point with them? It asks the
// programmed unit's status until the unit reports AUTHENTICATED or
// ASSOCIATED, or the wait is over. No sockets, no timers: the caller feeds
// it what it hears and the time, and sends the status request when asked.
#include "link_status.h"

#include <QByteArray>
#include <QString>

class LinkCheck {
public:
    static constexpr qint64 DefaultWaitMs = 20000;
    // One status request after another, each past the previous one's pause.
    static constexpr qint64 RepeatMs = 2000;

    // unitId: the programmed unit (12 characters, upper case); waitMs 0 or
    // less: done at once, with nothing checked.
    LinkCheck(const QByteArray &unitId, qint64 waitMs, qint64 nowMs);

    QByteArray unitId() const { return m_unitId; }

    // Any datagram heard; only the unit's own status replies count, from
    // the first request on. True when it counted.
    bool heard(const QByteArray &raw);
    // True when a status request should go out now; it is counted as sent.
    bool askNow(qint64 nowMs);
    bool done(qint64 nowMs) const;

    // What the unit said last; Unknown when it said nothing. Decided once the
    // state is Authenticated or Associated.
    const LinkStatus &status() const { return m_status; }
    bool checked() const { return m_waitMs > 0; }
    // The record's word for the finished check: "authenticated",
    // "associated", "not-in-range" (nothing decisive within the wait), or
    // empty when nothing was checked.
    QByteArray recordWord() const;

private:
    QByteArray m_unitId;
    qint64 m_waitMs;
    qint64 m_startMs;
    qint64 m_lastAskMs = 0;
    bool m_asked = false;
    LinkStatus m_status;
};

// The outcome of a check, as the closing message and veltra word it.
namespace LinkCheckText {
// "Checking the wireless link..." while it runs.
QString checking();
// "Link: authenticated to AP 00:11:22:33:44:55 at -61 dBm".
QString authenticatedLine(const LinkStatus &status);
// The warning that takes the place of the closing message when the
// access point refuses the pass phrase; unitText: the unit as shown.
QString passPhraseRefused(const QString &unitText);
// The note when neither came within the wait.
QString notInRangeNote(qint64 waitMs);
// The level as the record and the report write it; empty when none.
QByteArray signalField(const LinkStatus &status);
} // namespace LinkCheckText
