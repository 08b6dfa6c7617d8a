#include "link_diagnosis.h"
#include "reply_parsing.h"
#include "unit_text.h"

#include <QFile>

void LinkDiagnosis::heardByProgram(int interfaceIndex, const QDateTime &when)
{
    m_heardOn.insert(interfaceIndex);
    m_lastHeard = when;
}

void LinkDiagnosis::seenOnWire(int interfaceIndex, const QByteArray &unitId, quint32 sourceAddress)
{
    m_seenOn.insert(interfaceIndex, WireHeartbeat{unitId, sourceAddress});
}

void LinkDiagnosis::setCaptureState(bool available, const QString &problem)
{
    m_captureAvailable = available;
    m_captureProblem = problem;
}

int LinkDiagnosis::reversePathFilter(const QByteArray &interfaceName, const QString &confRoot)
{
    QFile f(confRoot + QLatin1Char('/') + QString::fromLocal8Bit(interfaceName) + QStringLiteral("/rp_filter"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    bool ok = false;
    const int value = f.read(64).trimmed().toInt(&ok); // one small number
    return ok ? value : -1;
}

QList<LinkDiagnosis::InterfaceReport> LinkDiagnosis::report(const QList<LocalInterface> &interfaces,
                                                            const QString &confRoot) const
{
    QList<InterfaceReport> result;
    for (const LocalInterface &i : interfaces)
        result << InterfaceReport{i, m_heardOn.contains(i.index), m_seenOn.contains(i.index),
                                  reversePathFilter(i.name, confRoot)};
    return result;
}

QMap<int, WireHeartbeat> LinkDiagnosis::droppedBeforeProgram() const
{
    QMap<int, WireHeartbeat> result;
    for (auto it = m_seenOn.cbegin(); it != m_seenOn.cend(); ++it)
        if (!m_heardOn.contains(it.key()))
            result.insert(it.key(), it.value());
    return result;
}

QStringList LinkDiagnosis::advice(const QList<LocalInterface> &interfaces, const QDateTime &now,
                                  const QString &confRoot) const
{
    using LocalInterfaces::dottedAddress;
    // Most telling first: the list box shows only a few lines.
    QStringList lines;
    const auto dropped = droppedBeforeProgram();
    for (auto it = dropped.cbegin(); it != dropped.cend(); ++it) {
        const LocalInterface *where = nullptr;
        for (const LocalInterface &i : interfaces)
            if (i.index == it.key())
                where = &i;
        QByteArray name = where ? where->name : LocalInterfaces::nameOf(it.key());
        if (name.isEmpty())
            name = "interface " + QByteArray::number(it.key());
        const QString ifName = QString::fromLocal8Bit(name);
        // The id is whatever the heartbeat's sender put there.
        const QString unit = UnitText::forTerminal(ReplyParsing::unitEntry(it->unitId));
        const int own = reversePathFilter(name, confRoot);
        const int all = reversePathFilter("all", confRoot);
        const bool outsideSubnet = where && where->netmask
            && (it->sourceAddress & where->netmask) != (where->address & where->netmask);
        // The fix first: the list box shows only a few lines (its tool tip all).
        QString line = QStringLiteral("Unit %1 sends heartbeats on %2 that never reach this program ").arg(unit, ifName);
        const QString from = QStringLiteral("From %1%2").arg(dottedAddress(it->sourceAddress),
                                                             outsideSubnet ? QStringLiteral(", outside %1's subnet").arg(ifName)
                                                                           : QString());
        if (std::max(own, all) > 0)
            line += QStringLiteral("(reverse-path filter). Fix: sysctl -w net.ipv4.conf.%1.rp_filter=0 "
                                   "net.ipv4.conf.all.rp_filter=0 (or open UDP port 50000 in the firewall). "
                                   "%2; rp_filter %1=%3, all=%4: the larger counts.")
                        .arg(ifName, from).arg(own).arg(all);
        else
            line += QStringLiteral("(a firewall). Fix: open UDP port 50000 (incoming) in the firewall. %1.").arg(from);
        lines << line;
    }

    const QDateTime since = m_lastHeard.isValid() ? m_lastHeard : m_started;
    const qint64 silent = since.secsTo(now);
    if (silent >= ChecklistAfterSeconds) {
        lines << QStringLiteral("No unit heard for %1 s. Check: the unit is powered (lights on); the Ethernet cable "
                                "runs from the unit to this PC or its switch; this PC's interface to the unit is up "
                                "and has an address.")
                     .arg(silent);
        if (!m_captureAvailable && dropped.isEmpty())
            lines << QStringLiteral("Can't look for heartbeats the system drops (%1): the program needs cap_net_raw for that.")
                         .arg(m_captureProblem);
    }

    QStringList listening;
    for (const LocalInterface &i : interfaces)
        if (!i.loopback)
            listening << QStringLiteral("%1 %2%3").arg(QString::fromLocal8Bit(i.name), dottedAddress(i.address),
                                                     i.up ? QString() : QStringLiteral(" (down)"));
    lines << (listening.isEmpty() ? QStringLiteral("Listening for units: no network interface has an address.")
                                  : QStringLiteral("Listening for units on: ") + listening.join(QStringLiteral(", ")));
    return lines;
}
