#pragma once
// The entries a programming run starts from when they don't come from the
// window: the window's own start values, or the per-user settings file
// read with the LOAD DEFAULTS rules.
#include "ini_file.h"
#include "program_commands.h"
#include "stored_secrets.h"

#include <QString>

// The window's entries at start: no SSID or pass phrase, WPA / WPA2,
// "128bit / hex", no key selected, Bridged, the factory addresses, roam
// trigger -75 dBm every 60 s.
ProgramEntries FactoryProgramEntries();

// The section the window stores its entries in.
inline constexpr char WindowSettingsSection[] = "Form1";

// base with what the file's section supplies (the file's keys decide;
// names are case-blind; empty values change nothing; the pass phrase and
// keys are decoded from their storage form), then the fields of the
// security type not chosen emptied, as the window's layout does after a
// load. A stored secret that isn't hexadecimal gives the conversion error
// in *error and leaves that field and the later ones as in base.
// Secrets the file doesn't name (SAVE DEFAULTS put them in the keyring)
// come from fromKeyring when given.
ProgramEntries ProgramEntriesFromSettings(const IniDocument &doc, ProgramEntries base, QString *error,
                                          const SecretValues *fromKeyring = nullptr);

// A save that put the secrets in the keyring says so in a section of its
// own ("[Keyring]", "Form1=yes"); a save without a keyring takes it away.
void MarkSecretsInKeyring(IniDocument &doc, bool inKeyring);

// The secret entries the keyring holds for this file: those the window's
// section doesn't name, when the file says the keyring took them. Empty for
// an old file (its secrets are in it, scrambled), a hand-made one, and a
// save without a keyring.
QList<QByteArray> SecretEntriesInKeyring(const IniDocument &doc);
