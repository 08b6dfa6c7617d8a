/*
 * Writes and reads the secret entries as "name=HEX" lines. Encoding follows the order of
 * SecretEntryNames and skips absent names, while decoding accepts names in any case and with
 * surrounding spaces.
 */
#include "stored_secrets.h"

#include <cctype>

const QList<QByteArray> &SecretEntryNames()
{
    static const QList<QByteArray> names{"specifypassword.text", "editkey1.text", "editkey2.text", "editkey3.text",
                                         "editkey4.text"};
    return names;
}

QByteArray EncodeSecretValues(const SecretValues &values)
{
    QByteArray item;
    for (const QByteArray &name : SecretEntryNames())
        if (values.contains(name))
            item += name + '=' + values.value(name).toHex().toUpper() + '\n';
    return item;
}

SecretValues DecodeSecretValues(const QByteArray &item)
{
    SecretValues values;
    for (const QByteArray &line : item.split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq < 0)
            continue;
        const QByteArray name = line.left(eq).trimmed().toLower();
        const QByteArray hex = line.mid(eq + 1).trimmed();
        // Unknown names, odd-length values and lines without "=" are skipped. An empty value is
        // kept as empty bytes, and a repeated name keeps its last value.
        if (!SecretEntryNames().contains(name) || hex.size() % 2 != 0)
            continue;
        bool digits = true;
        for (const char c : hex)
            digits = digits && std::isxdigit(static_cast<unsigned char>(c));
        if (digits)
            values.insert(name, QByteArray::fromHex(hex));
    }
    return values;
}
