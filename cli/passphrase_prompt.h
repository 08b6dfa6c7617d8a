#pragma once
// Asking for a pass phrase on the terminal, without echo, as ssh and
// nmcli --ask do: the secret then never sits in a file, a variable or the
// shell's history.
#include <QByteArray>
#include <QString>
#include <optional>

namespace PassPhrasePrompt {

// Standard input is a terminal: there is someone to ask.
bool canAsk();

// Shows the prompt on the terminal and reads one line with echo off; the
// terminal's settings come back whatever happens. Nothing when there is no
// terminal. Ctrl+C or SIGTERM while it waits ends the program (130 or 143)
// after the terminal is put right.
std::optional<QByteArray> ask(const QString &prompt);

// How to give a pass phrase when nobody can be asked.
QString howToGive();

} // namespace PassPhrasePrompt
