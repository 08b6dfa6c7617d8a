/*
 * Sets up the laptop's links and namespaces with shell ip commands, and removes them by deleting
 * both namespaces. The constructor derives unique names, runs the set-up steps in order and waits
 * for both links to come up; ok() and error() report the result. The other methods act on the
 * stored names.
 */
#include "laptop.h"
#include "private_network.h"

#include <QProcess>
#include <unistd.h>

using PrivateNetwork::run;

Laptop::Laptop(const QString &tag) : Laptop(tag, Options{}) {}

Laptop::Laptop(const QString &tag, const Options &options)
{
    // Removed links vanish a little after their namespace: every laptop of a
    // process gets names of its own.
    static int made = 0;
    // The id is the pid's last five digits plus the last digit of a per-process counter, so ids
    // repeat every ten laptops. For example, pid 4242 on its third laptop gives "42422".
    const QString id = QStringLiteral("%1%2").arg(::getpid() % 100000).arg(made++ % 10);
    m_lan = QStringLiteral("lan%1").arg(id);
    m_wifi = QStringLiteral("wifi%1").arg(id);
    m_unitNs = QStringLiteral("vt-%1-unit-%2").arg(tag, id);
    m_wifiNs = QStringLiteral("vt-%1-wifi-%2").arg(tag, id);
    const QString unitEnd = QStringLiteral("ulan%1").arg(id);
    const QString wifiEnd = QStringLiteral("uwifi%1").arg(id);
    // Each veth peer is made directly in its namespace, which leaves the laptop's ends here. The
    // order matters because later steps name what earlier ones made. The last step is a no-op
    // "true" when the Wi-Fi must not hold the default route.
    const QStringList steps = {
        QStringLiteral("ip netns add %1").arg(m_unitNs),
        QStringLiteral("ip netns add %1").arg(m_wifiNs),
        QStringLiteral("ip link add %1 type veth peer name %2 netns %3").arg(m_lan, unitEnd, m_unitNs),
        QStringLiteral("ip link add %1 type veth peer name %2 netns %3").arg(m_wifi, wifiEnd, m_wifiNs),
        QStringLiteral("ip addr add %1/24 dev %2 && ip link set %2 up").arg(lanAddress(), m_lan),
        QStringLiteral("ip addr add %1/24 dev %2 && ip link set %2 up").arg(wifiAddress(), m_wifi),
        QStringLiteral("ip netns exec %1 sh -c 'ip link set lo up && ip addr add %2 dev %3 && ip link set %3 up && "
                       "ip route add default dev %3'")
            .arg(m_unitNs, options.unitAddress, unitEnd),
        QStringLiteral("ip netns exec %1 sh -c 'ip link set lo up && ip addr add 169.254.40.2/24 dev %2 && "
                       "ip link set %2 up && ip route add default dev %2'")
            .arg(m_wifiNs, wifiEnd),
        options.wifiHoldsDefaultRoute ? QStringLiteral("ip route replace default via 169.254.40.2 dev %1").arg(m_wifi)
                                      : QStringLiteral("true"),
    };
    for (const QString &step : steps) {
        // Stops at the first failing step and leaves m_ok false; the destructor still deletes both
        // namespace names.
        if (!run(step)) {
            m_error = QStringLiteral("laptop set-up failed at: ") + step;
            return;
        }
    }
    m_ok = PrivateNetwork::waitUntilUp(m_lan) && PrivateNetwork::waitUntilUp(m_wifi);
    if (!m_ok)
        m_error = QStringLiteral("the laptop's links did not come up");
}

Laptop::~Laptop()
{
    // Removing a namespace takes its veth pair with it.
    run(QStringLiteral("ip netns del %1").arg(m_unitNs));
    run(QStringLiteral("ip netns del %1").arg(m_wifiNs));
}

int Laptop::openWifiSocket(quint16 port) const
{
    return PrivateNetwork::openUdpSocketIn(m_wifiNs, port);
}

bool Laptop::setLanUp(bool up) const
{
    if (!run(QStringLiteral("ip link set %1 %2").arg(m_lan, up ? QStringLiteral("up") : QStringLiteral("down"))))
        return false;
    // Going down succeeds with the command; going up also waits for the carrier.
    return !up || PrivateNetwork::waitUntilUp(m_lan);
}

bool Laptop::setReversePathFilter(int lan, int all) const
{
    // The kernel applies the larger of the lan and all values, so both are set together.
    return run(QStringLiteral("sysctl -qw net.ipv4.conf.%1.rp_filter=%2 net.ipv4.conf.all.rp_filter=%3")
                   .arg(m_lan).arg(lan).arg(all));
}

bool Laptop::startSimulator(QProcess &process, const QString &program, const QStringList &arguments) const
{
    // ip netns exec runs program inside the unit namespace, with the arguments following it
    // unchanged.
    process.start(QStringLiteral("ip"), QStringList{QStringLiteral("netns"), QStringLiteral("exec"), m_unitNs, program}
                                            + arguments);
    return process.waitForStarted();
}
