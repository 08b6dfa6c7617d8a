#pragma once
// Reading the simulator's command-line lists into units and networks.
#include "sim_unit.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace SimOptions {

// "SSID:SIGNAL[:SECRET[:KIND[:BSSID]]],..." : entries split at ",", fields at
// ":", a backslash takes the next character literally (for ":" "," "\" in an
// SSID). KIND is wpa (SECRET is the pass phrase), wep (SECRET is the key in
// hexadecimal digits) or open; without KIND a network is wpa when it has a
// SECRET, open otherwise. BSSID is 12 hexadecimal digits.
std::optional<QList<SimWifiNetwork>> parseNetworks(const QByteArray &list, QString *error);

// "0011AABBCCDD,00:11:AA:BB:CC:DE": 12 hexadecimal digits each, colons allowed.
std::optional<QList<QByteArray>> parseIds(const QByteArray &list, QString *error);

// "2.5.0,2.4.9": printable characters other than ",", space and ":".
std::optional<QList<QByteArray>> parseFirmware(const QByteArray &list, QString *error);

// A command keyword as units know them: upper- or lower-case letters only.
bool isCommandKeyword(const QByteArray &text);

// "SETSSID,SETPSK": set-command keywords (upper-case letters), for units
// that take these commands without keeping them.
std::optional<QList<QByteArray>> parseIgnoredCommands(const QByteArray &list, QString *error);

// count units (0 means as many as ids, at least 1): ids in order, then
// generated ones; firmware in order, the last repeated; every unit hears the
// same networks and starts unprogrammed.
std::optional<QList<SimUnit>> buildUnits(int count, const QList<QByteArray> &ids, const QList<QByteArray> &firmware,
                                         const QList<SimWifiNetwork> &networks, QString *error);

} // namespace SimOptions
