#pragma once
// Opening the link to the units for a command. A command that only asks
// (list, status, survey, version, info, read, watch) works beside another
// program that holds UDP port 50000, such as the window: it hears the units
// through a packet socket and sends from an unbound one. A programming run
// needs the port to itself. When neither way is open, the message names the
// port's holder and says what to do.
#include "unit_transport.h"

#include <QString>
#include <memory>

enum class PortUse {
    Shared, // asking only: beside the port's holder when there is one
    Own,    // programming: the port to itself
};

// The demo transport with --demo; the real one otherwise. Raises VeltraError
// with the message to show when the link can't open.
std::unique_ptr<UnitTransport> OpenUnitTransport(PortUse use);

// "the Veltra Programmer window (pid 1234)", "'nc' (pid 99)", or a
// program this user can't look into.
QString UnitPortHolderText();
