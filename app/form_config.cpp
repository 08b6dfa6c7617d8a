// Programming a unit, reading its settings back, and the local defaults:
// the window's side, wiring the controls to the config logic.
#include "form1.h"
#include "defaults_actions.h"
#include "error_box.h"
#include "form_program.h"
#include "form_values.h"
#include "handler_timer.h"
#include "link_check.h"
#include "list_box.h"
#include "nice_settings.h"
#include "program_commands.h"
#include "programming_record.h"
#include "reply_parsing.h"
#include "run_confirmation.h"
#include "settings_path.h"
#include "settings_reply.h"
#include "veltra_error.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

// A run that took, waiting for its unit's link before it ends.
struct RunLinkWait {
    LinkCheck check;
    RunOutcome outcome;     // the run's own, kept for the record
    QList<QByteArray> sent;
};

namespace {

const QString ProgramCaption = QStringLiteral("&PROGRAM UNIT");
const QString ProgrammingCaption = QStringLiteral("Programming, do not remove VELTRA power!");
const QString CompleteCaption = QStringLiteral("Programming Complete.");
const QString NoUnitCaption = QStringLiteral("Step 1: Select Unit: -");
const QString ProgrammedMessage =
    QStringLiteral("Veltra Programmed. Please remove and plug in next Veltra, power it up and then click OK.");
const QColor ProgressGreen(0, 128, 0);
constexpr qint64 ProgressTickMs = 800;

void setBarColour(QProgressBar *bar, const QColor &colour)
{
    // The style paints the chunk in the highlight colour, in every colour group.
    QPalette palette = bar->palette();
    palette.setColor(QPalette::Highlight, colour);
    bar->setPalette(palette);
}

// The labels about the selected unit that a run hides while it lasts.
void setStatusLabelsVisible(TForm1 &form, bool visible)
{
    for (QLabel *label : {form.LStatus, form.LFirmwareVersion, form.LAPMAC})
        label->setVisible(visible);
}

// Once the bar is full the run may wait up to half a minute more for its
// unit: the bar says so in its own text (it has none otherwise), leaving
// every caption and message as it is.
void showConfirmationWait(QProgressBar *bar, const RunConfirmation *check)
{
    QString text;
    if (check && !check->outcome())
        text = check->unitHeardAgain() && check->asksSettings() ? QStringLiteral("Checking the unit's settings...")
                                                                : QStringLiteral("Checking the unit...");
    bar->setFormat(text);
    bar->setTextVisible(!text.isEmpty());
    bar->setToolTip(text);
}

// Back to idle: no run, no commands pending, status polling on again
// unless the caller resumes it later.
void endProgrammingRun(TForm1 &form, bool resumePolling = true)
{
    showConfirmationWait(form.ProgressBar1, nullptr);
    form.Programming = false;
    form.ProgressTickCount = 0;
    form.CommandsSent = false;
    form.RunUnitId.clear();
    form.TStatusRefresh->setEnabled(resumePolling);
}

// A run that stopped at a failed send: the error is shown first, while the
// run still holds the program button, then the utility is usable again.
void abandonProgrammingRun(TForm1 &form, const QString &error)
{
    showStandardErrorBox(error, &form);
    endProgrammingRun(form);
    form.ProgressBar1->setValue(0);
    form.BProgramUnit->setText(ProgramCaption);
    setStatusLabelsVisible(form, true);
}

// The run's own clock: progress ticks of 800 ms since the click.
qint64 runClockMs(const TForm1 &form)
{
    return qint64(form.ProgressTickCount) * ProgressTickMs;
}

// What the run has sent so far, in order, goes into form.RunSent: the
// confirmation compares the unit's settings with these, not with entries
// changed since. Every command goes to the run's unit, selected at the click.
void sendProgramCommands(TForm1 &form)
{
    const QByteArray unitId = form.RunUnitId;
    QList<QByteArray> &sent = form.RunSent;
    for (int step = 0; step < ProgramStepCount; ++step) {
        // Read afresh for every command: entries changed during the pauses
        // count for the commands not yet sent.
        if (const auto command = BuildProgramCommand(ReadProgramEntries(&form), step)) {
            // The unit may be back already while the apply command's pause runs.
            if (step == ProgramStepCount - 1)
                form.RunCheck = std::make_shared<RunConfirmation>(unitId, sent + QList{*command},
                                                                  form.FirmwareNumberOf(unitId), runClockMs(form));
            // Counted once it is out: the window closed in the pause behind
            // it still finds it among the commands sent.
            sent.append(*command);
            try {
                form.SendCommandTo(unitId, *command);
            } catch (const VeltraAbort &) {
                throw;
            } catch (...) {
                sent.removeLast();
                throw;
            }
        }
    }
}

// The interface the unit's latest heartbeat came in on, for the record.
QByteArray unitInterfaceName(const TForm1 &form, const QByteArray &unitId)
{
    if (const auto place = form.Units.find(unitId))
        return place->origin.interfaceName;
    return {};
}

// A run's boxes go through the one-box guard with the error boxes; the run
// ends only while no other box is open (TProgressbarTimer).
void showBox(TForm1 &form, QMessageBox::Icon icon, const QString &text)
{
    showOneBox(icon, text, &form);
}

// Appends the run's line to the record; the message to show when that failed.
// Demo runs program simulated units: they stay out of the real record.
std::optional<QString> recordRun(const TForm1 &form, const QByteArray &unitId, const QList<QByteArray> &commands,
                                 RunResult result, const QString &detail, const QByteArray &link = {},
                                 const QByteArray &signalDbm = {})
{
    if (form.DemoMode)
        return std::nullopt;
    ProgrammingRecordRow row = RecordRowFromCommands(commands);
    row.time = QDateTime::currentDateTime();
    row.unit = unitId;
    row.interface = unitInterfaceName(form, unitId);
    row.firmware = form.FirmwareTextOf(unitId);
    row.result = result;
    row.detail = detail;
    row.link = link;
    row.signalDbm = signalDbm;
    return AppendProgrammingRecord(RecordFilePath(), row);
}

void showRecordFailure(TForm1 &form, const std::optional<QString> &failure)
{
    if (failure)
        showBox(form, QMessageBox::Warning, *failure);
}

QString unitEntryText(const QByteArray &unitId)
{
    return QString::fromLatin1(ReplyParsing::unitEntry(unitId));
}

// The run did not take, or nobody can tell: say so and what to check, and
// leave the unit selected so that the user can try again at once.
void failProgrammingRun(TForm1 &form, const QByteArray &unitId, const RunOutcome &outcome,
                        const QString &warning = {})
{
    // Polling waits for the warning to be closed: a poll that fails would
    // otherwise put its own box over it.
    endProgrammingRun(form, false);
    form.ProgressBar1->setValue(0);
    form.BProgramUnit->setText(ProgramCaption);
    setStatusLabelsVisible(form, true);
    if (!form.SelectedUnitId.isEmpty()
        && form.FirmwareNumberOf(form.SelectedUnitId) >= ReplyParsing::SettingsReadableFrom)
        form.BLoadSettings->setEnabled(true);
    QString text = warning;
    if (text.isEmpty() && outcome.result == RunResult::Different)
        text = QStringLiteral("The unit %1 did not take the new settings: it reports other values for %2.\n\n"
                              "Check these entries and program the unit again; it is still selected.")
                   .arg(unitEntryText(unitId), outcome.differences.join(QStringLiteral(", ")));
    else if (text.isEmpty())
        text = QStringLiteral("Programming of the unit %1 could not be confirmed: %2.\n\n"
                              "Check that the unit is powered and connected to this PC, then program it again; "
                              "it is still selected.")
                   .arg(unitEntryText(unitId), outcome.detail);
    showBox(form, QMessageBox::Warning, text);
    form.TStatusRefresh->setEnabled(true);
}

// linkLine: what the link check found, for the closing message; empty when
// it found nothing to say.
void completeProgrammingRun(TForm1 &form, RunResult result, const QString &linkLine = {})
{
    form.ResetSelection();
    form.ProgressBar1->setValue(form.ProgressBar1->maximum());
    endProgrammingRun(form);
    form.BProgramUnit->setText(CompleteCaption);
    // A unit that came back on old firmware was heard, not checked: say so.
    QString message = ProgrammedMessage;
    if (result == RunResult::Returned)
        message += QStringLiteral("\n\n") + QLatin1String(OldFirmwareNote);
    if (!linkLine.isEmpty())
        message += QStringLiteral("\n\n") + linkLine;
    showBox(form, QMessageBox::Information, message);

    for (QLabel *label : {form.LStatus, form.LFirmwareVersion, form.LAPMAC})
        label->clear();
    setStatusLabelsVisible(form, true);
    form.LBUnits->clear();
    form.LBSites->clear();
    form.BProgramUnit->setText(ProgramCaption);
    form.LSelected->setText(NoUnitCaption);
    form.ProgressBar1->setValue(0);
    form.OutOfRangeCount = 0;
}

// Shown on the progress bar, which has no text of its own, while the run
// waits for the link: nothing else on the window changes.
void showLinkCheckNote(TForm1 &form, bool on)
{
    form.ProgressBar1->setFormat(on ? LinkCheckText::checking() : QString());
    form.ProgressBar1->setTextVisible(on);
    form.ProgressBar1->setAccessibleDescription(on ? LinkCheckText::checking() : QString());
}

// The link check is over: into the record, then the user is told what the
// unit reaches.
void finishLinkCheck(TForm1 &form)
{
    const std::shared_ptr<RunLinkWait> wait = std::move(form.RunLink);
    showLinkCheckNote(form, false);
    const LinkStatus &status = wait->check.status();
    const QByteArray unitId = wait->check.unitId();
    const auto recordFailure = recordRun(form, unitId, wait->sent, wait->outcome.result, wait->outcome.detail,
                                         wait->check.recordWord(), LinkCheckText::signalField(status));
    switch (status.state) {
    case LinkState::Authenticated:
        completeProgrammingRun(form, wait->outcome.result, LinkCheckText::authenticatedLine(status));
        break;
    case LinkState::Associated:
        // The settings took, but the unit can't use them: it stays selected.
        failProgrammingRun(form, unitId, wait->outcome,
                           LinkCheckText::passPhraseRefused(unitEntryText(unitId))
                               + QStringLiteral(" The unit is still selected."));
        break;
    case LinkState::NotInRange:
    case LinkState::Unknown:
        completeProgrammingRun(form, wait->outcome.result, LinkCheckText::notInRangeNote(form.LinkWaitMs));
        break;
    }
    showRecordFailure(form, recordFailure);
}

// The run is decided: into the record, then the user is told. A run that
// took waits for the unit's link first.
void finishProgrammingRun(TForm1 &form, const RunConfirmation &check)
{
    const RunOutcome outcome = check.outcome().value_or(
        RunOutcome{RunResult::NotConfirmed, {}, QStringLiteral("no confirmation under way")});
    const QByteArray unitId = check.unitId();
    const bool took = outcome.result == RunResult::Confirmed || outcome.result == RunResult::Returned;
    if (took && form.LinkWaitMs > 0) {
        form.RunLink = std::make_shared<RunLinkWait>(
            RunLinkWait{LinkCheck(unitId, form.LinkWaitMs, runClockMs(form)), outcome, check.sentCommands()});
        form.RunCheck.reset(); // check may go with it
        showLinkCheckNote(form, true);
        return;
    }
    const auto recordFailure = recordRun(form, unitId, check.sentCommands(), outcome.result, outcome.detail);
    form.RunCheck.reset(); // check may go with it
    if (outcome.result == RunResult::Confirmed || outcome.result == RunResult::Returned)
        completeProgrammingRun(form, outcome.result);
    else
        failProgrammingRun(form, unitId, outcome);
    showRecordFailure(form, recordFailure);
}

void askForConfirmation(TForm1 &form, RunConfirmation &check, RunConfirmation::Request request)
{
    // A request that can't go out is no reason for an error box now: the
    // run ends not confirmed, and its message says why. It asks the run's
    // unit, whichever is selected now.
    try {
        form.SendCommandTo(check.unitId(), request == RunConfirmation::Request::Settings ? QByteArray(GetSettingsCommand)
                                                                        : QByteArray(",#STATUS"));
    } catch (const VeltraAbort &) {
        throw;
    } catch (const VeltraError &e) {
        check.requestFailed(e.text());
    }
}

} // namespace

