/*
 * Records, beside each option and positional argument passed on to the Qt parser, a table row
 * carrying its shell completion, so that --help and the generated docs read the same entries.
 */
#include "cli_parser.h"

namespace Cli {

bool Parser::addOption(const QCommandLineOption &option, const Completion &completion)
{
    m_options.append({option, completion});
    return QCommandLineParser::addOption(option);
}

bool Parser::addOptions(const QList<QCommandLineOption> &options)
{
    bool all = true;
    // Every option is added even after one fails; the result is false if any one of them failed.
    for (const QCommandLineOption &o : options)
        all = addOption(o) && all;
    return all;
}

void Parser::addPositionalArgument(const QString &name, const QString &description, const QString &syntax,
                                   const Completion &completion)
{
    m_arguments.append({name, description, syntax, completion});
    QCommandLineParser::addPositionalArgument(name, description, syntax);
}

} // namespace Cli
