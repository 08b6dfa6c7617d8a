#pragma once
// Which firewall this machine runs, and the commands that let unit
// heartbeats (UDP port 50000) in through it on one interface.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace FirewallAdvice {

enum class Firewall { Nftables, Ufw, Firewalld };

// firewalld when it runs, else ufw when it is enabled, else nftables (which
// both of them, and iptables on Debian, drive underneath). The root folder
// is for tests.
Firewall inUse(const QString &root = QStringLiteral("/"));

// "nftables", "ufw", "firewalld".
QString name(Firewall firewall);

// Shell lines that open UDP port 50000 on the interface, with sudo, and keep
// the rule after a restart; a line starting with "#" says what follows.
QStringList openPortCommands(Firewall firewall, const QByteArray &interfaceName);

} // namespace FirewallAdvice
