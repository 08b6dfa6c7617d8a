#pragma once
// The machine's IPv4 interfaces as the link sees them: which ones a
// broadcast goes out of, and what the list of listening interfaces shows.
#include <QByteArray>
#include <QList>
#include <QString>

struct LocalInterface {
    int index = 0;
    QByteArray name;
    quint32 address = 0; // host order
    quint32 netmask = 0; // host order
    bool up = false;      // switched on
    bool running = false; // and has a link (a cable in, a carrier)
    bool broadcast = false;
    bool loopback = false;

    // Up, broadcast-capable and not loopback: a broadcast to every unit goes
    // out of each such interface once.
    bool carriesBroadcasts() const { return up && broadcast && !loopback; }
};

namespace LocalInterfaces {
// Every interface with an IPv4 address, one entry per interface (its first
// address), in the system's order.
QList<LocalInterface> list();
// The interfaces a broadcast to every unit goes out of.
QList<LocalInterface> broadcastInterfaces();
// Whether the interface of this index is a loopback interface.
bool isLoopback(int index);
// The name of an interface index, empty when there is none.
QByteArray nameOf(int index);
QString dottedAddress(quint32 hostOrder);
}
