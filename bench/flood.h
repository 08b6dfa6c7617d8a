#pragma once
// Two hosts on one machine for the load benchmarks, never on the host's
// own network: the benchmark process moves into a new network namespace,
// and a veth pair joins it to a second, named namespace (removed again at
// exit) from which a child process floods UDP datagrams at a steady rate.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <sys/types.h>
#include <vector>

namespace Flood {

constexpr const char *kLocalInterface = "vbench0";
constexpr const char *kLocalAddress = "169.254.31.1";
constexpr const char *kPeerAddress = "169.254.31.2";

// Enters a new namespace and makes the link; false with why on failure.
bool makeLink(QString *why);

struct Sender {
    pid_t pid = -1;
    int resultFd = -1; // the child writes how many datagrams it sent
};

// Starts a child in the peer namespace sending `rate` datagrams a second
// for `seconds` seconds to address:port; every `markEvery`-th one (0: none)
// goes to 255.255.255.255:50000 with the unit text `mark` instead.
Sender startSender(const char *address, quint16 port, int rate, double seconds, const QByteArray &payload,
                   int markEvery = 0, const QByteArray &mark = {});
// The same with datagrams taken from payloads in turn, all to address:port.
Sender startMixSender(const char *address, quint16 port, int rate, double seconds,
                      const std::vector<QByteArray> &payloads);
// Starts a program (argv[0] a path) in the peer namespace; its pid.
pid_t startInPeer(const std::vector<QByteArray> &argv);
// What a shell command prints when run in the peer namespace.
QByteArray peerOutput(const QByteArray &command);
// Waits for the child; the number of datagrams it sent, or -1.
long long finishSender(const Sender &s);

// Processor seconds (user + system) used so far by this process, or by a child.
double processCpuSeconds(pid_t pid = 0);

} // namespace Flood
