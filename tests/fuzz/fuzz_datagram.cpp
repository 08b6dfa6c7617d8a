// Every datagram a unit (or anyone on the LAN) may send, handed to the main
// window's real datagram handler, offscreen, with a transport that sends
// nothing. A unit is selected, so status and site survey replies for it are
// parsed too. An error escaping the handler would end the program, so it
// counts as a finding.
#include "form1.h"
#include "list_box.h"
#include "unit_transport.h"

#include <QApplication>
#include <QPlainTextEdit>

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

TForm1 *form = nullptr;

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
    // No event loop runs here, so no timer fires; nothing may restart us.
    form->RestartProgram = QStringLiteral("/bin/true");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    form->SelectedUnitId = "0050C2AABBCC";
    form->IdUDPServer1UDPRead(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    // Keep the logs and lists small, so every input costs the same.
    form->unfiltered->clear();
    form->filtered->clear();
    // The units heard go with their list: kept, the directory would grow
    // with every new id and each heartbeat would search it all.
    if (form->LBUnits->count() > 64) {
        form->LBUnits->clear();
        form->Units.clear();
    }
    if (form->LBSites->count() > 64)
        form->LBSites->clear();
    // What the event loop does between two datagrams: Qt's widgets queue
    // signals to themselves (scroll bar ranges and the like), and never
    // delivered they would pile up here, input after input.
    QCoreApplication::sendPostedEvents();
    return 0;
}
