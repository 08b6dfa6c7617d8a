/*
 * Chooses how a command reaches the units. In demo mode it uses the demo transport. Otherwise it
 * uses a UDP transport bound to the units' port, and when that port is taken and the use is
 * Shared, it falls back to a transport that hears through a packet socket. Failures become
 * VeltraError messages that name the port's holder as PortHolder reports it.
 */
#include "port_sharing.h"

#include "cli_command.h"
#include "demo_transport.h"
#include "sim_defaults.h"
#include "port_holder.h"
#include "udp_unit_transport.h"
#include "unit_message.h"
#include "veltra_error.h"

#include <QCoreApplication>

namespace {

std::unique_ptr<UnitTransport> demoTransport()
{
    // The demo host's command and note logs are set to discard everything, and SimDefaults livens
    // the simulated units before the transport is handed out.
    auto demo = std::make_unique<DemoTransport>();
    // The simulated units' own log would mix with the command's output.
    demo->host().setCommandLog([](const QByteArray &) {});
    demo->host().setNoteLog([](const QByteArray &) {});
    SimDefaults::liven(demo->host());
    return demo;
}

} // namespace

QString UnitPortHolderText()
{
    // Only the first holder found is named; an empty list means none could be looked into.
    const QList<PortHolder::Process> holders = PortHolder::holders(UnitMessage::Port);
    if (holders.isEmpty())
        return QStringLiteral("another program (one of another user, which can't be looked into)");
    const PortHolder::Process &p = holders.first();
    // The kernel keeps 15 characters of a command name.
    if (QStringLiteral("veltra-programmer").startsWith(p.name) && p.name.size() >= 15)
        return QStringLiteral("the Veltra Programmer window (pid %1)").arg(p.pid);
    return QStringLiteral("'%1' (pid %2)").arg(p.name).arg(p.pid);
}

std::unique_ptr<UnitTransport> OpenUnitTransport(PortUse use)
{
    if (Cli::demoMode())
        return demoTransport();
    try {
        return std::make_unique<UdpUnitTransport>();
    } catch (const PortInUseError &) {
        const QString holder = UnitPortHolderText();
        if (use == PortUse::Own)
            throw VeltraError(QStringLiteral("UDP port 50000 is held by %1. Programming needs the port to itself: "
                                             "close that program, or program from the window, and run veltra again.")
                                  .arg(holder));
        try {
            // The fallback hears through a packet socket and sends to the broadcast address on the
            // units' port. If it can't open, the message carries the system's reason and the
            // setcap line for this executable.
            return std::make_unique<UdpUnitTransport>(nullptr, UnitMessage::Port, "255.255.255.255",
                                                      UdpUnitTransport::Receive::PacketSocket);
        } catch (const VeltraError &e) {
            throw VeltraError(
                QStringLiteral("UDP port 50000 is held by %1. veltra can work beside it, hearing the units through "
                               "a packet socket, but can't open one: %2. Give veltra that right once with "
                               "'sudo setcap cap_net_raw+ep %3' (the Debian package does), or close that program "
                               "and run veltra again.")
                    .arg(holder, e.systemText(), QCoreApplication::applicationFilePath()));
        }
    }
}
