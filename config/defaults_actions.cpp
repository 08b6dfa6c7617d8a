#include "defaults_actions.h"

#include "form_values.h"
#include "nice_settings.h"
#include "secret_text.h"
#include "settings_path.h"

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
    QHash<QString, QString> stored;
    for (const QString &entry : SecretEntries())
        stored.insert(entry.toLower(), ToStorageForm(FormEntryText(settings.ownerWidget(), entry)));
    settings.Save(stored);
}

void LoadDefaults(TNiceSettings &settings)
{
    const QHash<QString, QString> stored = settings.Load(SecretEntries());
    for (const QString &entry : SecretEntries()) {
        const auto it = stored.constFind(entry.toLower());
        if (it != stored.constEnd())
            SetFormEntry(settings.ownerWidget(), entry, FromStorageForm(*it));
    }
}

void ApplyFactoryDefaults(QWidget *root)
{
    static const struct { const char *entry; const char *value; } factory[] = {
        {"SpecifySSID.text", ""},
        {"SpecifyPassword.text", ""},
        {"LBNetworkMode.itemindex", "0"},
        {"CBPSKorWEP.itemindex", "0"},
        {"WLANIp.text", "10.0.0.200"},
        {"WLANSubnet.text", "255.255.255.0"},
        {"WLANGateway.text", "10.0.0.254"},
        {"DVRIp.text", "192.168.10.30"},
        {"DVRSubnet.text", "255.255.255.0"},
        {"DVRGateway.text", "192.168.10.249"},
    };
    for (const auto &f : factory)
        SetFormEntry(root, QLatin1String(f.entry), QLatin1String(f.value));
}
