/*
 * Keeps the units in the order first heard. heard adds a unit or updates its origin and time,
 * setFirmware only changes units already present, and interfaceFor turns the stored origin into
 * the interface index a command should leave through.
 */
#include "unit_directory.h"
#include "local_interfaces.h"

UnitPlace *UnitDirectory::place(const QByteArray &unitId)
{
    for (UnitPlace &p : m_units)
        if (p.unitId == unitId)
            return &p;
    return nullptr;
}

void UnitDirectory::heard(const QByteArray &unitId, const DatagramOrigin &origin, const QDateTime &when)
{
    // A unit not yet listed is appended with an empty origin and time, then filled in below along
    // with the directory-wide latest heartbeat.
    UnitPlace *p = place(unitId);
    if (!p) {
        m_units.append(UnitPlace{unitId, {}, {}, {}, 0});
        p = &m_units.last();
    }
    p->origin = origin;
    p->lastHeard = when;
    m_lastHeartbeat = when;
}

void UnitDirectory::setFirmware(const QByteArray &unitId, const QByteArray &text, quint32 number)
{
    // A firmware reply from a unit that has sent no heartbeat yet is dropped.
    if (UnitPlace *p = place(unitId)) {
        p->firmwareText = text;
        p->firmwareNumber = number;
    }
}

std::optional<UnitPlace> UnitDirectory::find(const QByteArray &unitId) const
{
    for (const UnitPlace &p : m_units)
        if (p.unitId == unitId)
            return p;
    return std::nullopt;
}

int UnitDirectory::interfaceFor(const QByteArray &unitId) const
{
    const auto p = find(unitId);
    // An index of 0 or below means the interface is unknown, so the command goes out of every
    // interface.
    if (!p || p->origin.interfaceIndex <= 0)
        return 0;
    // A unit heard over loopback runs on this machine, and this machine hears
    // a broadcast that leaves through any of its interfaces.
    if (LocalInterfaces::isLoopback(p->origin.interfaceIndex))
        return 0;
    return p->origin.interfaceIndex;
}

void UnitDirectory::clear()
{
    m_units.clear();
}
