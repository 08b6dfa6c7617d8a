#pragma once
// Saves and restores listed properties of the owner window's controls in one
// INI section named after the owner (its object name). Entries are
// "component.property" as understood by form_values.h.
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

#include "ini_file.h"

class QWidget;

class TNiceSettings : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList StoredProps READ StoredProps WRITE setStoredProps)
    Q_PROPERTY(QString IniFile READ IniFile WRITE setIniFile)

public:
    explicit TNiceSettings(QWidget *owner);

    QWidget *ownerWidget() const;
    QString section() const;

    QStringList StoredProps() const { return m_storedProps; }
    void setStoredProps(const QStringList &lines) { m_storedProps = lines; }
    QString IniFile() const { return m_iniFile; }
    void setIniFile(const QString &path) { m_iniFile = path; }

    // Replaces the section with the current values of StoredProps. A value in
    // `replacements` (keyed by the lower-case entry) is written instead of the
    // control's. Controls or properties that aren't there are skipped; a file
    // that can't be written raises VeltraError "Unable to write to <path>",
    // and so does a value holding a line break (with its own text), before
    // anything is written.
    // Entries in `omitted` (any case) are not written at all; alsoChange
    // may change the rest of the file, in the same write.
    void Save(const QHash<QString, QString> &replacements = {}, const QStringList &omitted = {},
              const std::function<void(IniDocument &)> &alsoChange = {});

    // The file as it is (empty when it isn't there).
    IniDocument fileContents() const { return readFile(false); }

    // Applies every non-empty value in the section whose control and property
    // exist, in the file's order, whether StoredProps lists it or not. Values
    // of the `held` entries are returned (keyed by lower-case entry) instead of
    // applied. No file or no section sets nothing; a file over the size
    // limit raises VeltraError.
    QHash<QString, QString> Load(const QStringList &held = {});

private:
    QString unableToWrite() const;
    // The file as it is (empty when missing); raises VeltraError for a file
    // over the size limit, and for one that can't be read when saving.
    IniDocument readFile(bool forSave) const;

    QStringList m_storedProps;
    QString m_iniFile = QStringLiteral("Settings.ini");
};
