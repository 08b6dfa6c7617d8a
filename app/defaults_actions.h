#pragma once
// SAVE DEFAULTS, LOAD DEFAULTS and DEFAULT SETTINGS of the main window.
// The window runs each inside its error guard and, after LOAD DEFAULTS and
// DEFAULT SETTINGS return normally, runs dynamicrefresh itself.
#include <QString>
#include <QStringList>

class QWidget;
class TNiceSettings;

// The entries the window stores, in file order.
QStringList WindowStoredProps();
// The pass phrase and the four WEP keys, which rest in storage form.
QStringList SecretEntries();

// StoredProps as above and the per-user INI path (its folders created).
void SetUpWindowSettings(TNiceSettings &settings);

// Scrambled with the storage key and written as hexadecimal digits; empty stays empty.
QString ToStorageForm(const QString &typed);
// The reverse; raises VeltraError "'$xy' is not a valid integer value" on non-hexadecimal text.
QString FromStorageForm(const QString &stored);

// Saves the entries. The secret fields go to the desktop keyring when it
// takes them, and the file then holds none of them; otherwise they go into
// the file in storage form. The controls are not changed, so they show what
// was typed also when the file can't be written (VeltraError "Unable to
// write to <path>").
void SaveDefaults(TNiceSettings &settings);

// Loads the entries; the secret fields that the file supplies are decoded
// on the way in, those it leaves to the keyring come from there, the
// others keep their text. Returns what to tell the user when the keyring
// couldn't give the secrets it was left (empty otherwise). A stored secret that isn't
// hexadecimal raises the conversion error: secret fields decoded before it
// are set, it and those after keep their text.
QString LoadDefaults(TNiceSettings &settings);

// The factory entries: empty SSID and pass phrase, Bridged, WPA / WPA2 and
// the factory addresses. The file is not touched.
void ApplyFactoryDefaults(QWidget *root);
