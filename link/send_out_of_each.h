#pragma once
// One datagram out of several interfaces: every interface gets its try
// before any failure is raised, so one broken link doesn't cut off the rest.
#include <QByteArray>
#include <QList>
#include <functional>
#include <sys/types.h>

struct SendWay {
    int interfaceIndex = 0; // 0: the system chooses
    QByteArray interfaceName;
};

namespace SendOutOfEach {
// The ways for a broadcast: the given interface, or every broadcast
// interface; when there is none, one way the system chooses.
QList<SendWay> waysFor(int interfaceIndex);

// Calls send(interfaceIndex) for each way; send returns the bytes sent, or
// -1 with errno set. Afterwards raises "Package Size Too Big.", "Not all
// bytes sent." or a SendError naming each interface that failed.
void run(const QList<SendWay> &ways, qsizetype datagramSize, const std::function<ssize_t(int interfaceIndex)> &send);
}
