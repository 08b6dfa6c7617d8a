/*
 * Builds program entries from the settings file the window saved. It reads the file as INI and
 * stops with a usage error when the file is missing, over the size limit or unreadable. When the
 * document names secrets kept in the desktop keyring, it fetches and decodes them, then merges
 * everything over base. Each failure is reported on stderr through Cli::fail and returns nothing.
 */
#include "saved_defaults.h"

#include "cli_command.h"
#include "entry_defaults.h"
#include "ini_file.h"
#include "keyring_store.h"
#include "settings_path.h"

std::optional<ProgramEntries> LoadSavedDefaults(const QString &command, const ProgramEntries &base)
{
    IniDocument doc;
    const QString path = SettingsFilePath();
    switch (ReadIniFile(path, doc)) {
    case IniRead::Ok: break;
    case IniRead::Missing:
        Cli::fail(command,
                  QStringLiteral("no saved defaults: '%1' doesn't exist (SAVE DEFAULTS in the window writes it).").arg(path),
                  Cli::Usage);
        return std::nullopt;
    case IniRead::TooLarge:
        Cli::fail(command, QStringLiteral("the settings file %1 is larger than 1 MiB and is not read.").arg(path),
                  Cli::Usage);
        return std::nullopt;
    case IniRead::Unreadable:
        Cli::fail(command, QStringLiteral("can't read the saved defaults '%1'.").arg(path), Cli::Usage);
        return std::nullopt;
    }
    // A keyring miss only warns: fromKeyring stays empty and is still passed on, so
    // ProgramEntriesFromSettings decides what absent secrets mean.
    SecretValues fromKeyring;
    if (!SecretEntriesInKeyring(doc).isEmpty()) {
        const Keyring::Reply reply = Keyring::read(Keyring::defaultsKey(path));
        if (reply.outcome == Keyring::Outcome::Done)
            fromKeyring = DecodeSecretValues(reply.data);
        else
            Cli::err() << "veltra " << command << ": the saved pass phrase and keys are in the desktop keyring, "
                       << (reply.outcome == Keyring::Outcome::NotFound
                               ? QStringLiteral("which doesn't hold them")
                               : QStringLiteral("which can't be reached: %1").arg(reply.error))
                       << "\n";
        Cli::err().flush();
    }
    QString error;
    const ProgramEntries entries = ProgramEntriesFromSettings(doc, base, &error, &fromKeyring);
    if (!error.isEmpty()) {
        Cli::fail(command, QStringLiteral("%1: %2").arg(path, error), Cli::Usage);
        return std::nullopt;
    }
    return entries;
}
