// The traffic monitor's window side: start, stop, interface choice, log.
#include "adapter_lists.h"
#include "after_first_paint.h"
#include "buffered_log.h"
#include "form1.h"
#include "list_box.h"
#include "monitor_pcap.h"
#include "monitor_socket.h"
#include "packet_decode.h"
#include "packet_line.h"
#include "packet_text.h"
#include "error_box.h"
#include "veltra_error.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

constexpr char UnitBroadcastDestination[] = "255.255.255.255:50000";

// The packets the log shows: those to 255.255.255.255, port 50000.
bool isUnitBroadcast(const TPacketInfo &p)
{
    return p.etherType == kEtherTypeIp && p.ipDest == TIpAddr{255, 255, 255, 255} && p.portDest == 50000;
}

QString selectedText(const QListWidget *list)
{
    const QListWidgetItem *item = list->currentItem();
    return item && item->isSelected() ? item->text() : QString();
}

} // namespace

void TForm1::AddLogText(const QString &text)
{
    static const QString permissionFailure =
        QStringLiteral("Failed to Start Monitor - Permission denied (#10013 in socket)");
    for (const QString &line : text.split(QStringLiteral("\r\n"))) {
        // Noted as it is written, so the start-up check costs the same
        // however long the log grows (the log is read-only to the user).
        if (line == permissionFailure)
            PermissionFailureLogged = true;
        TBufferedLog::append(LogWin, line);
    }
}

void TForm1::WireMonitor(TMonitorBase &monitor)
{
    monitor.OnPacketEvent = [this](QObject *sender, const TPacketInfo &p) { MonitorPacketEvent(sender, p); };
    // Only the unit protocol's broadcasts are logged: only their records
    // cross from the capture thread.
    monitor.PacketWanted = [](const TPacketInfo &p) { return isUnitBroadcast(p); };
    connect(&monitor, &TMonitorBase::kernelDropped, this, [this](quint64 count) {
        if (MonitorRunning)
            AddLogText(QStringLiteral("Packets dropped by the system before capture: %1").arg(count));
    });
}

void TForm1::PrepareMonitor()
{
    TBufferedLog::of(LogWin, LogWinLineCap);
    LogWin->setReadOnly(true);
    MonitorSocket = new TMonitorSocket(this);
    WireMonitor(*MonitorSocket);

    // Saves what the monitor in use captured last, for tcpdump or Wireshark.
    auto *save = new QPushButton(QStringLiteral("Save Capture..."), doMonitor->parentWidget());
    save->setObjectName(QStringLiteral("doSaveCapture"));
    save->setFont(doMonitor->font());
    save->setAutoDefault(false);
    // Under the adapter list, in the strip that only hidden controls share:
    // every control the panel shows stays whole and clickable.
    save->setGeometry(AdapterList->x(), AdapterList->y() + AdapterList->height() + 2, doMonitor->width(),
                      doMonitor->height());
    connect(save, &QPushButton::clicked, this, [this] {
        const TMonitorBase *monitor = UseWinPCap->isChecked() && MonitorPcap ? static_cast<TMonitorBase *>(MonitorPcap)
                                                                             : MonitorSocket;
        const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save Capture"), QString(),
                                                          QStringLiteral("pcap capture (*.pcap)"));
        if (path.isEmpty())
            return;
        QString why;
        if (monitor->saveCapture(path, &why))
            AddLogText(QStringLiteral("Capture saved: %1 packets to %2").arg(monitor->capturedPacketsKept()).arg(path));
        else
            AddLogText(QStringLiteral("Capture not saved: ") + why);
    });

    MonIpList->clear();
    MonIpList->addItems(LocalAddressList());
    if (MonIpList->count() > 0)
        MonIpList->setCurrentRow(0);
    MonitorRunning = false;

    // Loading the packet library, listing its adapters and opening the
    // capture (whose kernel ring takes a while to set up) wait until the
    // window is on the screen.
    runAfterFirstPaint(this, [this] { runGuarded([this] { StartMonitorAfterFirstPaint(); }, this); });
}

