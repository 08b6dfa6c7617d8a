/*
 * A small state machine for the link check after programming, driven wholly by the caller's clock
 * and the datagrams it passes in. askNow paces the status requests RepeatMs apart and marks the
 * first one as sent. heard accepts status replies from the programmed unit only from then on. done
 * ends the check on a decisive state or when the wait runs out. recordWord and the LinkCheckText
 * functions turn the final status into the record's word and the messages shown.
 */
#include "link_check.h"

#include "unit_message.h"

LinkCheck::LinkCheck(const QByteArray &unitId, qint64 waitMs, qint64 nowMs)
    : m_unitId(unitId), m_waitMs(waitMs), m_startMs(nowMs)
{
}

bool LinkCheck::heard(const QByteArray &raw)
{
    // Anyone may put the unit's id into a datagram; only a status reply
    // with it at the front is the unit's own, and only once asked and while
    // still asking.
    if (!m_asked || m_status.state == LinkState::Authenticated || m_status.state == LinkState::Associated)
        return false;
    if (UnitMessage::classify(raw) != UnitMessage::Status || !UnitMessage::isReplyFrom(m_unitId, raw))
        return false;
    m_status = ReadLinkStatus(raw);
    return true;
}

bool LinkCheck::askNow(qint64 nowMs)
{
    if (done(nowMs))
        return false;
    // With RepeatMs 2000 and a first ask at 1000, a call at 2500 returns false and the next true
    // comes at 3000.
    if (m_asked && nowMs - m_lastAskMs < RepeatMs)
        return false;
    m_asked = true;
    m_lastAskMs = nowMs;
    return true;
}

bool LinkCheck::done(qint64 nowMs) const
{
    // With waitMs 20000 and a start at 0, done turns true at 20000 even if no reply came.
    return m_waitMs <= 0 || m_status.state == LinkState::Authenticated || m_status.state == LinkState::Associated
        || nowMs - m_startMs >= m_waitMs;
}

QByteArray LinkCheck::recordWord() const
{
    if (!checked())
        return {};
    if (m_status.state == LinkState::Authenticated || m_status.state == LinkState::Associated)
        return LinkStateWord(m_status.state);
    // Any other state, including Unknown when the unit never answered, is recorded as not in
    // range.
    return LinkStateWord(LinkState::NotInRange);
}

namespace LinkCheckText {

QString checking()
{
    return QStringLiteral("Checking the wireless link...");
}

QString authenticatedLine(const LinkStatus &status)
{
    const QString ap = status.accessPoint.isEmpty() ? QStringLiteral("N/A") : QString::fromLatin1(status.accessPoint);
    QString line = QStringLiteral("Link: authenticated to AP %1").arg(ap);
    if (status.levelDbm)
        line += QStringLiteral(" at %1 dBm").arg(*status.levelDbm);
    return line;
}

QString passPhraseRefused(const QString &unitText)
{
    return QStringLiteral("The unit %1 took the new settings, but the access point refuses its pass phrase "
                          "(the unit reports ASSOCIATED). Check the pass phrase and program the unit again.")
        .arg(unitText);
}

QString notInRangeNote(qint64 waitMs)
{
    // Integer division gives whole seconds: 20000 ms shows as 20 s, and 1500 ms as 1 s.
    return QStringLiteral("Link: the access point is not in range yet (no link within %1 s). "
                          "That is normal at a bench; the unit keeps trying where the access point is heard.")
        .arg(waitMs / 1000);
}

QByteArray signalField(const LinkStatus &status)
{
    return status.levelDbm ? QByteArray::number(*status.levelDbm) : QByteArray();
}

} // namespace LinkCheckText
