#pragma once
// Whether entries may be programmed into a unit, for callers that don't
// have the window's controls to hold them in shape (the command line): the
// program button's rules plus the limits the controls keep.
#include "program_commands.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// One text per problem, naming the field; empty when the entries can be sent.
QStringList ProgramEntriesProblems(const ProgramEntries &entries);

// A unit id as typed: 12 hexadecimal digits, with or without ":" or "-"
// between the pairs; upper-cased. Nothing for any other form.
std::optional<QByteArray> ParseUnitId(const QString &text);

// The list entry form of a unit id, with ":" between the pairs.
QString UnitIdDisplay(const QByteArray &unitId);
