#pragma once
// The units and networks that demo mode and the standalone simulator use when
// they are not told otherwise.
#include "sim_host.h"
#include "sim_unit.h"

#include <QList>

namespace SimDefaults {

// 02564C000001, 02564C000002, ... (locally administered MAC addresses).
QByteArray unitId(int index);

// HomeNet (WPA2, pass phrase "veltra-demo", -58 dBm), Warehouse-AP (WPA2,
// "forklift42", -74 dBm), OldCamera-WEP (WEP, 128-bit key
// 0123456789ABCDEF0123456789, -85 dBm), Guest (open, -91 dBm).
QList<SimWifiNetwork> networks();

// count units hearing networks(): every third unit from the second on comes
// already programmed for HomeNet, every third from the third on runs firmware
// 2.4.9 (too old for reading settings back); the others are fresh, 2.5.0.
QList<SimUnit> demoUnits(int count);

// Demo mode's units move their level (a drift around each network's level,
// each unit its own walk), so that the signal views have something to show.
void liven(SimHost &host);

} // namespace SimDefaults
