/*
 * Starts a private dbus-daemon from a generated config and reads its address. It then starts
 * gnome-keyring-daemon on that bus with the password on stdin, and polls the bus until the secrets
 * service name is owned. Each failing step sets m_error and returns, so ok() turns false and later
 * steps are skipped. The destructor stops the keyring before the bus, and secretTool runs against
 * the stored address.
 */
#include "private_keyring.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>
#include <csignal>
#include <sys/prctl.h>

namespace {

// A session bus that only this test's programs know of.
const char BusConfig[] = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

// The daemons end with the test, also when it dies before its destructors.
void endWithTheTest(QProcess &p)
{
    // The modifier runs in the child before exec, so the kernel sends it SIGTERM when the thread
    // that started it ends.
    p.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

void stop(QProcess &p)
{
    if (p.state() == QProcess::NotRunning)
        return;
    p.terminate();
    // Gives the daemon five seconds to end after SIGTERM, then kills it.
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished(5000);
    }
}

} // namespace

PrivateKeyring::PrivateKeyring(const QString &password)
{
    for (const char *tool : {"dbus-daemon", "dbus-send", "gnome-keyring-daemon", "secret-tool"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty()) {
            m_error = QStringLiteral("%1 is missing (packages dbus, gnome-keyring, libsecret-tools)").arg(QLatin1String(tool));
            return;
        }
    }
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    QFile config(m_dir.filePath(QStringLiteral("bus.conf")));
    if (!config.open(QIODevice::WriteOnly)
        || config.write(QString::fromLatin1(BusConfig).arg(m_dir.path()).toUtf8()) <= 0) {
        m_error = QStringLiteral("can't write the bus configuration");
        return;
    }
    config.close();
    endWithTheTest(m_bus);
    endWithTheTest(m_keyring);
    // --print-address=1 writes the bus address as one line on standard output, which is read next.
    m_bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config.fileName(),
                                                QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!m_bus.waitForStarted(5000)) {
        m_error = QStringLiteral("dbus-daemon did not start");
        return;
    }
    QDeadlineTimer deadline(10000);
    // Waits up to ten seconds for that line, giving up early if the daemon exits; an empty read
    // leaves the address empty and fails below.
    while (!m_bus.canReadLine() && !deadline.hasExpired() && m_bus.state() == QProcess::Running)
        m_bus.waitForReadyRead(100);
    m_address = QString::fromUtf8(m_bus.readLine()).trimmed();
    if (m_address.isEmpty()) {
        m_error = QStringLiteral("dbus-daemon gave no address");
        return;
    }
    // Set for the test process itself, so its own keyring calls, and programs started with the
    // system environment, use this bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());

    // The keyring's files go to the temporary folder, not the user's home.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    env.insert(QStringLiteral("HOME"), m_dir.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
    env.remove(QStringLiteral("DISPLAY"));
    m_keyring.setProcessEnvironment(env);
    m_keyring.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // --unlock reads the login password from standard input.
    m_keyring.start(QStringLiteral("gnome-keyring-daemon"),
                    {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
    if (!m_keyring.waitForStarted(5000)) {
        m_error = QStringLiteral("gnome-keyring-daemon did not start");
        return;
    }
    // The password goes in whole, then the end of input that makes the
    // daemon go on (a write waits for the event loop otherwise).
    m_keyring.write(password.toUtf8());
    m_keyring.waitForBytesWritten(5000);
    m_keyring.closeWriteChannel();
    if (!waitForKeyring())
        m_error = QStringLiteral("gnome-keyring-daemon did not take its name on the bus");
}

bool PrivateKeyring::waitForKeyring()
{
    // Asks the bus about every 100 ms whether the secrets service name has an owner. It keeps
    // asking for up to 15 seconds, or until the keyring daemon exits.
    QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired() && m_keyring.state() == QProcess::Running) {
        QProcess ask;
        ask.start(QStringLiteral("dbus-send"),
                  {QStringLiteral("--bus=") + m_address, QStringLiteral("--print-reply"),
                   QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                   QStringLiteral("org.freedesktop.DBus.NameHasOwner"), QStringLiteral("string:org.freedesktop.secrets")});
        ask.waitForFinished(5000);
        if (ask.readAllStandardOutput().contains("boolean true"))
            return true;
        QThread::msleep(100);
    }
    return false;
}

PrivateKeyring::~PrivateKeyring()
{
    // The keyring goes first, while the bus it is connected to still runs.
    stop(m_keyring);
    stop(m_bus);
}

QByteArray PrivateKeyring::secretTool(const QStringList &args) const
{
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    tool.setProcessEnvironment(env);
    tool.start(QStringLiteral("secret-tool"), args);
    tool.waitForFinished(15000);
    // Only standard output is returned; the exit code is not checked.
    return tool.readAllStandardOutput();
}
