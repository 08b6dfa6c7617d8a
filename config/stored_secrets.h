#pragma once
// The pass phrase and the WEP keys of the saved defaults as one keyring
// item: a line per entry, "component.property=" and the value's bytes in
// hexadecimal, so any byte survives and the item reads the same everywhere.
#include <QByteArray>
#include <QList>
#include <QMap>

// Lower-case entry name ("specifypassword.text") -> the secret's bytes.
using SecretValues = QMap<QByteArray, QByteArray>;

// The secret entries of the window's settings, lower-case, in file order.
const QList<QByteArray> &SecretEntryNames();

QByteArray EncodeSecretValues(const SecretValues &values);

// Only the secret entries are taken, and only whole hexadecimal values:
// the item comes from outside the program.
SecretValues DecodeSecretValues(const QByteArray &item);
