/*
 * Plans which interfaces a broadcast leaves through and runs the caller's send once per way,
 * gathering failures so that they are raised only after every way was tried.
 */
#include "send_out_of_each.h"
#include "local_interfaces.h"
#include "send_error.h"
#include "winsock_errors.h"

#include <cerrno>

namespace SendOutOfEach {

QList<SendWay> waysFor(int interfaceIndex)
{
    QList<SendWay> ways;
    // A given index yields that one way even when its name can no longer be found.
    if (interfaceIndex > 0) {
        QByteArray name = LocalInterfaces::nameOf(interfaceIndex);
        if (name.isEmpty()) // gone since the unit was heard
            name = "interface " + QByteArray::number(interfaceIndex);
        ways.append({interfaceIndex, name});
        return ways;
    }
    for (const LocalInterface &i : LocalInterfaces::broadcastInterfaces())
        ways.append({i.index, i.name});
    if (ways.isEmpty())
        ways.append({0, QByteArray()}); // the system says why there is no way out
    return ways;
}

void run(const QList<SendWay> &ways, qsizetype datagramSize, const std::function<ssize_t(int)> &send)
{
    QList<InterfaceSendFailure> failures;
    bool tooBig = false;
    bool cut = false;
    for (const SendWay &way : ways) {
        const ssize_t sent = send(way.interfaceIndex);
        if (sent < 0) {
            // errno is read at once, before anything else can overwrite it.
            const int err = errno;
            if (err == EMSGSIZE) {
                tooBig = true;
                continue;
            }
            const int code = winsockErrorFromErrno(err);
            failures.append({way.interfaceName, code, winsockErrorDescription(code), err});
        } else if (sent != datagramSize) {
            cut = true;
        }
    }
    // Only one error is raised: too big beats a cut send, which beats interface failures; EMSGSIZE
    // never enters the SendError list.
    if (tooBig)
        throw VeltraError(QStringLiteral("Package Size Too Big."), SystemErrorText(EMSGSIZE));
    if (cut)
        throw VeltraError(QStringLiteral("Not all bytes sent."));
    if (!failures.isEmpty())
        throw SendError(failures);
}

} // namespace SendOutOfEach
