// veltra batch PLAN.csv: programs many units from a plan as they are plugged
// in, one after another, confirms each, and reports every unit.
#include "batch_plan.h"
#include "program_fields.h"
#include "cli_command.h"
#include "entry_defaults.h"
#include "interrupt.h"
#include "link_wait.h"
#include "program_run.h"
#include "program_validation.h"
#include "reply_parsing.h"
#include "saved_defaults.h"
#include "unit_message.h"
#include "unit_session.h"
#include "veltra_error.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <QSet>

namespace {

// Units heard and still to do, at most this many at a time; one beyond is
// taken up with a later heartbeat.
constexpr qsizetype MaxWaitingUnits = 4096;

// The report: a header, then one line per unit as it is done, each flushed,
// so a stop at any point leaves a complete report of what was done. Every
// write is checked: the first failure is said, and remembered for the
// exit code.
class Report {
public:
    // Success, Usage when the file can't be opened (a bad path), Failed
    // when it can't be written.
    int open(const QString &path)
    {
        // m_name is only the name used in failure messages; an empty path or "-" means standard
        // output.
        m_name = path;
        if (path.isEmpty() || path == QLatin1String("-")) {
            m_name = QStringLiteral("standard output");
            m_file.open(stdout, QIODevice::WriteOnly);
        } else {
            m_file.setFileName(path);
            // Truncate: a report already at this path is overwritten, not appended to.
            if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                fail(m_file.errorString());
                return Cli::Usage;
            }
        }
        // The header gets a "record" column inserted exactly as every row does, so header and rows
        // stay aligned; a failed header write gives Failed.
        return write(withRecord(ProgrammingRecordHeader().trimmed().split(','), "record")) ? Cli::Success
                                                                                            : Cli::Failed;
    }
    // The record's columns, then the record line itself in one field.
    void add(const ProgrammingRecordRow &row)
    {
        // The record line loses its line end and becomes one CSV field, so it takes a single
        // column of the report.
        write(withRecord(RecordFields(row), CsvField(FormatRecordLine(row).trimmed())));
    }
    bool failed() const { return !m_error.isEmpty(); }
    QString error() const { return m_error; }

private:
    // The record line goes where it always stood, behind the detail; the
    // link columns come last, so that older readers of the report keep working.
    static QByteArray withRecord(QList<QByteArray> fields, const QByteArray &record)
    {
        // The record is inserted before the last LinkColumnCount fields: with 10 fields and 2 link
        // columns it lands at index 8. The list must hold at least LinkColumnCount fields.
        fields.insert(fields.size() - LinkColumnCount, record);
        return fields.join(',');
    }
    bool write(const QByteArray &line)
    {
        const QByteArray data = line + '\n';
        // A short write or a failed flush counts as a failure; flushing each line is what leaves a
        // complete report at any stop.
        if (m_file.write(data) == data.size() && m_file.flush())
            return true;
        fail(m_file.errorString());
        return false;
    }
    void fail(const QString &why)
    {
        // Only the first failure is kept and printed, so a run of failed writes prints one
        // message.
        if (failed())
            return;
        m_error = QStringLiteral("can't write the report '%1': %2").arg(m_name, why);
        Cli::err() << "veltra batch: " << m_error << "\n";
        Cli::err().flush();
    }
    QFile m_file;
    QString m_name;
    QString m_error;
};

