/*
 * Builds the fixed demo data: unit ids from a counter, the four-network list, and a unit list that
 * cycles through three kinds by index mod 3. liven replaces each unit's signal with a drift seeded
 * from its position.
 */
#include "sim_defaults.h"

namespace SimDefaults {

QByteArray unitId(int index)
{
    // Index 0 gives 02564C000001, and index 26 gives 02564C00001B. rightJustified does not
    // truncate, so past FFFFFF the number grows beyond six digits.
    return "02564C" + QByteArray::number(index + 1, 16).toUpper().rightJustified(6, '0');
}

QList<SimWifiNetwork> networks()
{
    using S = SimWifiNetwork::Security;
    return {
        {"HomeNet", -58, S::Wpa, "veltra-demo", {}},
        {"Warehouse-AP", -74, S::Wpa, "forklift42", {}},
        {"OldCamera-WEP", -85, S::Wep, QByteArray::fromHex("0123456789ABCDEF0123456789"), {}},
        {"Guest", -91, S::Open, {}, {}},
    };
}

QList<SimUnit> demoUnits(int count)
{
    QList<SimUnit> units;
    for (int i = 0; i < count; ++i) {
        SimSettings settings;
        // i = 1, 4, 7, ... come programmed for HomeNet; i = 2, 5, 8, ... run 2.4.9.
        if (i % 3 == 1) {
            settings.ssid = "HomeNet";
            settings.passPhrase = "veltra-demo";
        }
        units << SimUnit(unitId(i), i % 3 == 2 ? "2.4.9" : "2.5.0", networks(), settings);
    }
    return units;
}

void liven(SimHost &host)
{
    for (int i = 0; i < host.unitCount(); ++i)
        host.unit(i).setSignal(SimSignal::drifting(SimSignal::DefaultDriftDb, quint32(i + 1)));
}

} // namespace SimDefaults
