#pragma once
// Text that came from a unit (or from anyone on the segment posing as one),
// made safe for the places where its bytes could do harm: on a terminal they
// must not move the cursor, clear the screen, set the title or the clipboard,
// or split a row; in a CSV file they must not split a record.
#include <QByteArray>
#include <QString>

namespace UnitText {

// For a terminal. Valid UTF-8 is shown as it is; every control character
// (C0, DEL, C1), the Unicode line and paragraph separators and the
// bidirectional controls, and every byte that is not part of valid UTF-8 are
// shown as visible escapes of their bytes: \t \n \r for those three, \xNN for
// the others; a backslash is doubled, so an escape can't be faked. The result
// holds no control character at all.
QString forTerminal(const QByteArray &bytes);

// For one CSV field: every byte below 32 and DEL written as \r, \n, \t or
// \xNN, so a record keeps one physical line; every other byte unchanged.
QByteArray withoutControlBytes(const QByteArray &bytes);

} // namespace UnitText
