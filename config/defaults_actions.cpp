/*
 * Connects the window's settings object to the per-user settings file and moves the window's
 * entries in and out of it. Secret entries are turned into a scrambled hexadecimal storage form on
 * save and turned back on load. The other stored properties are left to the settings object.
 * Factory values are written straight into the form's entries. SetUpWindowSettings has to run
 * before SaveDefaults or LoadDefaults use the settings.
 */
#include "defaults_actions.h"

#include "entry_defaults.h"
#include "form_values.h"
#include "nice_settings.h"
#include "secret_text.h"
#include "settings_path.h"

// The "component.property" names the settings object keeps; every name in SecretEntries is also in
// this list.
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

// Form text becomes bytes, those are scrambled from StorageStartKey and then written as hex pairs;
// FromStorageForm undoes the same steps in reverse order.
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
    QHash<QString, QString> stored;
    // Keys are lower-cased so that LoadDefaults finds them with the same lower-cased lookup.
    for (const QString &entry : SecretEntries())
        stored.insert(entry.toLower(), ToStorageForm(FormEntryText(settings.ownerWidget(), entry)));
    settings.Save(stored);
}

void LoadDefaults(TNiceSettings &settings)
{
    const QHash<QString, QString> stored = settings.Load(SecretEntries());
    for (const QString &entry : SecretEntries()) {
        const auto it = stored.constFind(entry.toLower());
        // A secret the file doesn't hold leaves that entry as it is.
        if (it != stored.constEnd())
            SetFormEntry(settings.ownerWidget(), entry, FromStorageForm(*it));
    }
}

void ApplyFactoryDefaults(QWidget *root)
{
    // The same factory entries a command-line run starts from.
    const ProgramEntries factory = FactoryProgramEntries();
    // Item indexes go in as decimal text. The WEP keys aren't listed, so they keep whatever the
    // form holds.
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
