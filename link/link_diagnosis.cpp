/*
 * Collects evidence about why units don't show and turns it into findings. heardByProgram and
 * seenOnWire record, per interface index, the heartbeats that reach the UDP socket and those the
 * packet capture sees; droppedBeforeProgram is the difference between the two. findings combines
 * that with the interface flags, the rp_filter values read under confRoot, and the silence since
 * the last heartbeat. advice, lines and fixLines only reshape what findings returns. Nothing is
 * ever cleared, so an interface once seen or heard stays so for the object's life.
 */
#include "link_diagnosis.h"
#include "reply_parsing.h"
#include "unit_text.h"

#include <QCoreApplication>
#include <QFile>

void LinkDiagnosis::heardByProgram(int interfaceIndex, const QDateTime &when)
{
    // Only the index is kept per interface, but the time is the latest over all interfaces, and
    // the checklist's silence counts from it.
    m_heardOn.insert(interfaceIndex);
    m_lastHeard = when;
}

void LinkDiagnosis::seenOnWire(int interfaceIndex, const QByteArray &unitId, quint32 sourceAddress)
{
    // insert replaces any earlier entry, so each interface keeps only the latest unit and source
    // seen on it.
    m_seenOn.insert(interfaceIndex, WireHeartbeat{unitId, sourceAddress});
}

void LinkDiagnosis::setCaptureState(bool available, const QString &problem, bool forLackOfRight)
{
    m_captureAvailable = available;
    m_captureProblem = problem;
    // A missing right is recorded only while the capture is unavailable; forLackOfRight passed
    // with available true is dropped.
    m_captureLacksRight = !available && forLackOfRight;
}

