#pragma once
// Reading CSV text (RFC 4180: fields in double quotes may hold separators,
// quotes doubled and line breaks), remembering the line each record starts
// on so errors can name it. Spreadsheets save with ',' or, in much of
// Europe, ';'; "text" exports use tabs: the header line tells which.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

struct CsvRecord {
    int line = 0;        // 1-based line of the file the record starts on
    QStringList fields;
};

struct CsvText {
    QList<CsvRecord> records;  // blank lines are skipped
    QString error;             // "line N: why": an unclosed quote, or text that isn't UTF-8
    QChar separator = QLatin1Char(',');
};

CsvText ReadCsv(const QString &text, QChar separator = QLatin1Char(','));

// The separator of the first record: whichever of ',', ';' and tab occurs
// most often in it outside quotes; ',' when none does.
QChar DetectCsvSeparator(const QString &text);

// A file's bytes: UTF-8 only (a byte order mark in front is dropped), the
// separator detected. UTF-16 and other encodings are refused with a message
// that says how to save the file instead; no byte of the file goes into it.
CsvText ReadCsvFile(const QByteArray &bytes);
