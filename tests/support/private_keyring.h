#pragma once
// A desktop keyring of the test's own: a private D-Bus session bus and a
// gnome-keyring-daemon on it whose login keyring is created and unlocked
// with a test password, its files in a temporary folder. The test process
// and the programs it starts use it through DBUS_SESSION_BUS_ADDRESS; no
// keyring of the one running the tests is touched.
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class PrivateKeyring {
public:
    explicit PrivateKeyring(const QString &password);
    ~PrivateKeyring();
    bool ok() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }
    QString busAddress() const { return m_address; }

    // Runs secret-tool on this keyring ("lookup" or "clear", then attribute
    // name/value pairs): what the keyring holds, read and changed apart from
    // the program's own code. Its standard output.
    QByteArray secretTool(const QStringList &args) const;

private:
    bool waitForKeyring();
    QTemporaryDir m_dir;
    QProcess m_bus;
    QProcess m_keyring;
    QString m_address;
    QString m_error;
};
