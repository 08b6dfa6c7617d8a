#pragma once
// The monitor's choices: local IPv4 addresses for the raw-socket monitor,
// and the packet library's adapters with their names, versions and addresses.
#include "packet_lib.h"
#include <QString>
#include <QStringList>

// IPv4 addresses of the interfaces that are up and not loopback, in the
// system's order; "127.0.0.1" alone when there is none (the start-up warning
// watches for it). Raises VeltraError when the system cannot list them.
QStringList LocalAddressList();

// Packet-library routines: errors come back as texts, never raised.
// "Cannot load packet.dll" without a library.
int ReadAdapterNames(const PacketApi *lib, QStringList *names, QStringList *descriptions, QString &error);
int ReadAdapterAddresses(const PacketApi *lib, const QString &adapter, QStringList *addresses,
                         QStringList *masks, QStringList *broadcasts, QString &error);
QString DriverVersionText(const PacketApi *lib);
QString PacketVersionText(const PacketApi *lib);

// The adapter the window selects first: past every leading entry whose
// description mentions "dial", but never past the last; -1 for no entries.
int InitialAdapterIndex(const QStringList &descriptions);

inline const QString kNoPacketLibrary = QStringLiteral("Cannot load packet.dll");
