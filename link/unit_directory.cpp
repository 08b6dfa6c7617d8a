#include "unit_directory.h"

UnitPlace *UnitDirectory::place(const QByteArray &unitId)
{
    for (UnitPlace &p : m_units)
        if (p.unitId == unitId)
            return &p;
    return nullptr;
}

void UnitDirectory::heard(const QByteArray &unitId, const DatagramOrigin &origin, const QDateTime &when)
{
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
    return p ? p->origin.interfaceIndex : 0;
}

void UnitDirectory::clear()
{
    m_units.clear();
}
