// veltra program UNIT [entries]: programs one unit as the window does, then
// confirms what the unit took.
#include "cli_command.h"
#include "cli_output.h"
#include "entry_defaults.h"
#include "interrupt.h"
#include "link_wait.h"
#include "ini_file.h"
#include "passphrase_prompt.h"
#include "program_fields.h"
#include "program_run.h"
#include "program_validation.h"
#include "saved_defaults.h"
#include "settings_path.h"
#include "unit_query.h"

#include <QDir>

namespace {

// A field missing from this table gets an empty help text instead of failing.
const char *fieldHelp(const QString &field)
{
    static const QHash<QString, const char *> help{
        {QStringLiteral("ssid"), "The network name."},
        {QStringLiteral("security"), "wpa, wep-open or wep-shared (default wpa)."},
        {QStringLiteral("passphrase_file"),
         "A file holding the WPA pass phrase (8 to 63 characters); - reads standard input. With no pass phrase "
         "given, veltra asks for it on a terminal."},
        {QStringLiteral("passphrase_env"), "The name of an environment variable holding the WPA pass phrase."},
        {QStringLiteral("wep_keys_file"), "A file holding WEP keys 1 to 4, one per line."},
        {QStringLiteral("key_type"), "128-hex, 128-ascii, 64-hex or 64-ascii (default 128-hex)."},
        {QStringLiteral("key_index"), "The WEP key to use, 1 to 4."},
        {QStringLiteral("mode"), "bridged, routed or dhcp (default bridged)."},
        {QStringLiteral("wlan_ip"), "WLAN side address (routed)."},
        {QStringLiteral("wlan_subnet"), "WLAN side subnet mask (routed)."},
        {QStringLiteral("wlan_gateway"), "WLAN side gateway (routed)."},
        {QStringLiteral("dvr_ip"), "DVR side address (routed, dhcp)."},
        {QStringLiteral("dvr_subnet"), "DVR side subnet mask (routed, dhcp)."},
        {QStringLiteral("dvr_gateway"), "DVR side gateway (routed, dhcp)."},
        {QStringLiteral("roam_level"), "Roam trigger level, 70 to 90 (-70 to -90 dBm; default 75)."},
        {QStringLiteral("roam_period"), "Roam trigger period in seconds, 10 to 150 (default 60)."},
    };
    return help.value(field, "");
}

// A field with a fixed set of words completes to those words; otherwise the "_file" and "_env"
// suffixes choose file or environment-variable completion, and any other field gets none.
Cli::Completion completionOf(const QString &field)
{
    if (const QStringList words = ProgramFields::words(field); !words.isEmpty())
        return Cli::Completion::oneOf(words);
    if (field.endsWith(QLatin1String("_file")))
        return Cli::Completion::file();
    if (field.endsWith(QLatin1String("_env")))
        return Cli::Completion::variable();
    return {};
}

// Builds one option per program field, then layers the factory entries, the saved defaults and the
// given options in that order. It checks the result and may ask for a missing WPA pass phrase.
// Nothing is sent until every problem is gone; then it programs the unit, appends the run to the
// record, and prints the outcome.
int runProgram(const QStringList &args)
{
    UnitQuery::Options options(QStringLiteral("program"));
    // Unlike the query commands, program asks for PortUse::Own.
    options.portUse = PortUse::Own;
    Cli::Parser parser;
    QList<std::pair<QString, QCommandLineOption>> fields;
    for (const QString &field : ProgramFields::names()) {
        // The unit is the UNIT argument handled by UnitQuery::parse, not an option.
        if (field == QLatin1String("unit"))
            continue;
        // The value name is the last underscore-separated part in upper case: "passphrase_file"
        // shows FILE, "wlan_ip" shows IP, and "ssid" shows SSID.
        QCommandLineOption option(ProgramFields::optionName(field), QString::fromLatin1(fieldHelp(field)),
                                  field.section(QLatin1Char('_'), -1).toUpper());
        fields.append({field, option});
        parser.addOption(option, completionOf(field));
    }
    // The help text names the settings file path, so --help shows where the saved defaults are
    // read from.
    const QCommandLineOption defaults(
        QStringLiteral("defaults"),
        QStringLiteral("Start from the entries the window saved with SAVE DEFAULTS (%1; the pass phrase and keys "
                       "from the desktop keyring when they rest there).")
            .arg(SettingsFilePath()));
    parser.addOption(defaults);
    // Adds the link-wait options; link.require is read again for the exit code at the end.
    const LinkWaitOptions link;
    link.addTo(parser);
    if (auto done = UnitQuery::parse(
            parser, options,
            QStringLiteral("Programs a unit with the window's commands and pauses, then confirms what it took.\n"
                           "Secrets come only from a file or an environment variable, never from the command line."),
            args))
        return *done;

    // An empty result means the link-wait value was refused, which ends the run with the usage
    // exit code before anything is loaded.
    const std::optional<qint64> linkWait = link.waitMs(parser, options.command);
    if (!linkWait)
        return Cli::Usage;
    const qint64 linkWaitMs = *linkWait;

    // Factory entries come first; --defaults replaces them as a whole, and the given options then
    // override single fields.
    ProgramEntries entries = FactoryProgramEntries();
    if (parser.isSet(defaults)) {
        // The factory entries are passed in as the base; an empty result ends the run as a usage
        // error.
        const std::optional<ProgramEntries> saved = LoadSavedDefaults(options.command, entries);
        if (!saved)
            return Cli::Usage;
        entries = *saved;
    }
    QStringList problems;
    // Looks a field up among the generated options by name; a name not in the list counts as not
    // set.
    auto isSet = [&](const char *field) {
        for (const auto &[name, option] : fields)
            if (name == QLatin1String(field))
                return parser.isSet(option);
        return false;
    };
    // Two pass phrase sources are refused outright, before any other field is applied.
    if (isSet("passphrase_file") && isSet("passphrase_env"))
        return Cli::fail(options.command,
                         QStringLiteral("--passphrase-file and --passphrase-env: %1. Nothing was sent.")
                             .arg(QLatin1String(ProgramFields::TwoPassPhraseSources)),
                         Cli::Usage);
    // Options are applied in ProgramFields::names() order, with relative file paths resolved
    // against the current directory; every complaint is collected so all of them are reported
    // together.
    for (const auto &[field, option] : fields) {
        if (!parser.isSet(option))
            continue;
        if (const QString why = ProgramFields::apply(entries, field, parser.value(option), QDir::current());
            !why.isEmpty())
            problems << QStringLiteral("--%1: %2").arg(ProgramFields::optionName(field), why);
    }
    // WPA without a pass phrase from anywhere: ask on a terminal, or say how
    // to give one, rather than "0 characters".
    const bool passPhraseMissing = problems.isEmpty() && entries.securityIndex == 0 && entries.passPhrase.isEmpty()
        && !isSet("passphrase_file") && !isSet("passphrase_env");
    // The whole-entry check runs only when every given option applied cleanly; otherwise only the
    // per-option complaints are shown.
    if (problems.isEmpty()) {
        problems = ProgramEntriesProblems(entries);
        // In this case the "0 characters" complaint describes nothing the user typed, so it alone
        // is removed.
        if (passPhraseMissing) {
            problems.removeIf([](const QString &p) { return p.startsWith(QLatin1String("passphrase: 0 characters")); });
            // The prompt is offered only when the missing pass phrase was the sole problem and
            // PassPhrasePrompt::canAsk() allows it. The entries are checked again afterwards, so a
            // typed phrase that is too short is still reported.
            if (problems.isEmpty() && PassPhrasePrompt::canAsk()) {
                entries.passPhrase = *PassPhrasePrompt::ask(
                    QStringLiteral("Pass phrase for %1: ").arg(Cli::unitText(entries.ssid)));
                problems = ProgramEntriesProblems(entries);
            } else {
                // With other problems left, or no way to ask, the advice on giving a pass phrase
                // joins the list.
                problems << PassPhrasePrompt::howToGive();
            }
        }
    }
    // Every problem is printed with the command prefix, then "Nothing was sent.", and the run ends
    // with the usage exit code.
    if (!problems.isEmpty()) {
        for (const QString &p : problems)
            Cli::err() << "veltra program: " << p << "\n";
        Cli::err() << "Nothing was sent.\n";
        Cli::err().flush();
        return Cli::Usage;
    }

    // From here a Ctrl+C or SIGTERM stops at the next command boundary and
    // the run is recorded as interrupted.
    Interrupt::install(false);
    // The settings are sent only inside this session, after every check above has passed.
    return UnitQuery::withSession(options, [&](UnitSession &session) {
        // A failed search checks for a signal first, so a Ctrl+C during the search gets the
        // signal's exit code and message instead of "not heard".
        if (!UnitQuery::findUnit(session, options)) {
            if (Interrupt::stopNow())
                return Cli::fail(options.command,
                                 QStringLiteral("stopped by %1 before anything was sent.").arg(Interrupt::signalName()),
                                 Interrupt::exitCode());
            return UnitQuery::notHeard(options, QStringLiteral("with a heartbeat"));
        }
        // Each progress line goes to standard error and is flushed right away, so progress shows
        // live while standard output keeps only the result.
        const ProgramRun run = ProgramUnit(
            session, options.unitId, entries,
            [](const QString &line) {
                Cli::err() << line << "\n";
                Cli::err().flush();
            },
            linkWaitMs);
        const ProgrammingRecordRow &row = run.row;
        // The record is written whatever the outcome; the returned text is empty on success and
        // holds the error otherwise.
        const QString recordError = AppendToRecord(row);
        // RunResult::Returned is the outcome that carries OldFirmwareNote, in both the JSON and
        // the text output.
        const bool oldFirmware = row.result == RunResult::Returned;
        const QString linkMessage = LinkMessage(run, linkWaitMs);
        // The JSON keys record_error, note and link_note appear only when there is something to
        // say, not as empty strings.
        if (options.json) {
            QJsonObject o = RecordRowJson(row);
            if (!recordError.isEmpty())
                o.insert(QStringLiteral("record_error"), recordError);
            if (oldFirmware)
                o.insert(QStringLiteral("note"), QLatin1String(OldFirmwareNote));
            if (!linkMessage.isEmpty())
                o.insert(QStringLiteral("link_note"), linkMessage);
            Cli::printJson(o);
        } else {
            Cli::printFields(RecordRowFields(row));
            if (oldFirmware)
                Cli::out() << "\n" << OldFirmwareNote << "\n";
            if (!linkMessage.isEmpty())
                Cli::out() << "\n" << linkMessage << "\n";
            Cli::out().flush();
        }
        // The settings took, but the unit can't use them: say so where errors go too.
        if (row.link == LinkStateWord(LinkState::Associated))
            Cli::err() << "veltra program: " << linkMessage << "\n";
        // A record error is repeated on standard error, even with --json, so it shows up where
        // errors are collected.
        if (!recordError.isEmpty())
            Cli::err() << "veltra program: " << recordError << "\n";
        // An interrupted run also says how far programming got, using the run's details.
        if (row.result == RunResult::Interrupted)
            Cli::err() << PartlyProgrammedMessage(run) << "\n";
        Cli::err().flush();
        // A run the record doesn't hold is not a success, whatever the unit did.
        if (!recordError.isEmpty() && row.result != RunResult::Interrupted)
            return int(Cli::Failed);
        // ExitCodeFor decides from the record row whether the link must be up (link.require); an
        // interrupted run with a record error still gets here, so it keeps its signal exit code.
        return ExitCodeFor(row, parser.isSet(link.require));
    });
}

// Registers program with the summary shown in the overview.
const Cli::Registration reg({QStringLiteral("program"), QStringLiteral("program a unit and confirm what it took"),
                             runProgram});

} // namespace
