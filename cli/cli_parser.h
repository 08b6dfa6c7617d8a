#pragma once
// A command's options and arguments as one table: the parser --help prints
// from, and the table the manual page and the shell completions are written
// from (veltra --docs), so none of them can tell a different story.
#include <QCommandLineParser>
#include <QList>
#include <QString>
#include <QStringList>

namespace Cli {

// What a shell may offer for an option's value or an argument.
struct Completion {
    enum Kind { Nothing, File, Variable, Interface, Words, Command };
    Kind kind = Nothing;
    QStringList words;   // Words: the values taken
    QString fileSuffix;  // File: only files ending so ("csv"), empty for any
    static Completion file(const QString &suffix = {}) { return {File, {}, suffix}; }
    static Completion variable() { return {Variable, {}, {}}; }
    static Completion interface() { return {Interface, {}, {}}; }
    static Completion oneOf(const QStringList &words) { return {Words, words, {}}; }
    static Completion command() { return {Command, {}, {}}; }
};

struct OptionEntry {
    QCommandLineOption option;
    Completion completion;
};

struct ArgumentEntry {
    QString name;
    QString description;
    QString syntax;
    Completion completion;
};

// Commands add their options and arguments here, never to the Qt parser
// beneath, so the table holds every one of them.
class Parser : public QCommandLineParser {
public:
    bool addOption(const QCommandLineOption &option, const Completion &completion = {});
    bool addOptions(const QList<QCommandLineOption> &options);
    void addPositionalArgument(const QString &name, const QString &description, const QString &syntax = {},
                               const Completion &completion = {});

    const QList<OptionEntry> &optionTable() const { return m_options; }
    const QList<ArgumentEntry> &argumentTable() const { return m_arguments; }

private:
    QList<OptionEntry> m_options;
    QList<ArgumentEntry> m_arguments;
};

} // namespace Cli
