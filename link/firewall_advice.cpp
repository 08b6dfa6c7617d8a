/*
 * Picks the firewall that the machine under a given root runs, and turns that choice into a
 * display name and into shell lines that let UDP port 50000 in on one interface. inUse reads only
 * files under the root, so a test can point it at a folder tree. name and openPortCommands depend
 * on nothing but their arguments.
 */
#include "firewall_advice.h"

#include <QFile>
#include <QFileInfo>

namespace FirewallAdvice {

Firewall inUse(const QString &root)
{
    // Only one trailing slash is dropped, so "/tmp/t/" and "/tmp/t" build the same paths, and the
    // default "/" becomes empty rather than giving "//run/firewalld.pid".
    const QString base = root.endsWith(QLatin1Char('/')) ? root.chopped(1) : root;
    // A firewalld pid file under either run folder decides at once, before ufw's settings are
    // read, so firewalld wins when both firewalls are present.
    if (QFileInfo::exists(base + QStringLiteral("/run/firewalld.pid"))
        || QFileInfo::exists(base + QStringLiteral("/var/run/firewalld.pid")))
        return Firewall::Firewalld;
    QFile ufw(base + QStringLiteral("/etc/ufw/ufw.conf"));
    if (ufw.open(QIODevice::ReadOnly)) {
        // A short settings file; ENABLED=yes when ufw loads its rules at boot.
        for (const QByteArray &line : ufw.read(64 * 1024).split('\n')) {
            const QByteArray l = line.trimmed();
            if (l.startsWith("ENABLED=")) {
                // Quotes are stripped and the value lowered, so ENABLED="YES" and ENABLED='yes'
                // both count. A line saying no lets the loop read on.
                const QByteArray value = l.mid(8).replace('"', "").replace('\'', "").trimmed().toLower();
                if (value == "yes")
                    return Firewall::Ufw;
            }
        }
    }
    // No pid file, no readable ufw.conf, or no ENABLED line saying yes all end here.
    return Firewall::Nftables;
}

QString name(Firewall firewall)
{
    switch (firewall) {
    case Firewall::Ufw: return QStringLiteral("ufw");
    case Firewall::Firewalld: return QStringLiteral("firewalld");
    case Firewall::Nftables: break;
    }
    return QStringLiteral("nftables");
}

QStringList openPortCommands(Firewall firewall, const QByteArray &interfaceName)
{
    const QString in = QString::fromLocal8Bit(interfaceName);
    switch (firewall) {
    case Firewall::Ufw:
        // ufw keeps its rules itself.
        return {QStringLiteral("sudo ufw allow in on %1 proto udp to any port 50000").arg(in)};
    case Firewall::Firewalld:
        return {QStringLiteral("sudo firewall-cmd --add-port=50000/udp"),
                QStringLiteral("# to keep it after a restart:"),
                QStringLiteral("sudo firewall-cmd --permanent --add-port=50000/udp")};
    case Firewall::Nftables: break;
    }
    return {QStringLiteral("sudo nft insert rule inet filter input iifname %1 udp dport 50000 accept").arg(in),
            QStringLiteral("# to keep it after a restart, add \"iifname %1 udp dport 50000 accept\" to the input "
                           "chain in /etc/nftables.conf")
                .arg(in)};
}

} // namespace FirewallAdvice
