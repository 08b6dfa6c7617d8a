#pragma once
// Reading CSV text (RFC 4180: comma-separated, fields in double quotes may
// hold commas, quotes doubled and line breaks), remembering the line each
// record starts on so errors can name it.
#include <QList>
#include <QString>
#include <QStringList>

struct CsvRecord {
    int line = 0;        // 1-based line of the file the record starts on
    QStringList fields;
};

struct CsvText {
    QList<CsvRecord> records;  // blank lines are skipped
    QString error;             // an unclosed quote: the line it opened on
};

CsvText ReadCsv(const QString &text);
