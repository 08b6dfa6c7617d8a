#pragma once
// One programming run from the command line, as the window runs it: the
// same commands with the same pauses, then the same confirmation, and a
// line in the programming record.
#include "link_check.h"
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
    LinkStatus link;     // what the unit said of its link after the run
};

// Asks the unit's firmware version (as the window does before it polls a
// selected unit), sends the run's commands, then confirms: while the
// window's progress bar would run (38 ticks of 800 ms from the first
// command) and up to 30 s more. progress gets a line per step, never a
// secret. A stop asked by a signal ends the run at the next command
// boundary, interrupted. A run confirmed (or returned) then waits up to
// linkWaitMs for the unit's link (0: not checked); the row's link columns
// say what it found.
ProgramRun ProgramUnit(UnitSession &session, const QByteArray &unitId, const ProgramEntries &entries,
                       const std::function<void(const QString &)> &progress,
                       qint64 linkWaitMs = LinkCheck::DefaultWaitMs);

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
// As ExitCodeFor, and a run that took but whose access point refuses the
// pass phrase exits 1; with requireLink, one without a link in time exits 3.
int ExitCodeFor(const ProgrammingRecordRow &row, bool requireLink);

// What the link check adds for people, one line; empty when it adds nothing.
QString LinkMessage(const ProgramRun &run, qint64 linkWaitMs);

// The row for people (unit text escaped for a terminal) and for programs
// (the bytes as they are).
QList<std::pair<QString, QString>> RecordRowFields(const ProgrammingRecordRow &row);
QJsonObject RecordRowJson(const ProgrammingRecordRow &row);
