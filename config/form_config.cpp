// Programming a unit, reading its settings back, and the local defaults:
// the window's side, wiring the controls to the config logic.
#include "form1.h"
#include "defaults_actions.h"
#include "error_box.h"
#include "form_program.h"
#include "form_values.h"
#include "handler_timer.h"
#include "list_box.h"
#include "nice_settings.h"
#include "program_commands.h"
#include "settings_reply.h"
#include "veltra_error.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

namespace {

const QString ProgramCaption = QStringLiteral("&PROGRAM UNIT");
const QString ProgrammingCaption = QStringLiteral("Programming, do not remove VELTRA power!");
const QString CompleteCaption = QStringLiteral("Programming Complete.");
const QString NoUnitCaption = QStringLiteral("Step 1: Select Unit: -");
const QString ProgrammedMessage =
    QStringLiteral("Veltra Programmed. Please remove and plug in next Veltra, power it up and then click OK.");
const QColor ProgressGreen(0, 128, 0);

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

// Back to idle: no run, no commands pending, status polling on again.
void endProgrammingRun(TForm1 &form)
{
    form.Programming = false;
    form.ProgressTickCount = 0;
    form.CommandsSent = false;
    form.TStatusRefresh->setEnabled(true);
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

void sendProgramCommands(TForm1 &form)
{
    for (int step = 0; step < ProgramStepCount; ++step) {
        // Read afresh for every command: entries changed during the pauses
        // count for the commands not yet sent.
        if (const auto command = BuildProgramCommand(ReadProgramEntries(&form), step))
            form.SendCommand(*command);
    }
}

void completeProgrammingRun(TForm1 &form)
{
    form.ResetSelection();
    form.ProgressBar1->setValue(form.ProgressBar1->maximum());
    endProgrammingRun(form);
    form.BProgramUnit->setText(CompleteCaption);
    QMessageBox box(QMessageBox::Information, QStringLiteral("Veltra Programmer"), ProgrammedMessage,
                    QMessageBox::Ok, &form);
    box.exec();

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

    try {
        sendProgramCommands(*this);
    } catch (const VeltraAbort &) {
        throw; // the program is ending
    } catch (const VeltraError &e) {
        abandonProgrammingRun(*this, e.text());
        return;
    } catch (const std::exception &e) {
        abandonProgrammingRun(*this, QString::fromUtf8(e.what()));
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
    // The bar stays at its end once the count passes it.
    ProgressBar1->setValue(qMin(int(ProgressTickCount), ProgressBar1->maximum()));
    if (ProgressBar1->value() == ProgressBar1->maximum() && CommandsSent)
        completeProgrammingRun(*this);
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
    SendCommand(GetSettingsCommand);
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
    LoadDefaults(*NiceSettings1);
    dynamicrefresh();
}

void TForm1::Button8Click()
{
    ApplyFactoryDefaults(this);
    dynamicrefresh();
}