// The report would be written there: an existing file that may be
// written, or a new one in a folder that may be written. Nothing is created.
QString reportPlaceProblem(const QString &path)
{
    if (path.isEmpty() || path == QLatin1String("-"))
        return {};
    const QFileInfo info(path);
    // An existing path is checked for its own write permission; for a new file the folder is
    // checked instead, so "out/r.csv" that is not there yet checks "out".
    const QByteArray target = QFile::encodeName(info.exists() ? info.absoluteFilePath() : info.absolutePath());
    // The folder test comes first, because access() on a writable folder would pass.
    if (info.isDir())
        return QStringLiteral("can't write the report '%1': it is a folder").arg(path);
    // access() checks with the real user id, and errno supplies the reason printed.
    if (::access(target.constData(), W_OK) != 0)
        return QStringLiteral("can't write the report '%1': %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    return {};
}

// batch --check: everything a run would refuse before sending is checked,
// and nothing opens a socket.
int checkOnly(const QString &planPath, const Plan &plan, const QString &reportPath)
{
    // The plan was already read and checked by the caller; only the report's place is left to
    // check here.
    if (const QString why = reportPlaceProblem(reportPath); !why.isEmpty()) {
        Cli::err() << "veltra batch: " << why << "\nNothing was sent.\n";
        Cli::err().flush();
        return Cli::Usage;
    }
    Cli::out() << QStringLiteral("%1: the plan is fine: %2 unit(s)%3. Nothing was sent.\n")
                      .arg(planPath)
                      .arg(plan.units.size())
                      .arg(plan.others ? QStringLiteral(" and a '*' row for any other unit") : QString());
    Cli::out().flush();
    return Cli::Success;
}

int runBatch(const QStringList &args)
{
    const QString name = QStringLiteral("batch");
    Cli::Parser parser;
    const QCommandLineOption report(QStringLiteral("report"),
                                    QStringLiteral("Write the report to this CSV file (default: standard output)."),
                                    QStringLiteral("REPORT.csv"));
    const QCommandLineOption timeout(QStringLiteral("timeout"),
                                     QStringLiteral("Stop waiting for units after this many seconds (default 1800)."),
                                     QStringLiteral("S"), QStringLiteral("1800"));
    const QCommandLineOption check(QStringLiteral("check"),
                                   QStringLiteral("Check the plan, the files and variables it names and the report's "
                                                  "place, then stop: nothing is sent."));
    const QCommandLineOption defaults(
        QStringLiteral("defaults"),
        QStringLiteral("Empty cells take the entries the window saved with SAVE DEFAULTS (the pass phrase and keys "
                       "from the desktop keyring when they rest there) instead of the window's start values."));
    parser.addOption(report, Cli::Completion::file(QStringLiteral("csv")));
    parser.addOptions({timeout, check, defaults});
    const LinkWaitOptions link;
    // The link-wait options go through the same Parser, so they land in the option table like the
    // others.
    link.addTo(parser);
    parser.addPositionalArgument(
        QStringLiteral("PLAN.csv"),
        QStringLiteral("A header line naming columns (%1), then one row per unit id, and at most one row with "
                       "unit '*' for any other unit. Empty cells take the window's defaults; secrets come by "
                       "file or environment variable name only.")
            .arg(ProgramFields::names().join(QStringLiteral(", "))),
        QString(), Cli::Completion::file(QStringLiteral("csv")));
    if (auto done = Cli::parseArguments(
            parser, name,
            QStringLiteral("Programs the units of a plan as they appear, one after another, confirms each and "
                           "reports them all.\nCtrl+C stops after the unit being programmed; the report is complete "
                           "up to there. A second Ctrl+C (or SIGTERM) stops that unit at its next command and "
                           "reports it interrupted."),
            args))
        return *done;
    // Exactly one plan file is taken.
    if (parser.positionalArguments().size() != 1)
        return Cli::fail(name, QStringLiteral("name one plan file."), Cli::Usage);
    // The time-out is capped at seven days (604800 s); an empty result means secondsValue rejected
    // the value, and this command returns Usage without printing more.
    const std::optional<double> timeoutSeconds = Cli::secondsValue(parser, timeout, name, 7 * 24 * 3600);
    const std::optional<qint64> linkWaitMs = link.waitMs(parser, name);
    if (!linkWaitMs)
        return Cli::Usage;
    const bool requireLink = parser.isSet(link.require);
    if (!timeoutSeconds)
        return Cli::Usage;

    // Empty plan cells are filled from these entries; with --defaults the saved ones replace the
    // factory ones, and a failed load ends the run before the plan is read.
    ProgramEntries base = FactoryProgramEntries();
    if (parser.isSet(defaults)) {
        const std::optional<ProgramEntries> saved = LoadSavedDefaults(name, base);
        if (!saved)
            return Cli::Usage;
        base = *saved;
    }
    const Plan plan = ReadPlan(parser.positionalArguments().first(), base);
    if (!plan.ok()) {
        // Every problem found in the plan is printed, not just the first.
        for (const QString &p : plan.problems)
            Cli::err() << "veltra batch: " << p << "\n";
        Cli::err() << "Nothing was sent.\n";
        Cli::err().flush();
        return Cli::Usage;
    }

    // --check returns before the report is opened, so no report file is created or truncated.
    if (parser.isSet(check))
        return checkOnly(parser.positionalArguments().first(), plan, parser.value(report));

    Report out;
    // The report is opened before any socket, so a bad report path ends the run before anything is
    // sent.
    if (const int opened = out.open(parser.value(report)); opened != Cli::Success)
        return opened; // said; nothing was sent

    Interrupt::install(true);
    bool programming = false;
    // While a unit is being programmed, the first interrupt reports that the run ends after this
    // unit and a later one that it stops at the next command; between units only the flush runs.
    Interrupt::setNotice([&] {
        if (programming && !Interrupt::stopNow())
            Cli::err() << "Stopping after this unit; Ctrl+C again stops it at its next command.\n";
        else if (programming)
            Cli::err() << "Stopping at the next command.\n";
        Cli::err().flush();
    });

    int done = 0, failed = 0, unseen = 0, worst = Cli::Success;
    QSet<QByteArray> finished;
    QString lastProgress;
    auto progress = [&](const QString &state) {
        // The total is the plan's rows plus the units finished through the '*' row: 3 plan rows
        // with 2 of them finished and 1 other unit finished gives 3 + 3 - 2 = 4.
        const int total = int(plan.units.size()) + int(finished.size()) - int(std::count_if(
            plan.units.begin(), plan.units.end(), [&](const PlanRow &r) { return finished.contains(r.unitId); }));
        const QString line = QStringLiteral("%1/%2 done, %3 failed, %4").arg(done).arg(total).arg(failed).arg(state);
        // A line is printed only when it changes, so the loop's repeated "waiting" state every 100
        // ms prints once.
        if (line != lastProgress) {
            Cli::err() << line << "\n";
            Cli::err().flush();
            lastProgress = line;
        }
    };
    bool recordFailed = false;
    auto finish = [&](const ProgrammingRecordRow &row) {
        out.add(row);
        ++done;
        const int code = ExitCodeFor(row, requireLink);
        if (code != Cli::Success)
            ++failed;
        // Failed replaces any other result, while NotHeard only replaces Success, so one failed
        // unit decides the exit code even when others went unheard.
        if (code == Cli::Failed || (code == Cli::NotHeard && worst == Cli::Success))
            worst = code;
    };

    try {
        UnitSession session(PortUse::Own);
        QElapsedTimer clock;
        clock.start();
        // Seconds become milliseconds, e.g. the default 1800 gives 1800000.
        const qint64 limitMs = qint64(*timeoutSeconds * 1000);
        auto rowFor = [&](const QByteArray &unitId) -> const PlanRow * {
            for (const PlanRow &r : plan.units)
                if (r.unitId == unitId)
                    return &r;
            // The '*' row covers only ids that ParseUnitId accepts; a heartbeat whose id does not
            // parse gets no row and is ignored.
            if (plan.others && ParseUnitId(QString::fromLatin1(unitId)))
                return &*plan.others;
            return nullptr;
        };
        // When several units wait, the plan's order decides: the technician
        // labels or mounts them in that order. Units only the '*' row covers
        // come after, in the order they were heard.
        auto nextInPlanOrder = [&](const QList<QByteArray> &heard) {
            // bestRank starts at the plan's size, meaning "not in the plan", and each search only
            // looks at ranks below the current best. Waiting [C, A] with plan A, B, C: C gives
            // rank 2 at index 0, then A gives rank 0 at index 1, so 1 is returned. When no waiting
            // unit is in the plan, index 0, the first heard, is kept.
            qsizetype best = 0, bestRank = plan.units.size();
            for (qsizetype i = 0; i < heard.size(); ++i) {
                for (qsizetype r = 0; r < bestRank; ++r) {
                    if (plan.units[r].unitId == heard[i]) {
                        best = i;
                        bestRank = r;
                        break;
                    }
                }
            }
            return best;
        };
        // Units heard and still to do, in the order first heard.
        QList<QByteArray> waiting;
        QSet<QByteArray> waitingSet;
        // The callback only queues unit ids; units are programmed in the loop below, not from
        // inside the callback.
        const auto hearing = session.hearEach([&](const HeardDatagram &d) {
            if (UnitMessage::classify(d.bytes) != UnitMessage::Heartbeat)
                return;
            const QByteArray unitId = ReplyParsing::unitIdFromHeartbeat(d.bytes);
            // A finished unit is not queued again within the run, even if it keeps sending
            // heartbeats; a full queue or a unit without a plan row is dropped as well.
            if (finished.contains(unitId) || waitingSet.contains(unitId) || waiting.size() >= MaxWaitingUnits
                || !rowFor(unitId))
                return;
            waiting.append(unitId);
            waitingSet.insert(unitId);
        });
        auto allListedDone = [&] {
            for (const PlanRow &r : plan.units)
                if (!finished.contains(r.unitId))
                    return false;
            return true;
        };
        // The loop ends on a first interrupt, at the time-out, or once every listed unit is
        // finished and no '*' row exists; with a '*' row it keeps waiting, since other units may
        // still come.
        while (!Interrupt::stopAfterUnit() && clock.elapsed() < limitMs && !(allListedDone() && !plan.others)) {
            progress(QStringLiteral("waiting for units..."));
            if (waiting.isEmpty()) {
                // With nothing queued, heartbeats are gathered for 100 ms before the stop and time
                // conditions are checked again.
                session.listen(100);
                continue;
            }
            const QByteArray unitId = waiting.takeAt(nextInPlanOrder(waiting));
            waitingSet.remove(unitId);
            const PlanRow *row = rowFor(unitId);
            // The unit counts as finished before it is programmed, so a failed or interrupted unit
            // is not queued or tried again.
            finished.insert(unitId);
            progress(QStringLiteral("programming %1...").arg(UnitIdDisplay(unitId)));
            // The flag tells the interrupt notice which message applies.
            programming = true;
            const ProgramRun run = ProgramUnit(
                session, unitId, row->entries,
                [&](const QString &line) {
                    Cli::err() << "  " << line << "\n";
                    Cli::err().flush();
                },
                *linkWaitMs);
            programming = false;
            const ProgrammingRecordRow &record = run.row;
            // A failure to write the programming record is printed and remembered, but the batch
            // goes on; it changes the exit code to Failed at the end.
            if (const QString recordError = AppendToRecord(record); !recordError.isEmpty()) {
                Cli::err() << "veltra batch: " << recordError << "\n";
                recordFailed = true;
            }
            // Every unit taken from the queue is added to the report and counted, whatever its
            // result.
            finish(record);
            Cli::err() << UnitIdDisplay(unitId) << ": " << RunResultWord(record.result)
                       << (record.detail.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(record.detail)) << "\n";
            if (record.result == RunResult::Returned)
                Cli::err() << "  " << OldFirmwareNote << "\n";
            if (const QString linkMessage = LinkMessage(run, *linkWaitMs); !linkMessage.isEmpty())
                Cli::err() << "  " << linkMessage << "\n";
            if (record.result == RunResult::Interrupted)
                Cli::err() << PartlyProgrammedMessage(run) << "\n";
            Cli::err().flush();
        }
        // Units of the plan that never showed.
        for (const PlanRow &r : plan.units) {
            // Listed units that were never taken up each get a report row giving why, and count as
            // unseen rather than done.
            if (finished.contains(r.unitId))
                continue;
            out.add(UnseenUnitRow(r.unitId, r.entries,
                                  Interrupt::stopAfterUnit() ? QStringLiteral("stopped before the unit was heard")
                                                             : QStringLiteral("not heard before the time-out")));
            ++unseen;
            // An unseen unit gives NotHeard only when nothing worse is already recorded.
            if (worst == Cli::Success)
                worst = Cli::NotHeard;
        }
    } catch (const VeltraError &e) {
        // The notice is cleared on this path too, since its lambda refers to this function's
        // locals.
        Interrupt::setNotice({});
        return Cli::fail(name, e.systemText(), Cli::Failed);
    }
    Interrupt::setNotice({}); // it refers to this function's state
    QString notes;
    if (Interrupt::stopAfterUnit())
        notes += QStringLiteral("; stopped by the user");
    if (out.failed())
        notes += QStringLiteral("; the report is incomplete: ") + out.error();
    if (recordFailed)
        notes += QStringLiteral("; the programming record misses runs");
    Cli::err() << QStringLiteral("Summary: %1 unit(s) programmed: %2 confirmed, %3 failed; %4 not seen%5.\n")
                      .arg(done)
                      .arg(done - failed)
                      .arg(failed)
                      .arg(unseen)
                      .arg(notes);
    Cli::err().flush();
    // A stop at the next command returns the interrupt's exit code before anything else; report or
    // record write failures come next, then the worst unit result.
    if (Interrupt::stopNow())
        return Interrupt::exitCode();
    if (out.failed() || recordFailed)
        return Cli::Failed;
    return worst;
}

// The command is registered through a Cli::Registration object built at program start.
const Cli::Registration reg({QStringLiteral("batch"), QStringLiteral("program many units from a plan"), runBatch});

} // namespace
