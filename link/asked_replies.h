#pragma once
// The replies the program asked for. Any host on the segment can send
// datagrams to port 50000 and put any unit id in front of them, so a reply
// that changes what the program shows or holds counts only when it answers a
// request still open: of the kind asked, with the unit id asked at its front
// (any unit's when the request named none), through the interface the
// request left by, before the request expires.
#include "unit_message.h"
#include "unit_transport.h"

#include <QByteArray>
#include <QList>

struct AskedReply {
    UnitMessage::ReplyKind kind = UnitMessage::None;
    QByteArray unitId;      // empty: the request named no unit
    int interfaceIndex = 0; // 0: the request left through every interface
    qint64 askedMs = 0;
    qint64 validMs = 0;
    bool once = true;       // closed by its first answer
};

// Whether the datagram answers the request at nowMs (its kind aside).
bool answersRequest(const AskedReply &asked, const QByteArray &datagram, const DatagramOrigin &origin,
                    qint64 nowMs);

class AskedReplies {
public:
    // How long each kind of request waits for its answer.
    static constexpr qint64 VersionValidMs = 10000;
    static constexpr qint64 SettingsValidMs = 10000;
    static constexpr qint64 InfoValidMs = 5000;

    void ask(const AskedReply &request);
    // Withdraws the open requests of that kind (one that could not be sent).
    void withdraw(UnitMessage::ReplyKind kind);
    // True when the datagram, of that kind, answers an open request; a
    // request answered once is closed. Expired requests are dropped here.
    bool take(UnitMessage::ReplyKind kind, const QByteArray &datagram, const DatagramOrigin &origin, qint64 nowMs);
    bool isOpen(UnitMessage::ReplyKind kind, qint64 nowMs) const;
    void clear() { m_open.clear(); }

private:
    QList<AskedReply> m_open;
};
