#pragma once
// A technician's laptop, in namespaces: the test process's own namespace is
// the laptop, with two veth links: "lan" to a namespace where a unit lives
// (the simulator runs there) and "wifi" to a namespace standing in for the
// wireless network, which can hold the default route. Link-local addresses
// only (169.254.x.y), in /24 subnets so the two links stay apart. Call
// PrivateNetwork::enter(false) first; the destructor removes both namespaces.
#include <QString>
#include <QStringList>

class QProcess;

class Laptop {
public:
    struct Options {
        bool wifiHoldsDefaultRoute = true;
        // The unit's address and prefix; one outside the lan subnet
        // (169.254.30.0/24) makes its heartbeats fall foul of rp_filter.
        QString unitAddress = QStringLiteral("169.254.30.2/24");
    };
    explicit Laptop(const QString &tag);
    Laptop(const QString &tag, const Options &options);
    ~Laptop();
    Laptop(const Laptop &) = delete;
    Laptop &operator=(const Laptop &) = delete;

    bool ok() const { return m_ok; }
    QString error() const { return m_error; }

    QString lanInterface() const { return m_lan; }   // the laptop's end toward the unit
    QString wifiInterface() const { return m_wifi; } // the laptop's end toward the Wi-Fi
    QString unitNamespace() const { return m_unitNs; }
    QString wifiNamespace() const { return m_wifiNs; }
    static QString lanAddress() { return QStringLiteral("169.254.30.1"); }
    static QString wifiAddress() { return QStringLiteral("169.254.40.1"); }

    // A socket bound to port in the Wi-Fi namespace: whatever reaches the
    // Wi-Fi side arrives there. -1 on failure.
    int openWifiSocket(quint16 port) const;
    // Takes the lan link down or up again (the cable pulled and put back).
    bool setLanUp(bool up) const;
    // Sets the laptop's reverse-path filter for the lan link and for all.
    bool setReversePathFilter(int lan, int all) const;

    // Starts veltra-unit-sim (its path) in the unit's namespace with the
    // given extra arguments; the caller owns the process.
    bool startSimulator(QProcess &process, const QString &program, const QStringList &arguments) const;

private:
    QString m_lan, m_wifi, m_unitNs, m_wifiNs, m_error;
    bool m_ok = false;
};
