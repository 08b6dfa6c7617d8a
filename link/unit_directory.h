#pragma once
// Where each unit lives: for every unit id, the interface and sender of its
// latest heartbeat and when it was heard, so commands to it leave through
// that interface. Plain data; the window and the command line keep one each.
#include "unit_transport.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <optional>

struct UnitPlace {
    QByteArray unitId;
    DatagramOrigin origin;
    QDateTime lastHeard; // UTC
    QByteArray firmwareText; // empty until a version reply was read
    quint32 firmwareNumber = 0;
};

class UnitDirectory {
public:
    // A heartbeat of unitId came in through origin (now, unless given).
    void heard(const QByteArray &unitId, const DatagramOrigin &origin,
               const QDateTime &when = QDateTime::currentDateTimeUtc());
    void setFirmware(const QByteArray &unitId, const QByteArray &text, quint32 number);
    std::optional<UnitPlace> find(const QByteArray &unitId) const;
    // The interface to send to unitId through; 0 (every interface) when the
    // unit or its interface is unknown, or it was heard over loopback.
    int interfaceFor(const QByteArray &unitId) const;
    // In the order first heard.
    QList<UnitPlace> units() const { return m_units; }
    // The latest heartbeat of any unit, null when none came yet.
    QDateTime lastHeartbeat() const { return m_lastHeartbeat; }
    void clear();

private:
    UnitPlace *place(const QByteArray &unitId);
    QList<UnitPlace> m_units;
    QDateTime m_lastHeartbeat;
};
