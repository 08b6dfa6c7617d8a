#pragma once
// How commands print: a human table by default, one JSON object with --json.
#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QStringList>

namespace Cli {

// What a unit sent, as a terminal may show it: no control character gets
// through (escaped as \xNN and the like), so one record stays one row.
// JSON output takes the bytes as they are instead.
QString unitText(const QByteArray &bytes);
// A unit id in its display form (":" between pairs), escaped as unitText:
// an id heard in a heartbeat is whatever its sender put there.
QString unitIdText(const QByteArray &unitId);

// Columns padded to their widest cell, two spaces apart.
void printTable(const QStringList &headers, const QList<QStringList> &rows);
// "name: value" lines, names padded.
void printFields(const QList<std::pair<QString, QString>> &fields);
// The version of the JSON output's layout, in every object as "schema".
constexpr int JsonSchema = 1;
// One JSON object on one line, with its "schema".
void printJson(const QJsonObject &object);
// A time in JSON: local time to the second with its offset from UTC, as the
// programming record writes it.
QString jsonTime(const QDateTime &time);

} // namespace Cli
