/*
 * Produces the --docs output: a man page filled in from a template, or one of the three shell
 * completion scripts. The template is read with a 1 MiB limit. Its @COMMANDS@ and @OPTIONS@ lines
 * are replaced by roff built from each command's describe() tables and from the global options,
 * leaving out options hidden from help. Text put into roff has its backslashes escaped, and lines
 * starting with a dot or a quote are guarded so roff does not take them as requests.
 */
#include "cli_docs.h"

#include "bounded_read.h"
#include "cli_command.h"

namespace CliDocs {

namespace {

// Text for roff: backslashes escaped, no line taken for a request.
QString roffText(const QString &text)
{
    // Backslashes become \e before the \& guards are added, so the guards themselves are not
    // escaped.
    QStringList lines = QString(text).replace(QLatin1Char('\\'), QStringLiteral("\\e")).split(QLatin1Char('\n'));
    for (QString &line : lines)
        if (line.startsWith(QLatin1Char('.')) || line.startsWith(QLatin1Char('\'')))
            line.prepend(QStringLiteral("\\&"));
    return lines.join(QLatin1Char('\n'));
}

QString roffDashes(const QString &text)
{
    return QString(text).replace(QLatin1Char('-'), QStringLiteral("\\-"));
}

// "\fB\-h\fR, \fB\-\-help\fR \fIN\fR"
QString roffOption(const QCommandLineOption &option)
{
    QStringList names;
    for (const QString &n : option.names())
        names << QStringLiteral("\\fB%1\\fR").arg(roffDashes((n.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + n));
    QString line = names.join(QStringLiteral(", "));
    if (!option.valueName().isEmpty())
        line += QStringLiteral(" \\fI%1\\fR").arg(roffDashes(option.valueName()));
    return line;
}

QString roffOptionList(const QList<Cli::OptionEntry> &options)
{
    QString text;
    for (const Cli::OptionEntry &o : options) {
        if (o.option.flags() & QCommandLineOption::HiddenFromHelp)
            continue;
        text += QStringLiteral(".TP\n%1\n%2\n").arg(roffOption(o.option), roffText(o.option.description()));
    }
    return text;
}

} // namespace

QString manCommands()
{
    QString text;
    for (const Cli::Command &c : Cli::commands()) {
        const Cli::CommandDoc doc = Cli::describe(c);
        QString synopsis = QStringLiteral(".B veltra %1\n.RI [ options ]").arg(c.name);
        for (const Cli::ArgumentEntry &a : doc.arguments)
            synopsis += QStringLiteral("\n.I \"%1\"").arg(roffDashes(a.syntax.isEmpty() ? a.name : a.syntax));
        text += QStringLiteral(".SS %1\n%2\n.PP\n%3\n").arg(c.name, synopsis, roffText(doc.description));
        for (const Cli::ArgumentEntry &a : doc.arguments)
            text += QStringLiteral(".TP\n.I \"%1\"\n%2\n").arg(roffDashes(a.name), roffText(a.description));
        text += roffOptionList(doc.options);
    }
    return text;
}

QString manOptions()
{
    return roffOptionList(Cli::globalOptions());
}

int print(const QString &format, const QString &templatePath)
{
    QString text;
    if (format == QLatin1String("man")) {
        const BoundedRead page = ReadBounded(templatePath, 1 << 20);
        if (page.status != BoundedRead::Ok)
            return Cli::fail(QStringLiteral("--docs"), QStringLiteral("can't read '%1'.").arg(templatePath), Cli::Usage);
        text = QString::fromUtf8(page.content);
        // Each placeholder is replaced together with its newline, because the generated roff
        // already ends every line with one.
        text.replace(QStringLiteral("@COMMANDS@\n"), manCommands());
        text.replace(QStringLiteral("@OPTIONS@\n"), manOptions());
    } else if (format == QLatin1String("bash")) {
        text = bashCompletion();
    } else if (format == QLatin1String("zsh")) {
        text = zshCompletion();
    } else if (format == QLatin1String("fish")) {
        text = fishCompletion();
    } else {
        // Any format other than the four named ends with Usage and prints nothing to stdout.
        return Cli::fail(QStringLiteral("--docs"), QStringLiteral("man TEMPLATE, bash, zsh or fish."), Cli::Usage);
    }
    Cli::out() << text;
    Cli::out().flush();
    return Cli::Success;
}

} // namespace CliDocs
