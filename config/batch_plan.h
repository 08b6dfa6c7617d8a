#pragma once
// A batch plan: CSV with a header line naming program fields (any subset,
// any order), one row per unit id and at most one "*" row for any other
// unit. Every problem of every row is found before anything is sent.
#include "program_commands.h"

#include <QDir>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

struct PlanRow {
    int line = 0;
    QByteArray unitId;     // empty for the "*" row
    ProgramEntries entries;
};

struct Plan {
    QList<PlanRow> units;          // in plan order
    std::optional<PlanRow> others; // the "*" row
    QStringList problems;          // "<file>:<line>: <field>: <why>"
    bool ok() const { return problems.isEmpty(); }
};

// Empty cells take base's value (the window's start entries).
Plan ReadPlan(const QString &path, const ProgramEntries &base);

// The plan in text, as read from the file `name` (which problems name);
// secret files named in it are taken from baseDir.
Plan ReadPlanText(const QByteArray &text, const QString &name, const QDir &baseDir, const ProgramEntries &base);
