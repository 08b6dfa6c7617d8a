#pragma once
// A datagram that could not leave through an interface. The text keeps the
// "Socket Error # n" form the window's users know and names the interface;
// the system text is the system's own words for the command line ("Network
// is unreachable on lan0"); the parts stay apart so the window can say on
// its status line what is wrong.
#include "veltra_error.h"
#include <QByteArray>
#include <QList>

struct InterfaceSendFailure {
    QByteArray interfaceName; // empty when the system chose the way out
    int wsaCode = 0;
    QString description; // "Network is unreachable", ...
    int osError = 0;     // the errno behind it
};

class SendError : public VeltraError {
public:
    explicit SendError(QList<InterfaceSendFailure> failures);
    const QList<InterfaceSendFailure> &failures() const { return m_failures; }
    // "Network is unreachable (eth1)", one per failing interface, for a status line.
    QString shortText() const;

private:
    QList<InterfaceSendFailure> m_failures;
};
