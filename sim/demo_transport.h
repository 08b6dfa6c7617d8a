#pragma once
// The program's link to simulated units living in the same process: nothing
// goes on any network. Replies and heartbeats reach the program queued on the
// event loop, one datagram per event, never inside broadcast().
#include "sim_host.h"
#include "unit_transport.h"

#include <QList>
#include <QObject>

class DemoTransport : public QObject, public UnitTransport {
    Q_OBJECT
public:
    // unitCount units from SimDefaults::demoUnits, heartbeats running.
    explicit DemoTransport(int unitCount = 2, QObject *parent = nullptr);
    // The given units, heartbeats running.
    explicit DemoTransport(const QList<SimUnit> &units, QObject *parent = nullptr);

    // Every simulated unit hears it, whatever the interface.
    void broadcast(const QByteArray &datagram, int interfaceIndex = 0) override;

    // The simulated units and their timing; commands and notes are logged to
    // stderr unless the sinks are replaced.
    SimHost &host() { return m_host; }

private:
    SimHost m_host;
};
