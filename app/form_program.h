#pragma once
// The window's side of programming and of reading settings back: reads the
// entries a command is built from, and applies what a settings reply sets.
#include "program_commands.h"
#include "settings_reply.h"

class QWidget;

// The current values of the controls a programming step reads. Read again
// before each step.
ProgramEntries ReadProgramEntries(QWidget *root);

// Puts what a settings reply sets into the controls, in order. Addresses go
// through the address edits' own text setter; one that refuses its value
// (raises) ends the applying there. True when everything was applied; the
// window runs dynamicrefresh only when this is true and the reply complete.
bool ApplyFormAssignments(QWidget *root, const QList<FormAssignment> &assignments);
