/*
 * Renders command results either for a terminal or as one JSON line, each function writing through
 * Cli::out() and flushing before it returns, so nothing waits in a buffer behind later output.
 * Tables and field lists are padded to their widest text. JSON output adds a "schema" key to a
 * copy of the caller's object.
 */
#include "cli_output.h"

#include "cli_command.h"
#include "program_validation.h"
#include "programming_record.h"
#include "unit_text.h"

#include <QJsonDocument>

namespace Cli {

QString unitText(const QByteArray &bytes)
{
    return UnitText::forTerminal(bytes);
}

QString unitIdText(const QByteArray &unitId)
{
    return UnitText::forTerminal(UnitIdDisplay(unitId).toLatin1());
}

void printTable(const QStringList &headers, const QList<QStringList> &rows)
{
    // Widths start from the headers, and only as many columns as there are headers are measured; a
    // row's extra cells are not counted.
    QList<int> widths;
    for (const QString &h : headers)
        widths << h.size();
    for (const QStringList &row : rows)
        for (int i = 0; i < row.size() && i < widths.size(); ++i)
            widths[i] = qMax(widths[i], int(row[i].size()));
    auto line = [&](const QStringList &cells) {
        QString text;
        for (int i = 0; i < cells.size(); ++i) {
            if (i)
                text += QLatin1String("  ");
            // The last cell is never padded, so lines carry no trailing spaces; widths.value gives
            // 0 past the headers. Headers "A","BBB" and row "xx","y" give width 2 for the first
            // column, printing "A   BBB" and "xx  y".
            text += i + 1 < cells.size() ? cells[i].leftJustified(widths.value(i)) : cells[i];
        }
        out() << text << "\n";
    };
    line(headers);
    for (const QStringList &row : rows)
        line(row);
    out().flush();
}

void printFields(const QList<std::pair<QString, QString>> &fields)
{
    int width = 0;
    for (const auto &f : fields)
        width = qMax(width, int(f.first.size()) + 1);
    for (const auto &f : fields)
        out() << (f.first + QLatin1Char(':')).leftJustified(width) << " " << f.second << "\n";
    out().flush();
}

void printJson(const QJsonObject &object)
{
    QJsonObject withSchema = object;
    // Inserting overwrites any "schema" key the caller put in the object.
    withSchema.insert(QStringLiteral("schema"), JsonSchema);
    out() << QString::fromUtf8(QJsonDocument(withSchema).toJson(QJsonDocument::Compact)) << "\n";
    out().flush();
}

QString jsonTime(const QDateTime &time)
{
    return QString::fromLatin1(IsoTimeText(time.toLocalTime()));
}

} // namespace Cli
