// A batch plan as a spreadsheet or a hand may write it, read with every
// column's values going through the same option readers as 'veltra
// program'. What must hold: a row the plan accepts gives commands that can
// be sent (no problem is found only once sending has begun), and every
// value given to an option either goes in or comes with a reason.
#include "batch_plan.h"
#include "entry_defaults.h"
#include "program_fields.h"
#include "program_validation.h"
#include "unit_message.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>

namespace {

QDir *planDir = nullptr;

void mustSend(const ProgramEntries &entries, const QByteArray &unitId)
{
    for (const QByteArray &command : BuildProgramCommands(entries))
        if (UnitMessage::buildCommand(unitId, command).size() > UnitMessage::SendBufferSize)
            __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Secret files the plan may name, beside it.
    static QTemporaryDir dir;
    planDir = new QDir(dir.path());
    QFile psk(planDir->filePath(QStringLiteral("psk.txt")));
    if (psk.open(QIODevice::WriteOnly))
        psk.write("correct horse\n");
    QFile keys(planDir->filePath(QStringLiteral("keys.txt")));
    if (keys.open(QIODevice::WriteOnly))
        keys.write("0123456789ABCDEF0123456789\n\n\n\n");
    qputenv("HOME_PSK", "correct horse");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    // Secret files are read from the plan's folder; device and process
    // files of this machine are not what a plan is fuzzed for (a FIFO or a
    // terminal would wait for input).
    for (const char *path : {"/dev", "/proc", "/sys", "/run"})
        if (text.contains(path))
            return 0;
    const Plan plan = ReadPlanText(text, QStringLiteral("plan.csv"), *planDir, FactoryProgramEntries());
    if (plan.ok()) {
        for (const PlanRow &row : plan.units) {
            if (!ProgramEntriesProblems(row.entries).isEmpty() || row.unitId.size() != 12)
                __builtin_trap();
            mustSend(row.entries, row.unitId);
        }
        if (plan.others)
            mustSend(plan.others->entries, "FFFFFFFFFFFF");
    }
    // The same text as every option's value.
    const QString value = QString::fromUtf8(text);
    for (const QString &field : ProgramFields::names()) {
        if (field == QLatin1String("unit"))
            continue;
        ProgramEntries entries = FactoryProgramEntries();
        const ProgramEntries before = entries;
        const QString why = ProgramFields::apply(entries, field, value, *planDir);
        if (!why.isEmpty() && why.trimmed().isEmpty())
            __builtin_trap();
        if (ProgramEntriesProblems(entries).isEmpty())
            mustSend(entries, "0011AABBCCDD");
        Q_UNUSED(before);
    }
    return 0;
}