void TForm1::PrepareSettingsStorage()
{
    if (!NiceSettings1)
        NiceSettings1 = new TNiceSettings(this);
    SetUpWindowSettings(*NiceSettings1);
}

// ---- programming

void TForm1::BProgramUnitClick()
{
    setBarColour(ProgressBar1, ProgressGreen);
    Programming = true;
    BProgramUnit->setEnabled(false);
    BProgramUnit->setText(ProgrammingCaption);
    TStatusRefresh->setEnabled(false);
    for (QLabel *signal : {Signal0, Signal1, Signal2, Signal3, Signal4})
        signal->hide();
    setStatusLabelsVisible(*this, false);
    BLoadSettings->setEnabled(false);

    RunUnitId = SelectedUnitId;
    // A read-back asked before the click must not land in the entries later.
    Asked.withdraw(UnitMessage::Settings);
    RunSent.clear();
    RunCommandCount = BuildProgramCommands(ReadProgramEntries(this)).size();
    QString error;
    try {
        sendProgramCommands(*this);
    } catch (const VeltraAbort &) {
        throw; // the program is ending
    } catch (const VeltraError &e) {
        error = e.text();
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    if (!error.isEmpty()) {
        RunCheck.reset();
        const QByteArray unitId = RunUnitId;
        abandonProgrammingRun(*this, error);
        // The record names what the run was sending when it stopped.
        showRecordFailure(*this, recordRun(*this, unitId, BuildProgramCommands(ReadProgramEntries(this)),
                                           RunResult::SendFailed, error));
        return;
    }
    CommandsSent = true;
}

void TForm1::TProgressbarTimer()
{
    if (!Programming) {
        ProgressTickCount = 0;
        return;
    }
    ++ProgressTickCount;
    // The bar stays at its end once the count passes it, also while the
    // run keeps asking its unit.
    ProgressBar1->setValue(qMin(int(ProgressTickCount), ProgressBar1->maximum()));
    const bool barFull = ProgressBar1->value() == ProgressBar1->maximum();
    if (!CommandsSent)
        return;
    if (RunLink) {
        // Kept alive across the request's pause, in which a later tick may end the check.
        const std::shared_ptr<RunLinkWait> link = RunLink;
        if (link->check.askNow(runClockMs(*this))) {
            try {
                SendCommandTo(link->check.unitId(), ",#STATUS");
            } catch (const VeltraAbort &) {
                throw;
            } catch (const VeltraError &) {
                // The run took; a request that can't go out leaves the link unknown.
            }
            return;
        }
        if (link->check.done(runClockMs(*this)) && !standardErrorBoxOpen() && RunLink == link)
            finishLinkCheck(*this);
        return;
    }
    // The run's result waits while another box is open: never two at once.
    const bool mayFinish = barFull && !standardErrorBoxOpen();
    if (!RunCheck) {
        // Commands sent without a confirmation: nothing can say it took.
        if (mayFinish)
            finishProgrammingRun(*this, RunConfirmation(RunUnitId, {}, FirmwareNumberOf(RunUnitId), 0));
        return;
    }
    // Kept alive across the request's pause, in which a later tick may end the run.
    const std::shared_ptr<RunConfirmation> check = RunCheck;
    const RunConfirmation::Request request = check->tick(runClockMs(*this), barFull);
    showConfirmationWait(ProgressBar1, barFull ? check.get() : nullptr);
    if (request != RunConfirmation::Request::None) {
        askForConfirmation(*this, *check, request);
        return;
    }
    if (mayFinish && check->outcome())
        finishProgrammingRun(*this, *check);
}

void TForm1::RecordInterruptedRun()
{
    if (!Programming)
        return;
    if (RunLink) {
        // The run took; only its link was not known yet.
        const std::shared_ptr<RunLinkWait> wait = std::move(RunLink);
        const auto failure = recordRun(*this, wait->check.unitId(), wait->sent, wait->outcome.result,
                                       wait->outcome.detail);
        endProgrammingRun(*this, false);
        showRecordFailure(*this, failure);
        return;
    }
    // Whatever the unit holds now is unknown: the record says how far the
    // run got, and the run is over.
    const QString detail =
        InterruptedRunDetail(QStringLiteral("the window was closed"), RunSent, RunCommandCount);
    const auto failure = recordRun(*this, RunUnitId, BuildProgramCommands(ReadProgramEntries(this)),
                                   RunResult::Interrupted, detail);
    RunCheck.reset();
    endProgrammingRun(*this, false);
    showRecordFailure(*this, failure);
}

void TForm1::RunUnitHeard(const QByteArray &raw, bool statusReply)
{
    if (RunLink && statusReply)
        RunLink->check.heard(raw);
    if (RunCheck)
        RunCheck->heard(ReplyParsing::unitIdFromHeartbeat(raw), statusReply, runClockMs(*this));
}

void TForm1::Button9Click()
{
    SendCommand(RadioModeCommand(FormTextToBytes(ComboBox1->currentText())));
}

void TForm1::Button2Click()
{
    setWindowTitle(BytesToFormText(SecretTextSelfTest()));
    SpecifyPassword->setText(windowTitle());
}

// ---- settings read back from a unit

void TForm1::BLoadSettingsClick()
{
    if (SelectedUnitId.isEmpty())
        return; // only the info request and the radio mode go out without a unit id
    ExpectReply(UnitMessage::Settings, SelectedUnitId, AskedReplies::SettingsValidMs, true);
    try {
        SendCommand(GetSettingsCommand);
    } catch (...) {
        Asked.withdraw(UnitMessage::Settings);
        throw;
    }
}

void TForm1::SettingsReplyArrived(const QByteArray &raw, const DatagramOrigin &origin)
{
    // The answer to the run's own request confirms the run; it is not put
    // into the form, whose reader would exchange the DVR IP and gateway.
    if (RunCheck && RunCheck->settingsReply(ReplyParsing::unitIdFromHeartbeat(raw), raw, runClockMs(*this)))
        return;
    // Nothing may change the entries a run is sending from; otherwise only
    // the unit asked, in time, fills the form. Every other reply is only logged.
    if (Programming)
        return;
    if (Asked.take(UnitMessage::Settings, raw, origin, clockMs()))
        ProcessGetProfile(raw);
}

void TForm1::ProcessGetProfile(const QByteArray &raw)
{
    const SettingsReply reply = ReadSettingsReply(raw);
    QStringList lines;
    for (const QByteArray &line : reply.lines)
        lines << BytesToFormText(line);
    Memo1->setPlainText(lines.join(QLatin1Char('\n')));
    // A reply that stops early (a value that doesn't convert, an address the
    // edit refuses) keeps what it set so far and leaves the layout alone.
    if (ApplyFormAssignments(this, reply.assignments) && reply.complete())
        dynamicrefresh();
}

// ---- local defaults

void TForm1::Button6Click()
{
    SaveDefaults(*NiceSettings1);
}

void TForm1::Button7Click()
{
    const QString notice = LoadDefaults(*NiceSettings1);
    dynamicrefresh();
    if (!notice.isEmpty())
        showOneBox(QMessageBox::Warning, notice, this);
}

void TForm1::Button8Click()
{
    ApplyFactoryDefaults(this);
    dynamicrefresh();
}
