// veltra batch PLAN.csv: programs many units from a plan as they are plugged
// in, one after another, confirms each, and reports every unit.
#include "batch_plan.h"
#include "program_fields.h"
#include "cli_command.h"
#include "entry_defaults.h"
#include "program_run.h"
#include "program_validation.h"
#include "reply_parsing.h"
#include "unit_message.h"
#include "unit_session.h"
#include "veltra_error.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <atomic>
#include <csignal>

namespace {

std::atomic<bool> g_interrupted{false};

void onInterrupt(int)
{
    g_interrupted = true;
    // A second Ctrl+C ends the program at once.
    std::signal(SIGINT, SIG_DFL);
}

// The report: a header, then one line per unit as it is done, each flushed,
// so a stop at any point leaves a complete report of what was done.
class Report {
public:
    bool open(const QString &path, QString *why)
    {
        if (path.isEmpty() || path == QLatin1String("-")) {
            m_file.open(stdout, QIODevice::WriteOnly);
        } else {
            m_file.setFileName(path);
            if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                *why = QStringLiteral("can't write the report '%1': %2").arg(path, m_file.errorString());
                return false;
            }
        }
        write(ProgrammingRecordHeader().trimmed() + ",record");
        return true;
    }
    // The record's columns, then the record line itself in one field.
    void add(const ProgrammingRecordRow &row)
    {
        const QByteArray line = FormatRecordLine(row).trimmed();
        write(line + ',' + CsvField(line));
    }

private:
    void write(const QByteArray &line)
    {
        m_file.write(line + '\n');
        m_file.flush();
    }
    QFile m_file;
};

int runBatch(const QStringList &args)
{
    const QString name = QStringLiteral("batch");
    QCommandLineParser parser;
    const QCommandLineOption report(QStringLiteral("report"),
                                    QStringLiteral("Write the report to this CSV file (default: standard output)."),
                                    QStringLiteral("REPORT.csv"));
    const QCommandLineOption timeout(QStringLiteral("timeout"),
                                     QStringLiteral("Stop waiting for units after this many seconds (default 1800)."),
                                     QStringLiteral("S"), QStringLiteral("1800"));
    parser.addOptions({report, timeout});
    parser.addPositionalArgument(
        QStringLiteral("PLAN.csv"),
        QStringLiteral("A header line naming columns (%1), then one row per unit id, and at most one row with "
                       "unit '*' for any other unit. Empty cells take the window's defaults; secrets come by "
                       "file or environment variable name only.")
            .arg(ProgramFields::names().join(QStringLiteral(", "))));
    if (auto done = Cli::parseArguments(
            parser, name,
            QStringLiteral("Programs the units of a plan as they appear, one after another, confirms each and "
                           "reports them all.\nCtrl+C stops after the unit being programmed; the report is complete "
                           "up to there."),
            args))
        return *done;
    if (parser.positionalArguments().size() != 1)
        return Cli::fail(name, QStringLiteral("name one plan file."), Cli::Usage);
    const std::optional<double> timeoutSeconds = Cli::secondsValue(parser, timeout, name, 7 * 24 * 3600);
    if (!timeoutSeconds)
        return Cli::Usage;

    const Plan plan = ReadPlan(parser.positionalArguments().first(), FactoryProgramEntries());
    if (!plan.ok()) {
        for (const QString &p : plan.problems)
            Cli::err() << "veltra batch: " << p << "\n";
        Cli::err() << "Nothing was sent.\n";
        Cli::err().flush();
        return Cli::Usage;
    }

    Report out;
    QString why;
    if (!out.open(parser.value(report), &why))
        return Cli::fail(name, why, Cli::Usage);

    g_interrupted = false;
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);

    int done = 0, failed = 0, unseen = 0, worst = Cli::Success;
    QSet<QByteArray> finished;
    QString lastProgress;
    auto progress = [&](const QString &state) {
        const int total = int(plan.units.size()) + int(finished.size()) - int(std::count_if(
            plan.units.begin(), plan.units.end(), [&](const PlanRow &r) { return finished.contains(r.unitId); }));
        const QString line = QStringLiteral("%1/%2 done, %3 failed, %4").arg(done).arg(total).arg(failed).arg(state);
        if (line != lastProgress) {
            Cli::err() << line << "\n";
            Cli::err().flush();
            lastProgress = line;
        }
    };
    auto finish = [&](const ProgrammingRecordRow &row) {
        out.add(row);
        ++done;
        const int code = ExitCodeFor(row.result);
        if (code != Cli::Success)
            ++failed;
        if (code == Cli::Failed || (code == Cli::NotHeard && worst == Cli::Success))
            worst = code;
    };

    try {
        UnitSession session;
        QElapsedTimer clock;
        clock.start();
        const qint64 limitMs = qint64(*timeoutSeconds * 1000);
        qsizetype cursor = 0;
        auto allListedDone = [&] {
            for (const PlanRow &r : plan.units)
                if (!finished.contains(r.unitId))
                    return false;
            return true;
        };
        while (!g_interrupted && clock.elapsed() < limitMs && !(allListedDone() && !plan.others)) {
            progress(QStringLiteral("waiting for units..."));
            // The next heartbeat of a unit still to do.
            const PlanRow *row = nullptr;
            QByteArray unitId;
            for (; cursor < session.heard().size() && !row; ++cursor) {
                const QByteArray &d = session.heard()[cursor].bytes;
                if (UnitMessage::classify(d) != UnitMessage::Heartbeat)
                    continue;
                unitId = ReplyParsing::unitIdFromHeartbeat(d);
                if (finished.contains(unitId))
                    continue;
                for (const PlanRow &r : plan.units)
                    if (r.unitId == unitId)
                        row = &r;
                if (!row && plan.others && ParseUnitId(QString::fromLatin1(unitId)))
                    row = &*plan.others;
            }
            if (!row) {
                session.listen(100);
                continue;
            }
            finished.insert(unitId);
            progress(QStringLiteral("programming %1...").arg(UnitIdDisplay(unitId)));
            const ProgrammingRecordRow record = ProgramUnit(session, unitId, row->entries, [&](const QString &line) {
                Cli::err() << "  " << line << "\n";
                Cli::err().flush();
            });
            if (const QString recordError = AppendToRecord(record); !recordError.isEmpty())
                Cli::err() << "veltra batch: " << recordError << "\n";
            finish(record);
            Cli::err() << UnitIdDisplay(unitId) << ": " << RunResultWord(record.result)
                       << (record.detail.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(record.detail)) << "\n";
        }
        // Units of the plan that never showed.
        for (const PlanRow &r : plan.units) {
            if (finished.contains(r.unitId))
                continue;
            out.add(UnseenUnitRow(r.unitId, r.entries,
                                  g_interrupted ? QStringLiteral("stopped before the unit was heard")
                                                : QStringLiteral("not heard before the time-out")));
            ++unseen;
            if (worst == Cli::Success)
                worst = Cli::NotHeard;
        }
    } catch (const VeltraError &e) {
        return Cli::fail(name, e.text(), Cli::Failed);
    }
    Cli::err() << QStringLiteral("Summary: %1 unit(s) programmed: %2 confirmed, %3 failed; %4 not seen%5.\n")
                      .arg(done)
                      .arg(done - failed)
                      .arg(failed)
                      .arg(unseen)
                      .arg(g_interrupted ? QStringLiteral("; stopped by the user") : QString());
    Cli::err().flush();
    return worst;
}

const Cli::Registration reg({QStringLiteral("batch"), QStringLiteral("program many units from a plan"), runBatch});

} // namespace
