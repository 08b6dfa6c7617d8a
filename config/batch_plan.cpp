/*
 * Turns a CSV batch plan into entries per unit. ReadPlan reads the file within 1 MiB and passes
 * the bytes to ReadPlanText. ReadPlanText checks the header, then builds each row from base by
 * applying its cells through ProgramFields::apply. Problems are collected, each prefixed with the
 * path and file line, rather than stopping at the first one. A row with any problem goes into
 * neither units nor others, so callers must check ok() before using rows.
 */
#include "batch_plan.h"

#include "bounded_read.h"
#include "csv_reader.h"
#include "program_fields.h"
#include "program_validation.h"

#include <QFileInfo>
#include <QSet>

namespace {

// A plan for a day's work is a few hundred lines at most.
constexpr qint64 PlanFileLimit = 1024 * 1024;

} // namespace

Plan ReadPlan(const QString &path, const ProgramEntries &base)
{
    Plan plan;
    const BoundedRead read = ReadBounded(path, PlanFileLimit);
    if (read.status == BoundedRead::TooLarge) {
        plan.problems << QStringLiteral("%1: more than 1 MiB; a plan is at most 1 MiB").arg(path);
        return plan;
    }
    if (read.status != BoundedRead::Ok) {
        plan.problems << QStringLiteral("%1: can't read the plan: %2").arg(path, read.error);
        return plan;
    }
    // baseDir is the plan's own folder, so secret files named in cells are taken relative to the
    // plan, not the current directory.
    return ReadPlanText(read.content, path, QFileInfo(path).absoluteDir(), base);
}

Plan ReadPlanText(const QByteArray &text, const QString &path, const QDir &baseDir, const ProgramEntries &base)
{
    Plan plan;
    auto problem = [&](int line, const QString &field, const QString &why) {
        plan.problems << (field.isEmpty() ? QStringLiteral("%1:%2: %3").arg(path).arg(line).arg(why)
                                          : QStringLiteral("%1:%2: %3: %4").arg(path).arg(line).arg(field, why));
    };
    const CsvText csv = ReadCsvFile(text);
    if (!csv.error.isEmpty()) {
        // csv.error reads "line N: ..."; mid(5) drops "line ", giving for example "plan.csv:7: a
        // quoted field is not closed".
        plan.problems << QStringLiteral("%1:%2").arg(path, csv.error.mid(5)); // "line N: ..." -> "N: ..."
        return plan;
    }
    if (csv.records.isEmpty()) {
        plan.problems << QStringLiteral("%1: the plan is empty; its first line names the columns").arg(path);
        return plan;
    }
    const CsvRecord &header = csv.records.first();
    QStringList columns;
    // Names are matched trimmed and lower-cased. Unknown or repeated names are still appended so
    // that column indexes stay aligned with cell positions. Any header problem ends the read
    // before rows are looked at.
    for (const QString &name : header.fields) {
        const QString column = name.trimmed().toLower();
        if (!ProgramFields::names().contains(column))
            problem(header.line, column, QStringLiteral("unknown column (the columns are: %1)")
                                             .arg(ProgramFields::names().join(QStringLiteral(", "))));
        else if (columns.contains(column))
            problem(header.line, column, QStringLiteral("column given twice"));
        columns << column;
    }
    if (!columns.contains(QLatin1String("unit")))
        problem(header.line, QStringLiteral("unit"), QStringLiteral("the plan needs a unit column"));
    if (!plan.problems.isEmpty())
        return plan;

    QSet<QByteArray> seen;
    // Row 0 is the header. record.line is the file line, so the blank lines the reader drops don't
    // shift the messages.
    for (qsizetype r = 1; r < csv.records.size(); ++r) {
        const CsvRecord &record = csv.records[r];
        // Fewer cells than columns is allowed, and missing trailing cells read as empty. Extra
        // cells reject the row without checking its fields.
        if (record.fields.size() > columns.size()) {
            problem(record.line, {}, QStringLiteral("%1 cells, but the header names %2 columns")
                                         .arg(record.fields.size()).arg(columns.size()));
            continue;
        }
        PlanRow row;
        row.line = record.line;
        row.entries = base;
        const int before = int(plan.problems.size());
        for (qsizetype c = 0; c < columns.size(); ++c) {
            const QString value = c < record.fields.size() ? record.fields[c].trimmed() : QString();
            if (columns[c] == QLatin1String("unit"))
                continue;
            if (const QString why = ProgramFields::apply(row.entries, columns[c], value, baseDir); !why.isEmpty())
                problem(record.line, columns[c], why);
        }
        // For an absent column indexOf gives -1 and QList::value(-1) gives an empty string, so
        // cell of a missing column reads as empty.
        auto cell = [&](const char *column) {
            return record.fields.value(columns.indexOf(QLatin1String(column))).trimmed();
        };
        // Both passphrase cells filled is an error, even when each value alone would be valid.
        if (columns.contains(QLatin1String("passphrase_file")) && columns.contains(QLatin1String("passphrase_env"))
            && !cell("passphrase_file").isEmpty() && !cell("passphrase_env").isEmpty())
            problem(record.line, QStringLiteral("passphrase_file"), QLatin1String(ProgramFields::TwoPassPhraseSources));
        const QString unit = cell("unit");
        bool anyUnit = false;
        // A second "*" row is flagged, so it is dropped and the first one stays as others.
        if (unit == QLatin1String("*")) {
            anyUnit = true;
            if (plan.others)
                problem(record.line, QStringLiteral("unit"),
                        QStringLiteral("a second '*' row (the first is on line %1)").arg(plan.others->line));
        } else if (const auto id = ParseUnitId(unit)) {
            row.unitId = *id;
            // The id is still inserted, so a third occurrence is flagged again with its own line.
            if (seen.contains(*id))
                problem(record.line, QStringLiteral("unit"), QStringLiteral("%1 is planned twice").arg(unit));
            seen.insert(*id);
        } else {
            problem(record.line, QStringLiteral("unit"),
                    unit.isEmpty() ? QStringLiteral("no unit id")
                                   : QStringLiteral("'%1' is not a unit id (12 hexadecimal digits, or '*')").arg(unit));
        }
        // Whole-entry checks run only when the row's cells and unit passed, so one bad cell
        // doesn't also produce follow-on errors. The 0-character passphrase message is reworded to
        // point at the two cells when neither was filled.
        if (int(plan.problems.size()) == before)
            for (const QString &why : ProgramEntriesProblems(row.entries))
                problem(record.line, {},
                        why.startsWith(QLatin1String("passphrase: 0 characters")) && cell("passphrase_file").isEmpty()
                                && cell("passphrase_env").isEmpty()
                            ? QStringLiteral("passphrase: none given; fill its passphrase_file or passphrase_env cell")
                            : why);
        // A row with a problem is skipped, but the loop goes on so that every row's problems are
        // reported together.
        if (int(plan.problems.size()) != before)
            continue;
        if (anyUnit)
            plan.others = row;
        else
            plan.units << row;
    }
    // A header with no rows, or one whose rows all failed, is caught earlier or here, so an ok
    // plan always names at least one unit or a "*" row.
    if (plan.problems.isEmpty() && plan.units.isEmpty() && !plan.others)
        plan.problems << QStringLiteral("%1: the plan names no unit").arg(path);
    return plan;
}
