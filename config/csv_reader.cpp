/*
 * Reads spreadsheet CSV into records. ReadCsvFile refuses bytes that look like UTF-16, hold NUL or
 * aren't valid UTF-8, naming the line. It then drops a byte order mark, guesses the separator from
 * the first line and hands the text to ReadCsv. ReadCsv splits fields, honoring quotes. Failures
 * come back in CsvText.error as "line N: ...". Records with no text are dropped, and each kept
 * record carries the file line it began on.
 */
#include "csv_reader.h"

#include <QStringDecoder>

namespace {

const char SaveAsUtf8[] = "save it from the spreadsheet as \"CSV UTF-8\"";

// The first line holding a byte sequence that isn't UTF-8, or 0.
int firstNonUtf8Line(const QByteArray &bytes)
{
    int line = 1;
    qsizetype start = 0;
    // Using <= checks a last line that has no newline. Each line gets a fresh stateless decoder,
    // so the count lands on the bad line. A multi-byte UTF-8 sequence never contains byte 0x0A, so
    // splitting at '\n' never cuts one.
    while (start <= bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString decoded = decoder.decode(QByteArrayView(bytes).sliced(start, end - start));
        if (decoder.hasError())
            return line;
        ++line;
        start = end + 1;
    }
    return 0;
}

} // namespace

QChar DetectCsvSeparator(const QString &text)
{
    const QChar candidates[] = {QLatin1Char(','), QLatin1Char(';'), QLatin1Char('\t')};
    int counts[3] = {0, 0, 0};
    bool quoted = false;
    // Only the first line is counted, and a newline inside quotes doesn't end it.
    for (const QChar c : text) {
        if (c == QLatin1Char('"'))
            quoted = !quoted; // a doubled quote toggles twice
        else if (!quoted && c == QLatin1Char('\n'))
            break;
        else if (!quoted)
            for (int i = 0; i < 3; ++i)
                if (c == candidates[i])
                    ++counts[i];
    }
    // Ties keep the earlier candidate, so "a;b,c" (one of each) gives ',', and a line with no
    // separator also gives ','.
    int best = 0;
    for (int i = 1; i < 3; ++i)
        if (counts[i] > counts[best])
            best = i;
    return candidates[best];
}

CsvText ReadCsvFile(const QByteArray &bytes)
{
    CsvText refused;
    if (bytes.startsWith("\xff\xfe") || bytes.startsWith("\xfe\xff") || bytes.contains('\0')) {
        const qsizetype nul = bytes.indexOf('\0');
        // The line is the one holding the first NUL, or 1 for a UTF-16 byte order mark with no
        // NUL.
        const int line = nul < 0 ? 1 : int(bytes.left(nul).count('\n')) + 1;
        refused.error = QStringLiteral("line %1: the file is UTF-16 or not text at all (it holds NUL bytes); %2")
                            .arg(line)
                            .arg(QLatin1String(SaveAsUtf8));
        return refused;
    }
    if (const int line = firstNonUtf8Line(bytes)) {
        refused.error = QStringLiteral("line %1: the text is not UTF-8 (perhaps Latin-1 or a Windows code page); %2")
                            .arg(line)
                            .arg(QLatin1String(SaveAsUtf8));
        return refused;
    }
    QString text = QString::fromUtf8(bytes);
    // The mark is removed after decoding so it neither sticks to the first column name nor affects
    // the separator guess.
    if (text.startsWith(QChar(0xfeff)))
        text.remove(0, 1);
    CsvText csv = ReadCsv(text, DetectCsvSeparator(text));
    return csv;
}

CsvText ReadCsv(const QString &text, QChar separator)
{
    CsvText result;
    result.separator = separator;
    CsvRecord record;
    QString field;
    int line = 1;
    // Remembers where the last quote opened, for the unclosed-quote message, since the line count
    // goes on past it.
    int quoteLine = 0;
    bool quoted = false;
    // A line of only spaces is dropped, but separators or quotes count as text, so ",," stays as a
    // record of three empty fields.
    bool recordHasText = false;
    record.line = 1;
    auto endField = [&] {
        record.fields << field;
        field.clear();
    };
    auto endRecord = [&] {
        endField();
        if (recordHasText)
            result.records << record;
        record = CsvRecord();
        recordHasText = false;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // Inside quotes a doubled quote gives one literal quote. Text after a closing quote is
            // appended to the same field: "ab"c reads as abc.
            if (c == QLatin1Char('"')) {
                if (i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                // A newline inside quotes belongs to the field and advances the line count without
                // ending the record, so record.line stays where the record began.
                if (c == QLatin1Char('\n'))
                    ++line;
                field += c;
            }
            continue;
        }
        if (c == QLatin1Char('"')) {
            quoted = true;
            quoteLine = line;
            recordHasText = true;
        } else if (c == separator) {
            endField();
            recordHasText = true;
        } else if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) {
            continue; // the line feed ends the record
        } else if (c == QLatin1Char('\n')) {
            endRecord();
            ++line;
            record.line = line;
        } else {
            field += c;
            if (!c.isSpace())
                recordHasText = true;
        }
    }
    // On an unclosed quote the records completed so far remain in the result, but error is set.
    if (quoted) {
        result.error = QStringLiteral("line %1: a quoted field is not closed").arg(quoteLine);
        return result;
    }
    // Closes a last record that has no trailing newline; a trailing newline leaves an empty
    // record, which endRecord drops.
    endRecord();
    return result;
}
