#pragma once
// One programming run from the command line, as the window runs it: the
// same commands with the same pauses, then the same confirmation, and a
// line in the programming record.
#include "program_commands.h"
#include "programming_record.h"
#include "unit_session.h"

#include <QJsonObject>
#include <functional>

// One run: its record row, and how far it got.
struct ProgramRun {
    ProgrammingRecordRow row;
    qsizetype sent = 0;  // set-commands sent
    qsizetype total = 0; // set-commands the run sends in all
};

// Asks the unit's firmware version (as the window does before it polls a
// selected unit), sends the run's commands, then confirms: while the
// window's progress bar would run (38 ticks of 800 ms from the first
// command) and up to 30 s more. progress gets a line per step, never a
// secret. A stop asked by a signal ends the run at the next command
// boundary, interrupted.
ProgramRun ProgramUnit(UnitSession &session, const QByteArray &unitId, const ProgramEntries &entries,
                       const std::function<void(const QString &)> &progress);

// What an interrupted run leaves to do, for stderr: "unit X may be partly
// programmed: N of M commands sent; program it again".
QString PartlyProgrammedMessage(const ProgramRun &run);

// The row of a unit a plan named that never showed.
ProgrammingRecordRow UnseenUnitRow(const QByteArray &unitId, const ProgramEntries &entries, const QString &detail);

// Appends to veltra-record.csv beside the settings file; the message when
// it can't, else empty. Demo runs program simulated units and are not
// recorded.
QString AppendToRecord(const ProgrammingRecordRow &row);

// 0 confirmed or returned; 1 different or send failed; 3 not confirmed or
// not seen; 130 or 143 interrupted by SIGINT or SIGTERM.
int ExitCodeFor(RunResult result);

// The row for people (unit text escaped for a terminal) and for programs
// (the bytes as they are).
QList<std::pair<QString, QString>> RecordRowFields(const ProgrammingRecordRow &row);
QJsonObject RecordRowJson(const ProgrammingRecordRow &row);
