#pragma once
// Why no unit shows: the interfaces the program listens on, whether unit
// heartbeats reach its UDP socket and whether the capture sees them on the
// wire, the reverse-path filter settings, and the advice that follows. No
// widgets: the window's empty unit list and the command line both use it.
#include "firewall_advice.h"
#include "local_interfaces.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QSet>
#include <QStringList>

struct WireHeartbeat {
    QByteArray unitId;
    quint32 sourceAddress = 0; // host order
};

// One thing found wrong, or to check: what and how it was found, and the
// shell lines that mend it (with sudo; a line starting with "#" says what
// the next ones do), ready to paste.
struct DiagnosisFinding {
    QString text;
    QStringList fix;
    bool operator==(const DiagnosisFinding &) const = default;
};

class LinkDiagnosis {
public:
    // Seconds without any heartbeat after which the checklist shows.
    static constexpr int ChecklistAfterSeconds = 10;

    explicit LinkDiagnosis(const QDateTime &started = QDateTime::currentDateTimeUtc()) : m_started(started) {}

    // A heartbeat reached the program's UDP socket through this interface.
    void heardByProgram(int interfaceIndex, const QDateTime &when = QDateTime::currentDateTimeUtc());
    // The capture saw a unit's heartbeat arrive on this interface.
    void seenOnWire(int interfaceIndex, const QByteArray &unitId, quint32 sourceAddress);
    // Whether the capture could look at all; the reason when not, and
    // whether that is for lack of the cap_net_raw right.
    void setCaptureState(bool available, const QString &problem = {}, bool forLackOfRight = false);

    // The reverse-path filter of an interface ("all" for the machine-wide
    // value) as /proc says; -1 when it can't be read. The root folder is for tests.
    static int reversePathFilter(const QByteArray &interfaceName,
                                 const QString &confRoot = QStringLiteral("/proc/sys/net/ipv4/conf"));

    // Per interface, what a report (the command line's doctor) lists.
    struct InterfaceReport {
        LocalInterface interface;
        bool heardByProgram = false; // unit heartbeats reached the UDP socket there
        bool seenOnWire = false;     // the capture saw unit heartbeats there
        int reversePathFilter = -1;  // its own value; the larger of it and all counts
    };
    QList<InterfaceReport> report(const QList<LocalInterface> &interfaces,
                                  const QString &confRoot = QStringLiteral("/proc/sys/net/ipv4/conf")) const;
    bool captureAvailable() const { return m_captureAvailable; }
    QString captureProblem() const { return m_captureProblem; }

    // Interfaces where the capture saw heartbeats that the program never
    // received, each with the latest unit seen there.
    QMap<int, WireHeartbeat> droppedBeforeProgram() const;

    // What to show while no unit is listed, most telling first: heartbeats
    // the system drops (reverse-path filter or firewall, with the fix for
    // the firewall in use), interfaces without a link, after
    // ChecklistAfterSeconds the checklist (unless units were seen on the
    // wire) and what could not be checked; last the interfaces listened on.
    QList<DiagnosisFinding> findings(const QList<LocalInterface> &interfaces,
                                     const QDateTime &now = QDateTime::currentDateTimeUtc(),
                                     const QString &confRoot = QStringLiteral("/proc/sys/net/ipv4/conf"),
                                     FirewallAdvice::Firewall firewall = FirewallAdvice::inUse()) const;
    // The findings' texts alone.
    QStringList advice(const QList<LocalInterface> &interfaces, const QDateTime &now = QDateTime::currentDateTimeUtc(),
                       const QString &confRoot = QStringLiteral("/proc/sys/net/ipv4/conf"),
                       FirewallAdvice::Firewall firewall = FirewallAdvice::inUse()) const;
    // Every finding's text, then its fix lines indented, for a terminal or a
    // clipboard.
    static QStringList lines(const QList<DiagnosisFinding> &findings);
    // Every fix line of the findings, in order.
    static QStringList fixLines(const QList<DiagnosisFinding> &findings);

private:
    QDateTime m_started;
    QDateTime m_lastHeard;
    QSet<int> m_heardOn;
    QMap<int, WireHeartbeat> m_seenOn;
    bool m_captureAvailable = false;
    bool m_captureLacksRight = false;
    QString m_captureProblem = QStringLiteral("not started");
};
