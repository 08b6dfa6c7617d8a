#pragma once
// How commands print: a human table by default, one JSON object with --json.
#include <QByteArray>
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
// One JSON object on one line.
void printJson(const QJsonObject &object);

} // namespace Cli