int LinkDiagnosis::reversePathFilter(const QByteArray &interfaceName, const QString &confRoot)
{
    // For "eth0" and the default root, this reads /proc/sys/net/ipv4/conf/eth0/rp_filter; "all"
    // gives the machine-wide file.
    QFile f(confRoot + QLatin1Char('/') + QString::fromLocal8Bit(interfaceName) + QStringLiteral("/rp_filter"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    bool ok = false;
    const int value = f.read(64).trimmed().toInt(&ok); // one small number
    // An unreadable or non-numeric file gives -1. Since -1 never equals 1, findings then explain
    // the drop by the firewall unless the other value is 1.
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

QList<DiagnosisFinding> LinkDiagnosis::findings(const QList<LocalInterface> &interfaces, const QDateTime &now,
                                                const QString &confRoot, FirewallAdvice::Firewall firewall) const
{
    using LocalInterfaces::dottedAddress;
    QList<DiagnosisFinding> found;
    const auto dropped = droppedBeforeProgram();
    for (auto it = dropped.cbegin(); it != dropped.cend(); ++it) {
        const LocalInterface *where = nullptr;
        for (const LocalInterface &i : interfaces)
            if (i.index == it.key())
                where = &i;
        // An interface missing from the given list is still named through the system, and failing
        // that by its index, as in "interface 7".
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
        const QString from = QStringLiteral("from %1%2").arg(dottedAddress(it->sourceAddress),
                                                             outsideSubnet ? QStringLiteral(", outside %1's subnet").arg(ifName)
                                                                           : QString());
        const QString filters = QStringLiteral("rp_filter %1=%2, all=%3: the larger counts").arg(ifName).arg(own).arg(all);
        // Strict filtering (1) drops them; loose (2) takes a source any route
        // leads back to, which is enough, and it is what the interface alone
        // can be set to, as the larger of its value and all's counts.
        if (std::max(own, all) == 1) {
            // Reached for own 0 with all 1, or own 1 with all 0. Own 2 with all 1 gives 2 and the
            // firewall branch instead. The fix sets only this interface to 2, which then outweighs
            // all's 1.
            found << DiagnosisFinding{
                QStringLiteral("Unit %1 sends heartbeats on %2 that the reverse-path filter drops before they reach "
                               "this program (%3; %4). Loose filtering (2) lets them in.")
                    .arg(unit, ifName, from, filters),
                {QStringLiteral("sudo sysctl -w net.ipv4.conf.%1.rp_filter=2").arg(ifName),
                 QStringLiteral("# to keep it after a restart:"),
                 QStringLiteral("echo 'net.ipv4.conf.%1.rp_filter = 2' | sudo tee /etc/sysctl.d/60-veltra-%1.conf")
                     .arg(ifName)}};
        } else {
            // Here the filter lets the heartbeats pass (0, 2 or unreadable), so the firewall in
            // use is named and its own commands are offered.
            found << DiagnosisFinding{
                QStringLiteral("Unit %1 sends heartbeats on %2 that never reach this program: the firewall (%3) drops "
                               "them (%4; %5).")
                    .arg(unit, ifName, FirewallAdvice::name(firewall), from, filters),
                FirewallAdvice::openPortCommands(firewall, name)};
        }
    }

    for (const LocalInterface &i : interfaces) {
        // Loopback is left out here and in the listening line below.
        if (i.loopback)
            continue;
        const QString ifName = QString::fromLocal8Bit(i.name);
        // Switched off takes precedence over no link, so each interface gives at most one of these
        // findings.
        if (!i.up)
            found << DiagnosisFinding{QStringLiteral("%1 is switched off.").arg(ifName),
                                      {QStringLiteral("sudo ip link set %1 up").arg(ifName)}};
        else if (!i.running)
            found << DiagnosisFinding{QStringLiteral("%1 has no link: plug the Ethernet cable into the unit (or its "
                                                     "switch) and into this PC, and see that the port's lights come on.")
                                          .arg(ifName),
                                      {}};
    }

    // Silence counts from the last heartbeat heard, or from construction when none came.
    // Heartbeats seen only on the wire don't reset it.
    const QDateTime since = m_lastHeard.isValid() ? m_lastHeard : m_started;
    const qint64 silent = since.secsTo(now);
    // With ChecklistAfterSeconds 10, a start at 12:00:00 with nothing heard reaches this block at
    // 12:00:10.
    if (silent >= ChecklistAfterSeconds) {
        // Units seen on the wire are powered and cabled: the findings above say why they don't show.
        if (m_seenOn.isEmpty())
            found << DiagnosisFinding{
                QStringLiteral("No unit heard for %1 s. Check: the unit is powered (lights on); the Ethernet cable "
                               "runs from the unit to this PC or its switch; this PC's interface to the unit is up "
                               "and has an address.")
                    .arg(silent),
                {}};
        // The setcap line names the executable that is running now, so pasting it grants the right
        // to this very binary.
        if (!m_captureAvailable && m_captureLacksRight)
            found << DiagnosisFinding{
                QStringLiteral("Could not check whether the system drops unit heartbeats (reverse-path filter or "
                               "firewall): looking at the wire needs a packet socket, which needs the cap_net_raw "
                               "right (%1).")
                    .arg(m_captureProblem),
                {QStringLiteral("sudo setcap cap_net_raw+ep %1").arg(QCoreApplication::applicationFilePath())}};
        else if (!m_captureAvailable)
            found << DiagnosisFinding{QStringLiteral("Could not check whether the system drops unit heartbeats "
                                                     "(reverse-path filter or firewall): %1.")
                                          .arg(m_captureProblem),
                                      {}};
    }

    QStringList listening;
    for (const LocalInterface &i : interfaces)
        if (!i.loopback)
            listening << QStringLiteral("%1 %2%3").arg(QString::fromLocal8Bit(i.name), dottedAddress(i.address),
                                                     !i.up          ? QStringLiteral(" (off)")
                                                     : !i.running ? QStringLiteral(" (no link)")
                                                                  : QString());
    // Appended unconditionally at the end, so even when nothing is wrong the list holds this one
    // entry.
    found << DiagnosisFinding{listening.isEmpty() ? QStringLiteral("Listening for units: no network interface has an address.")
                                                  : QStringLiteral("Listening for units on: ") + listening.join(QStringLiteral(", ")),
                              {}};
    return found;
}

QStringList LinkDiagnosis::advice(const QList<LocalInterface> &interfaces, const QDateTime &now,
                                  const QString &confRoot, FirewallAdvice::Firewall firewall) const
{
    QStringList texts;
    // Each call computes the findings afresh, reading the rp_filter files again.
    for (const DiagnosisFinding &f : findings(interfaces, now, confRoot, firewall))
        texts << f.text;
    return texts;
}

QStringList LinkDiagnosis::lines(const QList<DiagnosisFinding> &findings)
{
    QStringList result;
    for (const DiagnosisFinding &f : findings) {
        result << f.text;
        for (const QString &line : f.fix)
            result << QStringLiteral("    ") + line;
    }
    return result;
}

QStringList LinkDiagnosis::fixLines(const QList<DiagnosisFinding> &findings)
{
    QStringList result;
    // The "#" note lines are kept, so the result can be pasted as a script in order.
    for (const DiagnosisFinding &f : findings)
        result << f.fix;
    return result;
}
