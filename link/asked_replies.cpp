#include "asked_replies.h"

bool answersRequest(const AskedReply &asked, const QByteArray &datagram, const DatagramOrigin &origin,
                    qint64 nowMs)
{
    if (nowMs < asked.askedMs || nowMs - asked.askedMs > asked.validMs)
        return false;
    if (!asked.unitId.isEmpty() && !UnitMessage::isReplyFrom(asked.unitId, datagram))
        return false;
    // Unknown on either side (demo mode, or a request out of every
    // interface) says nothing against the reply.
    return asked.interfaceIndex == 0 || origin.interfaceIndex == 0 || origin.interfaceIndex == asked.interfaceIndex;
}

void AskedReplies::ask(const AskedReply &request)
{
    // Bounded: a request of the same kind to the same unit replaces the older one.
    for (qsizetype i = m_open.size() - 1; i >= 0; --i)
        if (m_open[i].kind == request.kind && m_open[i].unitId == request.unitId)
            m_open.removeAt(i);
    m_open.append(request);
}

void AskedReplies::withdraw(UnitMessage::ReplyKind kind)
{
    m_open.removeIf([kind](const AskedReply &r) { return r.kind == kind; });
}

bool AskedReplies::take(UnitMessage::ReplyKind kind, const QByteArray &datagram, const DatagramOrigin &origin,
                        qint64 nowMs)
{
    m_open.removeIf([nowMs](const AskedReply &r) { return nowMs - r.askedMs > r.validMs; });
    for (qsizetype i = 0; i < m_open.size(); ++i) {
        const AskedReply &r = m_open[i];
        if (r.kind != kind || !answersRequest(r, datagram, origin, nowMs))
            continue;
        if (r.once)
            m_open.removeAt(i);
        return true;
    }
    return false;
}

bool AskedReplies::isOpen(UnitMessage::ReplyKind kind, qint64 nowMs) const
{
    for (const AskedReply &r : m_open)
        if (r.kind == kind && nowMs >= r.askedMs && nowMs - r.askedMs <= r.validMs)
            return true;
    return false;
}
