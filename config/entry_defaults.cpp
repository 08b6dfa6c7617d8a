/*
 * Builds the programming entries for a run that doesn't take them from the window. It starts from
 * the factory addresses, lays the window's section of a settings file over them and, for secrets
 * the file leaves out, uses values from the keyring. The "[Keyring]" marker written by
 * MarkSecretsInKeyring is what lets SecretEntriesInKeyring tell secrets held in the keyring apart
 * from ones that are simply absent.
 */
#include "entry_defaults.h"

#include "secret_text.h"
#include "veltra_error.h"

#include <QHash>

// Only the six addresses are set here; every other field keeps the defaults of ProgramEntries
// itself.
ProgramEntries FactoryProgramEntries()
{
    ProgramEntries e;
    e.wlanIp = "10.0.0.200";
    e.wlanSubnet = "255.255.255.0";
    e.wlanGateway = "10.0.0.254";
    e.dvrIp = "192.168.10.30";
    e.dvrSubnet = "255.255.255.0";
    e.dvrGateway = "192.168.10.249";
    return e;
}

namespace {

QByteArray fromStorageForm(const QByteArray &stored)
{
    return UnscrambleText(HexPairsToStr(stored), StorageStartKey);
}

// On a value that isn't a whole number, the target keeps its old value and false is returned.
bool readIndex(const QByteArray &value, int &target)
{
    bool ok = false;
    const int n = value.trimmed().toInt(&ok);
    if (ok)
        target = n;
    return ok;
}

} // namespace

namespace {
constexpr char KeyringSection[] = "Keyring";
}

void MarkSecretsInKeyring(IniDocument &doc, bool inKeyring)
{
    // Erased first, so a save without a keyring leaves no marker behind.
    doc.eraseSection(KeyringSection);
    if (inKeyring)
        doc.writeString(KeyringSection, WindowSettingsSection, "yes");
}

QList<QByteArray> SecretEntriesInKeyring(const IniDocument &doc)
{
    const QByteArray section(WindowSettingsSection);
    // The marker must read exactly "yes" once quotes are dropped; any other value gives an empty
    // list.
    if (!doc.hasSection(section) || doc.readString(KeyringSection, section) != "yes")
        return {};
    QList<QByteArray> named;
    for (const QByteArray &key : doc.keys(section))
        named << key.trimmed().toLower();
    QList<QByteArray> missing;
    // Names are compared lower-cased. A secret that has its own key in the section, even an empty
    // one, counts as held by the file.
    for (const QByteArray &name : SecretEntryNames())
        if (!named.contains(name))
            missing << name;
    return missing;
}

ProgramEntries ProgramEntriesFromSettings(const IniDocument &doc, ProgramEntries e, QString *error,
                                          const SecretValues *fromKeyring)
{
    // Text entries by their lower-cased "component.property" key.
    const QHash<QByteArray, QByteArray *> texts{
        {"specifyssid.text", &e.ssid},       {"wlanip.text", &e.wlanIp},
        {"wlansubnet.text", &e.wlanSubnet}, {"wlangateway.text", &e.wlanGateway},
        {"dvrip.text", &e.dvrIp},           {"dvrsubnet.text", &e.dvrSubnet},
        {"dvrgateway.text", &e.dvrGateway},
    };
    const QHash<QByteArray, QByteArray *> secrets{
        {"specifypassword.text", &e.passPhrase}, {"editkey1.text", &e.keys[0]},
        {"editkey2.text", &e.keys[1]},           {"editkey3.text", &e.keys[2]},
        {"editkey4.text", &e.keys[3]},
    };
    const QHash<QByteArray, int *> numbers{
        {"cbpskorwep.itemindex", &e.securityIndex},
        {"lbnetworkmode.itemindex", &e.networkModeIndex},
        {"cbathenticationtype.itemindex", &e.keyTypeIndex},
        {"cbkeyselect.itemindex", &e.keySelectIndex},
        {"roamlevel.position", &e.roamLevel},
        {"roamtriggerperiod.position", &e.roamPeriod},
    };
    // Keyring values go in before the file's keys are read. Only names the section lacks are
    // taken, so the two never fill the same field.
    if (fromKeyring)
        for (const QByteArray &name : SecretEntriesInKeyring(doc))
            if (fromKeyring->contains(name))
                *secrets.value(name) = fromKeyring->value(name);
    const QByteArray section(WindowSettingsSection);
    for (const QByteArray &key : doc.keys(section)) {
        const QByteArray value = doc.readString(section, key);
        // An empty value keeps the field from base, so a line like "WLANIp=" doesn't wipe the
        // address.
        if (value.isEmpty())
            continue;
        const QByteArray name = key.trimmed().toLower();
        if (QByteArray *text = texts.value(name)) {
            *text = value;
        } else if (QByteArray *secret = secrets.value(name)) {
            try {
                *secret = fromStorageForm(value);
            } catch (const VeltraError &err) {
                if (error)
                    *error = err.text();
                // This returns before the security-type clearing below, and the fields set so far
                // are kept.
                return e;
            }
        } else if (int *number = numbers.value(name)) {
            readIndex(value, *number);
        }
    }
    // The layout refresh after a load empties the other security type's fields.
    if (e.securityIndex == 0) {
        for (QByteArray &key : e.keys)
            key.clear();
    } else if (e.securityIndex == 1 || e.securityIndex == 2) {
        e.passPhrase.clear();
    }
    return e;
}
