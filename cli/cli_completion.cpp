// Shell completions for bash, zsh and fish, from the commands' option tables.
#include "cli_command.h"
#include "cli_docs.h"

namespace CliDocs {

namespace {

// Pairs a command with the tables describe() returns for it.
struct Described {
    Cli::Command command;
    Cli::CommandDoc doc;
};

// Built afresh on each call, with one describe() per command in name order.
QList<Described> everyCommand()
{
    QList<Described> list;
    for (const Cli::Command &c : Cli::commands())
        list.append({c, Cli::describe(c)});
    return list;
}

// Options marked HiddenFromHelp are left out of every script, as they are out of --help.
bool shown(const Cli::OptionEntry &o)
{
    return !(o.option.flags() & QCommandLineOption::HiddenFromHelp);
}

// One-letter names take one dash and longer ones two: h gives -h, help gives --help.
QString dashed(const QString &name)
{
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

// Inside single quotes in a shell.
QString singleQuoted(const QString &text)
{
    // Each quote inside becomes '\'' (close, escaped quote, reopen), so it's gives 'it'\''s'.
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("'\\''")) + QLatin1Char('\'');
}

// A description on one line.
QString oneLine(const QString &text)
{
    // simplified() turns newlines and runs of spaces into single spaces and trims the ends, so a
    // description fits on one shell line.
    return text.simplified();
}

// Names in the alphabetical order that commands() gives.
QStringList commandNames()
{
    QStringList names;
    for (const Cli::Command &c : Cli::commands())
        names << c.name;
    return names;
}

// ---- bash

// Sets COMPREPLY for a value or an argument of that kind; empty when
// nothing is offered.
QString bashValue(const Cli::Completion &c)
{
    // File uses bash-completion's _filedir, with the suffix as an extension filter when one is
    // set. Words and Command offer fixed lists filtered by the word being typed.
    switch (c.kind) {
    case Cli::Completion::File:
        return c.fileSuffix.isEmpty() ? QStringLiteral("_filedir") : QStringLiteral("_filedir %1").arg(c.fileSuffix);
    case Cli::Completion::Variable: return QStringLiteral("COMPREPLY=($(compgen -v -- \"$cur\"))");
    case Cli::Completion::Interface: return QStringLiteral("_available_interfaces");
    case Cli::Completion::Words:
        return QStringLiteral("COMPREPLY=($(compgen -W \"%1\" -- \"$cur\"))").arg(c.words.join(QLatin1Char(' ')));
    case Cli::Completion::Command:
        return QStringLiteral("COMPREPLY=($(compgen -W \"%1\" -- \"$cur\"))").arg(commandNames().join(QLatin1Char(' ')));
    case Cli::Completion::Nothing: break;
    }
    return {};
}

} // namespace

// Writes one _veltra function. Before a command word it offers the global options or the command
// names. After a command word, a case for that command completes the value of an option just
// typed, then a positional argument, and otherwise the command's option names.
QString bashCompletion()
{
    QString globals;
    for (const Cli::OptionEntry &o : Cli::globalOptions())
        globals += dashed(o.option.names().constLast()) + QLatin1Char(' ');
    QString text = QStringLiteral(
        "# bash completion for veltra                                 -*- shell-script -*-\n"
        "# Written by 'veltra --docs bash' from the option tables --help prints.\n"
        "\n"
        "_veltra()\n"
        "{\n"
        "    local cur prev words cword\n"
        "    _init_completion || return\n"
        "\n"
        "    # The command is the first word that is not an option.\n"
        "    local i command=\"\"\n"
        "    for ((i = 1; i < cword; i++)); do\n"
        "        case ${words[i]} in\n"
        "            -*) ;;\n"
        "            *)\n"
        "                command=${words[i]}\n"
        "                break\n"
        "                ;;\n"
        "        esac\n"
        "    done\n"
        "\n"
        "    if [[ -z $command ]]; then\n"
        "        if [[ $cur == -* ]]; then\n"
        "            COMPREPLY=($(compgen -W \"%1\" -- \"$cur\"))\n"
        "        else\n"
        "            COMPREPLY=($(compgen -W \"%2\" -- \"$cur\"))\n"
        "        fi\n"
        "        return\n"
        "    fi\n"
        "\n"
        "    case $command in\n")
                       .arg(globals.trimmed(), commandNames().join(QLatin1Char(' ')));
    for (const Described &d : everyCommand()) {
        QStringList options;
        QString values;
        // Value options whose completion is Nothing still get a branch that returns with COMPREPLY
        // empty, so option names are not offered as their value.
        QStringList bare; // value options with nothing to offer
        for (const Cli::OptionEntry &o : d.doc.options) {
            if (!shown(o))
                continue;
            QStringList names;
            for (const QString &n : o.option.names())
                names << dashed(n);
            options << names;
            // Flags take no value, so they only join the names offered.
            if (o.option.valueName().isEmpty())
                continue;
            const QString action = bashValue(o.completion);
            if (action.isEmpty())
                bare << names;
            else
                values += QStringLiteral("                %1)\n                    %2\n                    return\n"
                                         "                    ;;\n")
                              .arg(names.join(QStringLiteral(" | ")), action);
        }
        if (!bare.isEmpty())
            values += QStringLiteral("                %1)\n                    return\n                    ;;\n")
                          .arg(bare.join(QStringLiteral(" | ")));
        // --demo is taken beside every command, so it is added to every command's option list
        // although no command table holds it.
        options << QStringLiteral("--demo");
        text += QStringLiteral("        %1)\n").arg(d.command.name);
        // The case on $prev is written only when at least one shown option takes a value.
        if (!values.isEmpty())
            text += QStringLiteral("            case $prev in\n%1            esac\n").arg(values);
        // Takes the completion of the first argument that offers any, and uses it for every word
        // not starting with a dash, whatever its position.
        QString argument;
        for (const Cli::ArgumentEntry &a : d.doc.arguments)
            if (argument.isEmpty())
                argument = bashValue(a.completion);
        if (!argument.isEmpty())
            text += QStringLiteral("            if [[ $cur != -* ]]; then\n                %1\n                return\n"
                                   "            fi\n")
                        .arg(argument);
        // The fallback when nothing above returned: the command's option names, --demo among them.
        text += QStringLiteral("            COMPREPLY=($(compgen -W \"%1\" -- \"$cur\"))\n            ;;\n")
                    .arg(options.join(QLatin1Char(' ')));
    }
    text += QStringLiteral("    esac\n"
                           "} &&\n"
                           "    complete -F _veltra veltra\n"
                           "\n"
                           "# ex: filetype=sh\n");
    return text;
}

// ---- zsh

namespace {

// Brackets and colons mean something in an option description for zsh's _arguments.
QString zshDescription(const QString &text)
{
    // The backslash goes first so that the backslashes added for the other characters are not
    // doubled again: a:b[c] gives a\:b\[c\].
    QString d = oneLine(text);
    for (const char *c : {"\\", "[", "]", ":"})
        d.replace(QLatin1String(c), QLatin1String("\\") + QLatin1String(c));
    return d;
}

// Actions in _arguments syntax, where "(a b)" is a plain list of words. Nothing gives a single
// space rather than an empty action.
QString zshAction(const Cli::Completion &c)
{
    switch (c.kind) {
    case Cli::Completion::File:
        return c.fileSuffix.isEmpty() ? QStringLiteral("_files") : QStringLiteral("_files -g \"*.%1\"").arg(c.fileSuffix);
    case Cli::Completion::Variable: return QStringLiteral("_parameters");
    case Cli::Completion::Interface: return QStringLiteral("_net_interfaces");
    case Cli::Completion::Words: return QStringLiteral("(%1)").arg(c.words.join(QLatin1Char(' ')));
    case Cli::Completion::Command: return QStringLiteral("(%1)").arg(commandNames().join(QLatin1Char(' ')));
    case Cli::Completion::Nothing: break;
    }
    return QStringLiteral(" ");
}

QString zshOption(const Cli::OptionEntry &o)
{
    const QStringList names = o.option.names();
    const QString description = zshDescription(o.option.description());
    const bool value = !o.option.valueName().isEmpty();
    // A value option gets ":valuename:action" after its description and = after its name. For
    // example, a single name out with value name file and suffix bin gives
    // '--out=[desc]:file:_files -g "*.bin"'.
    const QString tail = value ? QStringLiteral(":%1:%2").arg(zshDescription(o.option.valueName()), zshAction(o.completion))
                         : QString();
    const QString rest = (value ? QStringLiteral("=") : QString()) + QLatin1Char('[') + description + QLatin1Char(']') + tail;
    if (names.size() == 1)
        return singleQuoted(dashed(names.first()) + rest);
    // Either name, not both: '(-h --help)'{-h,--help}'[...]'
    QStringList all;
    for (const QString &n : names)
        all << dashed(n);
    // The unquoted {-h,--help} is expanded by zsh into one spec per name, each carrying the
    // exclusion list in front of it.
    return QStringLiteral("'(%1)'{%2}%3").arg(all.join(QLatin1Char(' ')), all.join(QLatin1Char(',')), singleQuoted(rest));
}

} // namespace

// Writes a #compdef script. _arguments -C takes the global options, the first word as the command
// state, and every later word as the argument state. In the argument state, a case per command
// hands that command's options, --demo and numbered positional specs to a second _arguments.
QString zshCompletion()
{
    QString text = QStringLiteral("#compdef veltra\n"
                                  "# zsh completion for veltra, written by 'veltra --docs zsh' from the option tables\n"
                                  "# --help prints.\n"
                                  "\n"
                                  "_veltra() {\n"
                                  "    local curcontext=\"$curcontext\" state line\n"
                                  "    local -a commands\n"
                                  "    commands=(\n");
    for (const Cli::Command &c : Cli::commands())
        text += QStringLiteral("        %1\n").arg(singleQuoted(c.name + QLatin1Char(':') + zshDescription(c.summary)));
    text += QStringLiteral("    )\n    _arguments -C \\\n");
    for (const Cli::OptionEntry &o : Cli::globalOptions())
        text += QStringLiteral("        %1 \\\n").arg(zshOption(o));
    text += QStringLiteral("        '1:command:->command' \\\n"
                           "        '*::argument:->argument'\n"
                           "    case $state in\n"
                           "    command)\n"
                           "        _describe -t commands 'veltra command' commands\n"
                           "        ;;\n"
                           "    argument)\n"
                           "        case $words[1] in\n");
    for (const Described &d : everyCommand()) {
        text += QStringLiteral("        %1)\n            _arguments \\\n").arg(d.command.name);
        for (const Cli::OptionEntry &o : d.doc.options)
            if (shown(o))
                text += QStringLiteral("                %1 \\\n").arg(zshOption(o));
        // --demo's description is taken from the first global option, so that table lists --demo
        // first.
        text += QStringLiteral("                '--demo[%1]'").arg(zshDescription(Cli::globalOptions().first().option.description()));
        // Positional specs are numbered 1, 2, ... in table order, as in '1:name:action'.
        int position = 1;
        for (const Cli::ArgumentEntry &a : d.doc.arguments)
            text += QStringLiteral(" \\\n                %1")
                        .arg(singleQuoted(QStringLiteral("%1:%2:%3").arg(position++).arg(zshDescription(a.name), zshAction(a.completion))));
        text += QStringLiteral("\n            ;;\n");
    }
    text += QStringLiteral("        esac\n"
                           "        ;;\n"
                           "    esac\n"
                           "}\n"
                           "\n"
                           "_veltra \"$@\"\n");
    return text;
}

// ---- fish

namespace {

// fish flags: -r means the option needs a value, -F allows files, -x is -r together with -f (no
// files), and -a lists candidates, here computed by a command in parentheses for variables and
// interfaces.
QString fishValue(const Cli::Completion &c)
{
    switch (c.kind) {
    case Cli::Completion::File: return QStringLiteral(" -rF");
    case Cli::Completion::Variable: return QStringLiteral(" -xa '(set -n)'");
    case Cli::Completion::Interface: return QStringLiteral(" -xa '(__fish_print_interfaces)'");
    case Cli::Completion::Words: return QStringLiteral(" -xa %1").arg(singleQuoted(c.words.join(QLatin1Char(' '))));
    case Cli::Completion::Command: return QStringLiteral(" -xa %1").arg(singleQuoted(commandNames().join(QLatin1Char(' '))));
    case Cli::Completion::Nothing: break;
    }
    // Nothing still marks the option as taking a value, with no candidates offered.
    return QStringLiteral(" -x");
}

// Writes one complete line per option, active while the condition holds. One-letter names go with
// -s, longer ones with -l.
QString fishOption(const QString &condition, const Cli::OptionEntry &o)
{
    QString line = QStringLiteral("complete -c veltra -n %1").arg(singleQuoted(condition));
    for (const QString &n : o.option.names())
        line += n.size() == 1 ? QStringLiteral(" -s %1").arg(n) : QStringLiteral(" -l %1").arg(n);
    if (!o.option.valueName().isEmpty())
        line += fishValue(o.completion);
    return line + QStringLiteral(" -d %1\n").arg(singleQuoted(oneLine(o.option.description())));
}

} // namespace

QString fishCompletion()
{
    // True until one of the command names has appeared on the line, so command names and most
    // global options are offered only before a command.
    const QString none = QStringLiteral("not __fish_seen_subcommand_from %1").arg(commandNames().join(QLatin1Char(' ')));
    // complete -c veltra -f turns off file completion by default; only File options and arguments
    // turn it back on.
    QString text = QStringLiteral("# fish completion for veltra, written by 'veltra --docs fish' from the option\n"
                                  "# tables --help prints.\n"
                                  "complete -c veltra -f\n");
    for (const Cli::Command &c : Cli::commands())
        text += QStringLiteral("complete -c veltra -n %1 -a %2 -d %3\n")
                    .arg(singleQuoted(none), c.name, singleQuoted(oneLine(c.summary)));
    for (const Cli::OptionEntry &o : Cli::globalOptions())
        text += fishOption(o.option.names().contains(QStringLiteral("demo")) ? QStringLiteral("true") : none, o);
    for (const Described &d : everyCommand()) {
        const QString in = QStringLiteral("__fish_seen_subcommand_from %1").arg(d.command.name);
        for (const Cli::OptionEntry &o : d.doc.options)
            if (shown(o))
                text += fishOption(in, o);
        for (const Cli::ArgumentEntry &a : d.doc.arguments) {
            // A File argument only turns files back on. Other kinds reuse fishValue's candidates,
            // and Nothing adds no line.
            if (a.completion.kind == Cli::Completion::File)
                text += QStringLiteral("complete -c veltra -n %1 -F\n").arg(singleQuoted(in));
            else if (a.completion.kind != Cli::Completion::Nothing)
                text += QStringLiteral("complete -c veltra -n %1%2\n").arg(singleQuoted(in), fishValue(a.completion));
        }
    }
    return text;
}

} // namespace CliDocs
