#pragma once
// The manual page and the shell completions, written from the commands'
// option tables (the ones --help prints), so that none of them drifts.
#include <QString>

namespace CliDocs {

// format "man": the page template at templatePath with its @COMMANDS@ and
// @OPTIONS@ lines replaced; "bash", "zsh" or "fish": that shell's
// completion. Printed on stdout; the exit code.
int print(const QString &format, const QString &templatePath);

QString manCommands();
QString manOptions();
QString bashCompletion();
QString zshCompletion();
QString fishCompletion();

} // namespace CliDocs