void TForm1::StartMonitorAfterFirstPaint()
{
    if (const PacketApi *library = packetLibrary()) {
        MonitorPcap = new TMonitorPcap(this, library);
        WireMonitor(*MonitorPcap);
        AddLogText(QStringLiteral("WinPCap version: ") + PacketVersionText(library));
        AdapterList->clear();
        AdapterList->addItems(MonitorPcap->AdapterDescList());
        if (AdapterList->count() > 0) {
            AdapterList->setCurrentRow(InitialAdapterIndex(MonitorPcap->AdapterDescList()));
            for (QWidget *w : std::initializer_list<QWidget *>{AdapterList, UseWinPCap, Promiscuous, IgnoreNonIp})
                w->setEnabled(true);
            AdapterAddrList = std::make_unique<QStringList>();
            AdapterMaskList = std::make_unique<QStringList>();
            AdapterBroadcastList = std::make_unique<QStringList>();
        }
    }

    if (!DemoMode)
        doMonitorClick();
    MonitorPrepared = true;
}

void TForm1::doMonitorClick()
{
    const QString address = selectedText(MonIpList);
    if (address.isEmpty())
        return;
    const bool usePcap = UseWinPCap->isChecked() && MonitorPcap;
    if (MonitorRunning) {
        MonitorRunning = false;
        AddLogText(QStringLiteral("Capture Stopped\r\n"));
        // Whatever runs stops, even when the back-end choice changed since
        // the start: a capture left open would go on logging.
        if (MonitorPcap)
            MonitorPcap->stopCapture();
        MonitorSocket->stopCapture();
        doMonitor->setText(QStringLiteral("Start Monitor"));
        return;
    }
    // The options both back-ends share, from the check boxes and the ignore list.
    auto applyCommonOptions = [this](TMonitorBase &monitor) {
        monitor.setIgnoreData(IgnoreData->isChecked());
        monitor.setIgnoreLAN(IgnoreLAN->isChecked());
        monitor.clearIgnoredAddresses();
        for (const QString &line : IgnoreIPs->toPlainText().split(QLatin1Char('\n')))
            monitor.addIgnoredAddress(line);
    };
    try {
        if (usePcap) {
            const int index = AdapterList->currentRow();
            const QStringList names = MonitorPcap->AdapterNameList();
            if (index < 0 || index >= names.size())
                throw VeltraError(QStringLiteral("List index out of bounds (%1)").arg(index));
            MonitorPcap->setMonAdapter(names[index]);
            const int found = MonitorPcap->readAdapterAddresses(names[index], AdapterAddrList.get(),
                                                                AdapterMaskList.get(), AdapterBroadcastList.get());
            if (found < 1 || !AdapterAddrList || AdapterAddrList->isEmpty()) {
                MonitorPcap->setAddr(address);
                MonitorPcap->setAddrMask(IpMask->text());
            } else {
                MonitorPcap->setAddr(AdapterAddrList->first());
                MonitorPcap->setAddrMask(AdapterMaskList->value(0));
            }
            applyCommonOptions(*MonitorPcap);
            MonitorPcap->setIgnoreNonIP(IgnoreNonIp->isChecked());
            MonitorPcap->setPromiscuous(Promiscuous->isChecked());
            MonitorPcap->startCapture();
            if (!MonitorPcap->Connected()) {
                AddLogText(MonitorPcap->LastError());
                return;
            }
            AddLogText(QStringLiteral("Capture Started - ") + selectedText(AdapterList) + QStringLiteral(" on ")
                       + MonitorPcap->Addr());
        } else {
            MonitorSocket->setAddr(address);
            MonitorSocket->setAddrMask(IpMask->text());
            applyCommonOptions(*MonitorSocket);
            MonitorSocket->startCapture();
            AddLogText(QStringLiteral("Capture Started - Raw Sockets on ") + MonitorSocket->Addr());
        }
        MonitorRunning = true;
        doMonitor->setText(QStringLiteral("Stop Monitor"));
        AddLogText(LogHeaderText());
    } catch (const std::exception &e) {
        AddLogText(QStringLiteral("Failed to Start Monitor - ") + QString::fromUtf8(e.what()).trimmed());
    }
}

void TForm1::MonIpListClick()
{
    doMonitorClick();
    ResetSelection();
    WaitTicks(10);
    doMonitorClick();
}

void TForm1::MonitorPacketEvent(QObject *, const TPacketInfo &packet)
{
    if (!MonitorRunning)
        return;
    // Straight into the log: a packet line holds no line break (control
    // bytes show as blanks), so it needs none of AddLogText's splitting.
    static std::string line;
    line.clear();
    TLineDestination destination;
    appendPacketLine(line, packet, FullData->isChecked(), &destination);
    if (destination.view() == QByteArrayView(UnitBroadcastDestination))
        TBufferedLog::append(LogWin, QString::fromLatin1(line.data(), qsizetype(line.size())));
}

void TForm1::doClearClick() {}
