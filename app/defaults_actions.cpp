#include "defaults_actions.h"

#include "entry_defaults.h"
#include "keyring_store.h"
#include "stored_secrets.h"
#include "form_rules.h"
#include "veltra_error.h"
#include "form_values.h"
#include "nice_settings.h"
#include "secret_text.h"
#include "settings_path.h"

#include <QComboBox>
#include <QLineEdit>
#include <cctype>

QStringList WindowStoredProps()
{
    return {
        QStringLiteral("SpecifySSID.text"),  QStringLiteral("SpecifyPassword.text"),
        QStringLiteral("CBPSKorWEP.itemindex"), QStringLiteral("LBNetworkMode.itemindex"),
        QStringLiteral("WLANIp.text"),       QStringLiteral("WLANSubnet.text"),
        QStringLiteral("WLANGateway.text"),  QStringLiteral("DVRIp.text"),
        QStringLiteral("DVRSubnet.text"),    QStringLiteral("DVRGateway.text"),
        QStringLiteral("EditKey1.text"),     QStringLiteral("EditKey2.text"),
        QStringLiteral("EditKey3.text"),     QStringLiteral("EditKey4.text"),
    };
}

QStringList SecretEntries()
{
    return {
        QStringLiteral("SpecifyPassword.text"), QStringLiteral("EditKey1.text"),
        QStringLiteral("EditKey2.text"),        QStringLiteral("EditKey3.text"),
        QStringLiteral("EditKey4.text"),
    };
}

void SetUpWindowSettings(TNiceSettings &settings)
{
    settings.setStoredProps(WindowStoredProps());
    settings.setIniFile(PrepareSettingsPath());
}

QString ToStorageForm(const QString &typed)
{
    return BytesToFormText(StrToHex(ScrambleText(FormTextToBytes(typed), StorageStartKey)));
}

QString FromStorageForm(const QString &stored)
{
    return BytesToFormText(UnscrambleText(HexPairsToStr(FormTextToBytes(stored)), StorageStartKey));
}

void SaveDefaults(TNiceSettings &settings)
{
    // The keyring first: only once it holds the secrets may the file go
    // without them.
    SecretValues typed;
    for (const QString &entry : SecretEntries())
        typed.insert(entry.toLower().toLatin1(), FormTextToBytes(FormEntryText(settings.ownerWidget(), entry)));
    const Keyring::Reply kept = Keyring::write(Keyring::defaultsKey(settings.IniFile()), EncodeSecretValues(typed));
    if (kept.outcome == Keyring::Outcome::Done) {
        settings.Save({}, SecretEntries(), [](IniDocument &doc) { MarkSecretsInKeyring(doc, true); });
        return;
    }
    QHash<QString, QString> stored;
    for (const QString &entry : SecretEntries())
        stored.insert(entry.toLower(), ToStorageForm(FormEntryText(settings.ownerWidget(), entry)));
    settings.Save(stored, {}, [](IniDocument &doc) { MarkSecretsInKeyring(doc, false); });
}

namespace {

// Keys rest without their key type, and a fresh start has "128bit / hex",
// whose edits refuse an ASCII key. A key only an ASCII type takes brings that
// type along, as if the user had picked it, so it loads whole instead of
// being refused. Returns the type's key length, 0 when nothing changed.
int fitKeyTypeToStoredKeys(QWidget *root, const QHash<QString, QString> &stored, const SecretValues &fromKeyring)
{
    auto *type = qobject_cast<QComboBox *>(FindFormControl(root, QStringLiteral("CBAthenticationType")));
    const std::optional<WepKeyType> current = type ? WepKeyTypeAt(type->currentIndex()) : std::nullopt;
    QWidget *firstKey = FindFormControl(root, QStringLiteral("EditKey1"));
    // Only edits that limit their characters refuse a key.
    if (!current || !current->hexOnly || !firstKey || !firstKey->property("isLimitChars").toBool())
        return 0;
    qsizetype longest = 0;
    bool ascii = false;
    for (int k = 1; k <= 4; ++k) {
        const auto it = stored.constFind(QStringLiteral("editkey%1.text").arg(k));
        QByteArray key = fromKeyring.value(QStringLiteral("editkey%1.text").arg(k).toLatin1());
        if (it != stored.constEnd()) {
            try {
                key = FormTextToBytes(FromStorageForm(*it));
            } catch (const VeltraError &) {
                continue; // reported when the key is set
            }
        }
        longest = qMax(longest, key.size());
        for (char c : key)
            ascii = ascii || !std::isxdigit(static_cast<unsigned char>(c));
    }
    if (!ascii)
        return 0;
    const int index = longest <= WepKeyTypeAt(3)->length ? 3 : 1; // "64bit / ascii" or "128bit / ascii"
    // Set from code, the list's handler doesn't run: the edits get the type's limit here.
    type->setCurrentIndex(index);
    for (int k = 1; k <= 4; ++k)
        if (QWidget *edit = FindFormControl(root, QStringLiteral("EditKey%1").arg(k)))
            edit->setProperty("isLimitChars", false);
    return WepKeyTypeAt(index)->length;
}

} // namespace

