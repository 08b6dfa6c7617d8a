/*
 * Parses one named field of a programming run from text into ProgramEntries. apply dispatches on
 * the column name: words are taken by their position in fixed lists, whole numbers within the
 * ranges the controls keep, secrets from files or environment variables. Those positions are the
 * indexes ProgramEntries stores, so securityWord and modeWord read them back for reports. A file
 * named "-" is standard input, read at most once and shared by every later field that names it.
 */
#include "program_fields.h"

#include "bounded_read.h"

#include <QFileInfo>
#include <optional>

namespace ProgramFields {

namespace {

// A secret file holds the secret and at most a line break behind it.
constexpr qint64 SecretFileLimit = 4096;

// Order matters: a word's position is the index stored, so "wep-open" becomes 2, which
// ProgramEntries takes as WEP (Open).
const QStringList securityWords{QStringLiteral("wpa"), QStringLiteral("wep-shared"), QStringLiteral("wep-open")};
const QStringList modeWords{QStringLiteral("bridged"), QStringLiteral("routed"), QStringLiteral("dhcp")};
const QStringList keyTypeWords{QStringLiteral("128-hex"), QStringLiteral("128-ascii"), QStringLiteral("64-hex"),
                               QStringLiteral("64-ascii")};

QString readSecretFile(const QString &name, const QDir &baseDir, QByteArray &content)
{
    // "-" is standard input, read once: every row of a plan that names it
    // gets the same secret.
    const bool standardInput = name == QLatin1String("-");
    // Kept for the life of the process, a failed read included: a later field naming "-" gets the
    // first read's content or the same error, never a second read of input already consumed.
    static std::optional<BoundedRead> fromStandardInput;
    if (standardInput && !fromStandardInput)
        fromStandardInput = ReadBounded(QStringLiteral("/dev/stdin"), SecretFileLimit);
    // The path is what the messages show; a relative name is taken from baseDir, not from the
    // working directory.
    const QString path = standardInput ? QStringLiteral("standard input")
                         : QFileInfo(name).isAbsolute() ? name : baseDir.filePath(name);
    BoundedRead read = standardInput ? *fromStandardInput : ReadBounded(path, SecretFileLimit);
    if (read.status == BoundedRead::TooLarge)
        return QStringLiteral("'%1' is more than %2 bytes; a secret file holds one secret").arg(path).arg(SecretFileLimit);
    if (read.status != BoundedRead::Ok)
        return QStringLiteral("can't read '%1': %2").arg(path, read.error);
    content = std::move(read.content);
    return {};
}

// Removes one trailing LF, then one CR, so "key\r\n" and "key\n" both give "key"; a second line
// break stays and counts as a control character in validation.
QByteArray withoutLineBreak(QByteArray text)
{
    if (text.endsWith('\n'))
        text.chop(1);
    if (text.endsWith('\r'))
        text.chop(1);
    return text;
}

QString wordIndex(const QString &value, const QStringList &words, int &target)
{
    // Surrounding spaces and case are ignored (" WPA " finds "wpa"), but the message quotes the
    // value as given.
    const int index = int(words.indexOf(value.trimmed().toLower()));
    if (index < 0)
        return QStringLiteral("'%1' is none of %2").arg(value, words.join(QStringLiteral(", ")));
    target = index;
    return {};
}

QString wholeNumber(const QString &value, int low, int high, int &target, bool dropMinus = false)
{
    QString text = value.trimmed();
    // Lets the roam level be written as its dBm value: "-75" is read as 75; only one minus sign is
    // dropped and the range check applies to what remains.
    if (dropMinus && text.startsWith(QLatin1Char('-')))
        text.remove(0, 1);
    bool ok = false;
    const int n = text.toInt(&ok);
    if (!ok || n < low || n > high)
        return QStringLiteral("'%1' is not a whole number from %2 to %3").arg(value).arg(low).arg(high);
    target = n;
    return {};
}

} // namespace

const QStringList &names()
{
    static const QStringList list{
        QStringLiteral("unit"),         QStringLiteral("ssid"),         QStringLiteral("security"),
        QStringLiteral("passphrase_file"), QStringLiteral("passphrase_env"), QStringLiteral("wep_keys_file"),
        QStringLiteral("key_type"),     QStringLiteral("key_index"),    QStringLiteral("mode"),
        QStringLiteral("wlan_ip"),      QStringLiteral("wlan_subnet"),  QStringLiteral("wlan_gateway"),
        QStringLiteral("dvr_ip"),       QStringLiteral("dvr_subnet"),   QStringLiteral("dvr_gateway"),
        QStringLiteral("roam_level"),   QStringLiteral("roam_period"),
    };
    return list;
}

QString optionName(const QString &field)
{
    QString name = field;
    return name.replace(QLatin1Char('_'), QLatin1Char('-'));
}

QString apply(ProgramEntries &e, const QString &field, const QString &value, const QDir &baseDir)
{
    // An empty value is no error and changes nothing, so the entries keep their defaults or an
    // earlier field's value.
    if (value.isEmpty())
        return {};
    if (field == QLatin1String("ssid")) {
        e.ssid = value.toLatin1();
        if (QString::fromLatin1(e.ssid) != value)
            return QStringLiteral("holds characters outside Latin-1");
        return {};
    }
    if (field == QLatin1String("security"))
        return wordIndex(value, securityWords, e.securityIndex);
    if (field == QLatin1String("passphrase_file")) {
        QByteArray content;
        if (QString why = readSecretFile(value, baseDir, content); !why.isEmpty())
            return why;
        e.passPhrase = withoutLineBreak(content);
        return {};
    }
    if (field == QLatin1String("passphrase_env")) {
        // A variable that is set but empty is taken, giving an empty pass phrase that
        // ProgramEntriesProblems then rejects as too short.
        if (!qEnvironmentVariableIsSet(value.toLocal8Bit().constData()))
            return QStringLiteral("the environment variable '%1' is not set").arg(value);
        e.passPhrase = qgetenv(value.toLocal8Bit().constData());
        return {};
    }
    if (field == QLatin1String("wep_keys_file")) {
        QByteArray content;
        if (QString why = readSecretFile(value, baseDir, content); !why.isEmpty())
            return why;
        // Example: "AA\r\nBB\r\n" loses its final CR LF, splits into "AA\r" and "BB", and each
        // line then loses its CR; keys past the last line are cleared.
        const QList<QByteArray> lines = withoutLineBreak(content).split('\n');
        if (lines.size() > 4)
            return QStringLiteral("holds %1 lines; a key file holds keys 1 to 4, one per line").arg(lines.size());
        for (int k = 0; k < 4; ++k)
            e.keys[k] = k < lines.size() ? withoutLineBreak(lines[k] + '\n') : QByteArray();
        return {};
    }
    if (field == QLatin1String("key_type"))
        return wordIndex(value, keyTypeWords, e.keyTypeIndex);
    if (field == QLatin1String("key_index"))
        return wholeNumber(value, 1, 4, e.keySelectIndex);
    if (field == QLatin1String("mode"))
        return wordIndex(value, modeWords, e.networkModeIndex);
    // Addresses are only trimmed here; whether they are IPv4 addresses is left to
    // ProgramEntriesProblems.
    const struct { const char *name; QByteArray *target; } addresses[] = {
        {"wlan_ip", &e.wlanIp}, {"wlan_subnet", &e.wlanSubnet}, {"wlan_gateway", &e.wlanGateway},
        {"dvr_ip", &e.dvrIp},   {"dvr_subnet", &e.dvrSubnet},   {"dvr_gateway", &e.dvrGateway},
    };
    for (const auto &a : addresses) {
        if (field == QLatin1String(a.name)) {
            *a.target = value.trimmed().toLatin1();
            return {};
        }
    }
    if (field == QLatin1String("roam_level"))
        return wholeNumber(value, 70, 90, e.roamLevel, true);
    if (field == QLatin1String("roam_period"))
        return wholeNumber(value, 10, 150, e.roamPeriod);
    return QStringLiteral("unknown field");
}

QStringList words(const QString &field)
{
    if (field == QLatin1String("security"))
        return securityWords;
    if (field == QLatin1String("mode"))
        return modeWords;
    if (field == QLatin1String("key_type"))
        return keyTypeWords;
    return {};
}

QString securityWord(int securityIndex)
{
    // QStringList::value gives an empty text for an index outside the list, such as -1 when no
    // security is chosen.
    return securityWords.value(securityIndex);
}

QString modeWord(int networkModeIndex)
{
    return modeWords.value(networkModeIndex);
}

} // namespace ProgramFields
