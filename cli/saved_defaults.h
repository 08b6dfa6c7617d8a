#pragma once
// The entries the window saved with SAVE DEFAULTS, for --defaults: the
// settings file, and the pass phrase and keys from the desktop keyring
// when the save put them there.
#include "program_commands.h"

#include <QString>
#include <optional>

// base with the saved entries; nothing, after saying why on stderr, when
// they can't be read (a usage error).
std::optional<ProgramEntries> LoadSavedDefaults(const QString &command, const ProgramEntries &base);
