#pragma once
// How commands print: a human table by default, one JSON object with --json.
#include <QJsonObject>
#include <QList>
#include <QStringList>

namespace Cli {

// Columns padded to their widest cell, two spaces apart.
void printTable(const QStringList &headers, const QList<QStringList> &rows);
// "name: value" lines, names padded.
void printFields(const QList<std::pair<QString, QString>> &fields);
// One JSON object on one line.
void printJson(const QJsonObject &object);

} // namespace Cli
