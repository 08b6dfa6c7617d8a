#pragma once
// The desktop keyring (the Secret Service: GNOME Keyring, KWallet) through
// QtKeychain. The saved defaults' pass phrase and WEP keys rest there when
// it can be reached, instead of scrambled in the settings file, where fixed
// keys are obfuscation only. The calls wait for the keyring (which may ask
// to be unlocked) while the event loop runs, user input excepted.
#include <QByteArray>
#include <QString>

namespace Keyring {

enum class Outcome {
    Done,
    NotFound,    // read: the keyring holds no such item
    Unavailable, // no keyring, or it refused: error says why
};

struct Reply {
    Outcome outcome = Outcome::Unavailable;
    QByteArray data; // read: the item
    QString error;
};

// The item of the defaults saved in that settings file: each file has its own.
QString defaultsKey(const QString &settingsPath);

Reply read(const QString &key);
Reply write(const QString &key, const QByteArray &data);

} // namespace Keyring
