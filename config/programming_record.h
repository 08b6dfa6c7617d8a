#pragma once
// The programming record: one CSV line per run in veltra-record.csv beside
// the settings file, so a technician can show later which unit got which
// network and whether it took. Never a pass phrase or key, in any form.
#include "run_confirmation.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

struct ProgrammingRecordRow {
    QDateTime time;         // written as ISO 8601 with its offset from UTC
    QByteArray unit;        // unit id
    QByteArray interface;   // where the unit was heard; empty when unknown
    QByteArray firmware;    // version text; empty when unknown
    QByteArray ssid;
    QByteArray security;    // "WPA / WPA2", "WEP (Shared)", "WEP (Open)"
    QByteArray mode;        // "Bridged", "Routed", "Routed (DHCP)"
    QByteArray wlanIp;
    QByteArray dvrIp;
    RunResult result = RunResult::NotConfirmed;
    QString detail;
    // The wireless link after the run, written behind the older columns so
    // that readers of those keep working: "authenticated", "associated",
    // "not-in-range", or empty when not checked; the level in dBm it was
    // reported with, or empty.
    QByteArray link;
    QByteArray signalDbm;
};

// A time as the record writes it: ISO 8601 to the second, with its offset
// from UTC ("2026-12-13T09:30:00+01:00", "Z" for UTC).
QByteArray IsoTimeText(const QDateTime &time);

// The first line of the file.
QByteArray ProgrammingRecordHeader();

// The fields that identify a run, taken from the commands it sent (or was
// sending): SSID, security, mode and addresses. Time, unit, interface,
// firmware, result and detail are the caller's.
ProgrammingRecordRow RecordRowFromCommands(const QList<QByteArray> &commands);

// One CSV field, always on one physical line: control bytes (a line break,
// a tab, ...) are written as the escapes \r, \n, \t, \xNN. Quoted (quotes
// doubled) when it holds a comma or a quote, or begins or ends with a space.
// A field that begins like a spreadsheet formula (=, +, -, @) gets a leading
// apostrophe, so it opens as text.
QByteArray CsvField(const QByteArray &value);

// The row's fields, each already written as CsvField writes it, in the
// header's order; the link columns are the last LinkColumnCount.
constexpr qsizetype LinkColumnCount = 2;
QList<QByteArray> RecordFields(const ProgrammingRecordRow &row);

// The row as one CSV line, ending in a line feed.
QByteArray FormatRecordLine(const ProgrammingRecordRow &row);

// The detail of a run stopped part-way: what stopped it (why, e.g.
// "interrupted by SIGINT"), how many of its total commands went out and the
// keyword of the last one, never its arguments.
QString InterruptedRunDetail(const QString &why, const QList<QByteArray> &sent, qsizetype total);

// Appends the row to the record file at path (the header first when the file
// is new or empty), creating missing folders; owner-only permissions. The
// line goes in whole or not at all: a write that fails part-way (a full
// disk) is cut back to where it began, and a line left without its end by
// an older program is ended first. Nothing else in the file is touched.
// Returns the message to show when it could not be written.
std::optional<QString> AppendProgrammingRecord(const QString &path, const ProgrammingRecordRow &row);
