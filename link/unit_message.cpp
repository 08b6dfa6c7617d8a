/*
 * Builds command datagrams as unit id, command text and carriage return, and reads incoming
 * datagrams. classify picks a reply kind by keyword, the text helpers turn raw bytes into log
 * lines, and the match helpers decide whether a reply belongs to the selected unit and whether it
 * goes to the filtered log.
 */
#include "unit_message.h"
#include "veltra_error.h"

#include <algorithm>
#include <limits>

namespace UnitMessage {

QByteArray buildCommand(const QByteArray &unitId, const QByteArray &commandText)
{
    QByteArray datagram;
    datagram.reserve(unitId.size() + commandText.size() + 1);
    datagram += unitId;
    datagram += commandText;
    datagram += '\r';
    return datagram;
}

QByteArray buildSendableCommand(const QByteArray &unitId, const QByteArray &commandText)
{
    QByteArray datagram = buildCommand(unitId, commandText);
    // The size check includes the carriage return: an id and text of 1000 bytes together make 1001
    // and pass, while 1001 bytes make 1002 and raise.
    if (datagram.size() > SendBufferSize)
        throw VeltraError(QStringLiteral("Command too long to send: %1 bytes, at most %2 fit in one datagram.")
                              .arg(datagram.size())
                              .arg(SendBufferSize));
    return datagram;
}

ReplyKind classify(const QByteArray &raw)
{
    static const struct { const char *keyword; ReplyKind kind; } table[] = {
        {"*VA45HB", Heartbeat},
        {"*STATUS", Status},
        {"*SITESURVEY", SiteSurvey},
        {"*VERSION", Version},
        {"*GETSETTINGS", Settings},
        {"*GETINFO", Info},
    };
    ReplyKind kind = None;
    // Every row is tried with no early exit, so a datagram containing both "*STATUS" and
    // "*VERSION" comes out as Version, the later row.
    for (const auto &row : table)
        if (raw.contains(row.keyword))
            kind = row.kind;
    return kind;
}

namespace {
// The printable text of raw, stopping before a byte whose text would go past
// limit characters; how many bytes went in.
qsizetype appendPrintable(QString &text, const QByteArray &raw, qsizetype limit)
{
    qsizetype used = 0;
    for (char c : raw) {
        const auto byte = static_cast<unsigned char>(c);
        // The width matches what is appended below: byte 9 becomes "<9>" (3 characters) and byte
        // 13 becomes "<13>" (4), so the limit check never lets a tag be split.
        const qsizetype width = byte < 32 ? (byte < 10 ? 3 : 4) : 1;
        if (text.size() + width > limit)
            break;
        if (byte < 32) {
            text += QLatin1Char('<');
            text += QString::number(byte);
            text += QLatin1Char('>');
        } else {
            text += QChar(byte);
        }
        ++used;
    }
    return used;
}
} // namespace

QString printableText(const QByteArray &raw)
{
    QString text;
    text.reserve(raw.size());
    appendPrintable(text, raw, std::numeric_limits<qsizetype>::max());
    return text;
}

QString unfilteredLogLine(const QByteArray &raw)
{
    QString text;
    text.reserve(std::min<qsizetype>(raw.size(), UnfilteredLineChars) + 24);
    // When fewer bytes were used than the datagram holds, the text was cut, and the suffix names
    // the full byte count.
    if (appendPrintable(text, raw, UnfilteredLineChars) < raw.size())
        text += QStringLiteral(" ... (%1 bytes)").arg(raw.size());
    return text;
}

QString rawText(const QByteArray &raw)
{
    return QString::fromLatin1(raw);
}

QString rawLogLine(const QByteArray &raw)
{
    QString text = rawText(raw);
    text.replace(QLatin1Char('\r'), QChar(0x240D));
    text.replace(QLatin1Char('\n'), QChar(0x240A));
    return text;
}

bool unitIdMatches(const QByteArray &selectedUnitId, const QByteArray &raw)
{
    // Only the raw text is upper-cased; selectedUnitId is compared exactly as passed.
    return !selectedUnitId.isEmpty() && raw.toUpper().contains(selectedUnitId);
}

bool isReplyFrom(const QByteArray &unitId, const QByteArray &raw)
{
    // The size check comes first; then only the front of the reply is upper-cased and compared
    // with the id as passed.
    return !unitId.isEmpty() && raw.size() >= unitId.size() && raw.left(unitId.size()).toUpper() == unitId;
}

bool goesToFilteredLog(ReplyKind kind, bool idMatches)
{
    switch (kind) {
    case Status:
    case SiteSurvey: return idMatches;
    case Version:
    case Settings: return true;
    default: return false;
    }
}

} // namespace UnitMessage
