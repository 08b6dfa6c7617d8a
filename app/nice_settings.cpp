/*
 * Keeps listed control properties of the owning window in one INI section named after it. Save
 * reads the whole file, drops that section, rebuilds it from each StoredProps entry through
 * form_values, lets the caller change the rest of the document, and writes it all back at once.
 * Load walks the keys the file holds for the section and writes them into the controls, returning
 * the held ones instead. Both do nothing while StoredProps is empty, and readFile decides which
 * read failures stop them.
 */
#include "nice_settings.h"

#include "form_values.h"
#include "ini_file.h"
#include "veltra_error.h"

#include <QWidget>

#include <exception>

namespace {

// A value the control refuses skips its key.
void applyQuietly(const FormEntry &target, const QString &value)
{
    try {
        // The returned false is ignored too, so a missing property is skipped just like a refused
        // value.
        WriteFormProperty(target.control, target.property, value);
    } catch (const std::exception &) {
    }
}

} // namespace

TNiceSettings::TNiceSettings(QWidget *owner)
    : QObject(owner)
{
    setObjectName(QStringLiteral("NiceSettings1"));
}

QWidget *TNiceSettings::ownerWidget() const
{
    return qobject_cast<QWidget *>(parent());
}

QString TNiceSettings::section() const
{
    QWidget *owner = ownerWidget();
    // Without a widget parent the section name is empty.
    return owner ? owner->objectName() : QString();
}

QString TNiceSettings::unableToWrite() const
{
    return QStringLiteral("Unable to write to %1").arg(m_iniFile);
}

IniDocument TNiceSettings::readFile(bool forSave) const
{
    IniDocument doc;
    switch (ReadIniFile(m_iniFile, doc)) {
    case IniRead::Ok:
    case IniRead::Missing:
        break;
    case IniRead::TooLarge:
        throw VeltraError(QStringLiteral("The settings file %1 is larger than 1 MiB and is not %2")
                              .arg(m_iniFile, forSave ? QStringLiteral("written") : QStringLiteral("read")));
    case IniRead::Unreadable:
        // Other sections of an existing file are kept, so a file that
        // exists but can't be read must not be overwritten.
        if (forSave)
            throw VeltraError(unableToWrite());
        // When loading, a file that can't be read is treated like a missing one and nothing is
        // applied.
        break;
    }
    return doc;
}

void TNiceSettings::Save(const QHash<QString, QString> &replacements, const QStringList &omitted,
                         const std::function<void(IniDocument &)> &alsoChange)
{
    if (m_storedProps.isEmpty())
        return;
    IniDocument doc = readFile(true);
    const QByteArray sectionName = FormTextToBytes(section());
    // The section is erased, not updated, so keys no longer listed, or now omitted, vanish from
    // the file; other sections stay as they were.
    doc.eraseSection(sectionName);

    QWidget *owner = ownerWidget();
    for (const QString &rawLine : m_storedProps) {
        const QString entry = rawLine.trimmed();
        // Entries are trimmed first; blank lines are skipped, and omitted entries are matched
        // without regard to case.
        if (entry.isEmpty() || omitted.contains(entry, Qt::CaseInsensitive))
            continue;
        const FormEntry target = ResolveFormEntry(owner, entry);
        QString value;
        try {
            if (!ReadFormProperty(target.control, target.property, value))
                continue;
        } catch (const std::exception &) {
            continue;  // an unreadable property skips its line
        }
        // replacements is keyed by the lower-case entry: "Edit1.Text" looks up "edit1.text", and
        // the control's own value stays when no key matches.
        value = replacements.value(entry.toLower(), value);
        // A value the file can't hold ends the save before the file is
        // touched: dropping it would lose the one saved before.
        if (!doc.writeString(sectionName, FormTextToBytes(entry), FormTextToBytes(value)))
            throw VeltraError(QStringLiteral("%1 holds a line break and can't be saved; %2 is unchanged")
                                  .arg(entry, m_iniFile));
    }

    // alsoChange runs after the section has been rebuilt, so whatever it changes, this section
    // included, goes out in the same write.
    if (alsoChange)
        alsoChange(doc);
    if (!WriteIniFile(m_iniFile, doc))
        throw VeltraError(unableToWrite());
}

QHash<QString, QString> TNiceSettings::Load(const QStringList &held)
{
    QHash<QString, QString> heldValues;
    if (m_storedProps.isEmpty())
        return heldValues;
    const IniDocument doc = readFile(false);

    QWidget *owner = ownerWidget();
    const QByteArray sectionName = FormTextToBytes(section());
    // Keys come from the file, not from StoredProps, so any entry in the section whose control
    // resolves is applied.
    for (const QByteArray &key : doc.keys(sectionName)) {
        if (key.isEmpty())
            continue;
        const QString entry = BytesToFormText(key);
        const FormEntry target = ResolveFormEntry(owner, entry);
        if (!target.control)
            continue;
        const QString value = BytesToFormText(doc.readString(sectionName, key));
        // An empty saved value is skipped, so it never clears a control.
        if (value.isEmpty())
            continue;
        // Held values use lower-case keys, the same form Save's replacements expect.
        if (held.contains(entry, Qt::CaseInsensitive))
            heldValues.insert(entry.toLower(), value);
        else
            applyQuietly(target, value);
    }
    return heldValues;
}
