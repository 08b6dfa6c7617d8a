#include "demo_transport.h"

#include "sim_defaults.h"

#include <cstdio>

namespace {

void toStderr(const QByteArray &line)
{
    std::fprintf(stderr, "veltra-sim: %s\n", line.constData());
}

// The in-process link has no interface; it is named so the window can say where units are.
DatagramOrigin demoOrigin()
{
    DatagramOrigin origin;
    origin.interfaceName = "demo";
    return origin;
}

} // namespace

DemoTransport::DemoTransport(int unitCount, QObject *parent)
    : DemoTransport(SimDefaults::demoUnits(unitCount), parent)
{
}

DemoTransport::DemoTransport(const QList<SimUnit> &units, QObject *parent)
    : QObject(parent),
      m_host(
          [this](const QByteArray &datagram) {
              // Like a datagram from the network: handled when the event loop
              // next runs, and dropped if the transport is gone by then.
              QMetaObject::invokeMethod(this, [this, datagram] { deliver(datagram, demoOrigin()); }, Qt::QueuedConnection);
          },
          nullptr)
{
    m_host.setCommandLog([](const QByteArray &line) { toStderr("command " + line); });
    m_host.setNoteLog(toStderr);
    for (const SimUnit &u : units)
        m_host.addUnit(u);
    m_host.start();
}

void DemoTransport::broadcast(const QByteArray &datagram, int)
{
    m_host.receive(datagram);
}
