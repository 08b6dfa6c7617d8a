#include "csv_reader.h"

CsvText ReadCsv(const QString &text)
{
    CsvText result;
    CsvRecord record;
    QString field;
    int line = 1;
    int quoteLine = 0;
    bool quoted = false;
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
            if (c == QLatin1Char('"')) {
                if (i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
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
        } else if (c == QLatin1Char(',')) {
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
    if (quoted) {
        result.error = QStringLiteral("line %1: a quoted field is not closed").arg(quoteLine);
        return result;
    }
    endRecord();
    return result;
}
