#pragma once
#include <QString>

// Text of the warning shown when the monitor was refused its raw socket:
// the classic advice plus the Linux command that grants the right to
// `executable` (quoted for the shell when it needs to be).
QString PermissionWarningText(const QString &executable);
