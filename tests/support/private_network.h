#pragma once
// Network isolation for tests. Every test that opens the program's UDP
// endpoints first moves its whole process into a network namespace of its
// own, so nothing it sends can leave the machine, and parallel tests never
// share port 50000.
#include <QString>

namespace PrivateNetwork {

// Whether this process may create namespaces (root); tests skip otherwise.
bool available();

// Moves the process into a new network namespace with loopback up (and
// checks that it really is a new one before anything is sent). When
// asked, also an interface with a link-local address and a default route
// over it, so that broadcasts have somewhere to go (a veth pair whose far
// end stays in the namespace: not every kernel here has dummy interfaces). Returns false with a reason on failure.
bool enter(bool withDummyInterface, QString *why = nullptr);

// Runs a shell command (ip ...) in the current namespace; true on exit code 0.
bool run(const QString &command);

// Runs "ip <args>" in the current namespace: empty on success, else what ip said.
QString ip(const QString &args);

// Waits until an interface has its carrier and is up: until then the kernel
// drops what is sent through it.
bool waitUntilUp(const QString &interface, int timeoutMs = 10000);

// Opens a UDP socket inside a named namespace (/run/netns/NAME), bound to
// port with SO_BROADCAST; -1 on failure.
int openUdpSocketIn(const QString &namespaceName, quint16 port);

// A second host: a named namespace joined to the current one by a veth pair,
// link-local addresses on both ends, and a default route over the veth in the
// current namespace. Removed by the destructor.
class PeerHost {
public:
    explicit PeerHost(const QString &tag);
    ~PeerHost();
    bool ok() const { return m_ok; }
    QString name() const { return m_name; }
    QString localAddress() const { return QStringLiteral("169.254.20.1"); }
    QString peerAddress() const { return QStringLiteral("169.254.20.2"); }
    // The current namespace's end of the veth pair.
    QString localInterface() const { return m_local; }
    // Opens a UDP socket inside the peer namespace (created on a helper
    // thread that enters it), bound to port with SO_BROADCAST; -1 on failure.
    int openUdpSocket(quint16 port) const;

private:
    QString m_name;
    QString m_local;
    bool m_ok = false;
};

} // namespace PrivateNetwork
