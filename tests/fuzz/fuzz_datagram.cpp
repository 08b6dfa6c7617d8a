// Every datagram a unit (or anyone on the LAN) may send, handed to the main
// window's real datagram handler, offscreen, with a transport that sends
// nothing. The first byte of an input sets the scene, the rest is the
// datagram (so inputs of 2,050 bytes and more cross the 2,048-byte limit):
//   bit 0  a programming run of the selected unit is under way, its bar
//          nearly full, and the run's unit is known to have firmware 2.5.0
//          (bit 7 clear) or 2.4.0 (bit 7 set);
//   bit 1  the run's progress timer ticks after the datagram (it may ask its
//          unit, or end the run and show its message);
//   bit 2  GET INFO was clicked before (the clipboard path);
//   bit 3  LOAD FROM UNIT was clicked before (the settings read-back path);
//   bit 4  the status timer ticks after the datagram (version and status);
//   bit 5  no unit is selected;
//   bit 6  another unit is clicked in the unit list after the datagram.
// A unit is selected otherwise, so status and site survey replies for it are
// parsed too. The window's waits run on a tick that advances at once, and
// every message box is answered, so each input costs about the same. An
// error escaping a handler would end the program, so it counts as a finding.
#include "entry_defaults.h"
#include "form1.h"
#include "handler_timer.h"
#include "list_box.h"
#include "program_commands.h"
#include "run_confirmation.h"
#include "unit_transport.h"

#include <QApplication>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTimer>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sched.h>

namespace {

// The fuzzer's replies come in through the handler; what the window would
// send is dropped.
class SilentTransport : public UnitTransport {
public:
    void broadcast(const QByteArray &, int) override {}
};

// Answers every message box as soon as its own loop runs.
class BoxAnswerer : public QObject {
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            if (auto *box = qobject_cast<QMessageBox *>(watched))
                QTimer::singleShot(0, box, [box] { box->done(QMessageBox::Ok); });
        return false;
    }
};

const QByteArray UnitA = "0050C2AABBCC";
const QByteArray UnitB = "0050C2AABBCD";

enum Scene : std::uint8_t {
    RunUnderWay = 1,
    RunTicks = 2,
    InfoClicked = 4,
    SettingsClicked = 8,
    StatusTicks = 16,
    NothingSelected = 32,
    OtherUnitClicked = 64,
    OldFirmware = 128,
};

TForm1 *form = nullptr;

void stopTimers()
{
    // Driven by the scene bits only: the form check's start-up warnings
    // would end the program in this namespace without a network.
    for (HandlerTimer *t : {form->TGUICheck, form->TStatusRefresh, form->TProgressbar})
        t->setEnabled(false);
}

// Back to the same starting point for every input.
void resetScene()
{
    form->RunCheck.reset();
    form->Programming = false;
    form->CommandsSent = false;
    form->ProgressTickCount = 0;
    form->RunUnitId.clear();
    form->Asked.clear();
    form->StatusPollsUnderWay = 0;
    stopTimers();
    // Keep the logs and lists small, so every input costs the same.
    form->unfiltered->clear();
    form->filtered->clear();
    form->Memo1->clear();
    form->Memo2->clear();
    form->LBSites->clear();
    // The units heard go with their list: kept, the directory would grow
    // with every new id and each heartbeat would search it all.
    form->LBUnits->clear();
    form->Units.clear();
    for (const QByteArray &id : {UnitA, UnitB}) {
        DatagramOrigin origin;
        form->Units.heard(id, origin);
        form->LBUnits->addItem(QString::fromLatin1(id));
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // The window opens its monitor capture at start: it does so in a network
    // namespace of its own, never on the machine's network.
    if (::unshare(CLONE_NEWNET) != 0) {
        std::perror("unshare(CLONE_NEWNET) (run as root)");
        std::abort();
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    form = new TForm1(std::make_unique<SilentTransport>());
    // Nothing may restart us.
    form->RestartProgram = QStringLiteral("/bin/true");
    // Every wait of the window ends after its ticks: here they come at once.
    auto *tick = new QTimer(form);
    QObject::connect(tick, &QTimer::timeout, form, [] { ++form->GuiTickCounter; });
    tick->start(0);
    app.installEventFilter(new BoxAnswerer);
    resetScene();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::uint8_t scene = data[0];
    const QByteArray datagram(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    resetScene();
    form->SelectedUnitId = scene & NothingSelected ? QByteArray() : UnitA;
    if (scene & RunUnderWay) {
        form->Units.setFirmware(UnitA, scene & OldFirmware ? "2.4.0" : "2.5.0",
                                scene & OldFirmware ? 0x020400 : 0x020500);
        form->RunUnitId = UnitA;
        form->Programming = true;
        form->CommandsSent = true;
        form->ProgressTickCount = 37;
        form->RunCheck = std::make_shared<RunConfirmation>(
            UnitA, BuildProgramCommands(FactoryProgramEntries()), form->FirmwareNumberOf(UnitA), 0);
    }
    if (scene & InfoClicked)
        form->bGetDebugClick();
    if (scene & SettingsClicked)
        form->BLoadSettingsClick();

    form->IdUDPServer1UDPRead(datagram);

    if (scene & RunTicks)
        for (int i = 0; i < 3 && form->Programming; ++i)
            form->TProgressbarTimer();
    if (scene & StatusTicks)
        form->TStatusRefreshTimer();
    if (scene & OtherUnitClicked) {
        form->LBUnits->setCurrentRow(1);
        form->LBUnitsClick();
    }
    // What the event loop does between two datagrams: Qt's widgets queue
    // signals to themselves (scroll bar ranges and the like), and never
    // delivered they would pile up here, input after input.
    QCoreApplication::sendPostedEvents();
    return 0;
}
