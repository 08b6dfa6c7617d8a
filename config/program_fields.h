#pragma once
// The entries of a programming run as the command line takes them: the
// options of 'veltra program' and the columns of a batch plan share these
// names ("wlan_ip" is the column, "--wlan-ip" the option). Secrets only
// ever come by file or by the name of an environment variable.
#include "program_commands.h"

#include <QDir>
#include <QString>
#include <QStringList>

namespace ProgramFields {

// A row or a command line that names both a pass phrase file and a
// variable: neither is taken, rather than one silently.
inline constexpr char TwoPassPhraseSources[] =
    "a pass phrase file and a pass phrase variable are both given; give one of them";

// Every column a plan may have, "unit" first.
const QStringList &names();

// The option name of a column: "wlan_ip" -> "wlan-ip".
QString optionName(const QString &field);

// Puts one field's value into the entries (not "unit"). An empty value
// leaves the entry as it is. Returns why the value can't be taken, or an
// empty text. Relative file names are taken from baseDir.
QString apply(ProgramEntries &entries, const QString &field, const QString &value, const QDir &baseDir);

// The words a field takes ("wpa", "wep-open", ...); empty for a field that
// takes any text or number.
QStringList words(const QString &field);

// The security, mode and key type words of the entries, for reports.
QString securityWord(int securityIndex);
QString modeWord(int networkModeIndex);

} // namespace ProgramFields
