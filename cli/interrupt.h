#pragma once
// Ctrl+C and SIGTERM while veltra works: a programming run stops at its next
// command boundary and says how far it got, rather than dying mid-unit with
// nothing recorded.
#include <QString>
#include <functional>

namespace Interrupt {

// Catches SIGINT and SIGTERM from now on. With gentleFirstSigint (a batch)
// the first Ctrl+C only asks that no further unit be started; the next one,
// or a SIGTERM, stops the run under way. Otherwise either signal does.
void install(bool gentleFirstSigint);

// Called on the main thread, from the event loop, soon after each signal
// caught (so a command can say what it will do about it).
void setNotice(std::function<void()> notice);

// A signal asked the run under way to stop at its next command boundary.
bool stopNow();
// No further unit is to be started (stopNow implies it).
bool stopAfterUnit();
// The signal behind stopNow: "SIGINT" or "SIGTERM".
QString signalName();
// The shell's exit code for that signal: 128 + its number (130, 143).
int exitCode();

} // namespace Interrupt