QString LoadDefaults(TNiceSettings &settings)
{
    const QHash<QString, QString> stored = settings.Load(SecretEntries());
    // Secrets the file doesn't name went to the keyring at the save; a file
    // that names them (an old one, or a save without a keyring) has them
    // scrambled, as before.
    const QList<QByteArray> inKeyring = SecretEntriesInKeyring(settings.fileContents());
    SecretValues fromKeyring;
    QString notice;
    if (!inKeyring.isEmpty()) {
        const Keyring::Reply reply = Keyring::read(Keyring::defaultsKey(settings.IniFile()));
        if (reply.outcome == Keyring::Outcome::Done)
            fromKeyring = DecodeSecretValues(reply.data);
        else
            notice = QStringLiteral("The saved pass phrase and WEP keys are kept in the desktop keyring, %1. The "
                                    "other entries are loaded; type the pass phrase or keys again.")
                         .arg(reply.outcome == Keyring::Outcome::NotFound
                                  ? QStringLiteral("which doesn't hold them")
                                  : QStringLiteral("which can't be reached (%1)").arg(reply.error));
        for (const QByteArray &name : fromKeyring.keys())
            if (!inKeyring.contains(name))
                fromKeyring.remove(name);
    }
    QWidget *root = settings.ownerWidget();
    const int keyLength = fitKeyTypeToStoredKeys(root, stored, fromKeyring);
    for (const QString &entry : SecretEntries()) {
        const auto it = stored.constFind(entry.toLower());
        if (it != stored.constEnd())
            SetFormEntry(root, entry, FromStorageForm(*it));
        else if (const auto kept = fromKeyring.constFind(entry.toLower().toLatin1()); kept != fromKeyring.constEnd())
            SetFormEntry(root, entry, BytesToFormText(*kept));
    }
    // The type's length once the keys are in, so none is cut.
    for (int k = 1; keyLength && k <= 4; ++k)
        if (auto *edit = qobject_cast<QLineEdit *>(FindFormControl(root, QStringLiteral("EditKey%1").arg(k))))
            if (edit->text().size() <= keyLength)
                edit->setMaxLength(keyLength);
    return notice;
}

void ApplyFactoryDefaults(QWidget *root)
{
    // The same factory entries a command-line run starts from.
    const ProgramEntries factory = FactoryProgramEntries();
    const struct { const char *entry; QByteArray value; } entries[] = {
        {"SpecifySSID.text", factory.ssid},
        {"SpecifyPassword.text", factory.passPhrase},
        {"LBNetworkMode.itemindex", QByteArray::number(factory.networkModeIndex)},
        {"CBPSKorWEP.itemindex", QByteArray::number(factory.securityIndex)},
        {"WLANIp.text", factory.wlanIp},
        {"WLANSubnet.text", factory.wlanSubnet},
        {"WLANGateway.text", factory.wlanGateway},
        {"DVRIp.text", factory.dvrIp},
        {"DVRSubnet.text", factory.dvrSubnet},
        {"DVRGateway.text", factory.dvrGateway},
    };
    for (const auto &e : entries)
        SetFormEntry(root, QLatin1String(e.entry), BytesToFormText(e.value));
}
