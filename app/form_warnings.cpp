// Start-up warnings and the traffic display, run on every tick of TGUICheck.
#include "form1.h"
#include "list_box.h"
#include "monitor_pcap.h"
#include "monitor_socket.h"
#include "packet_text.h"
#include "veltra_error.h"

#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>

namespace {

} // namespace

void TForm1::StartupWarnings()
{
    if (DemoMode)
        return;
    if (!PermissionWarningShown && PermissionFailureLogged) {
        PermissionWarningShown = true;
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Warning"),
                        QStringLiteral("Please run this application as an Administrator (right click, run-as "
                                       "Administrator)\r\nor disable any firewalls/security software that may block "
                                       "its operation."),
                        QMessageBox::Ok, this);
        box.exec();
        requestTermination();
        throw VeltraAbort();
    }
    if (!NetworkWarningShown && !PermissionWarningShown
        && !MonIpList->findItems(QStringLiteral("127.0.0.1"), Qt::MatchExactly | Qt::MatchCaseSensitive).isEmpty()) {
        NetworkWarningShown = true;
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Warning"),
                        QStringLiteral("The Veltra device is booting up or Windows is enumerating your network "
                                       "devices, if you have just\r\nconnected or powered up the Veltra device, please "
                                       "allow 30 seconds before configuring."),
                        QMessageBox::Ok | QMessageBox::Cancel, this);
        if (box.exec() == QMessageBox::Ok)
            bRestartClick();
        requestTermination();
        throw VeltraAbort();
    }
}

void TForm1::TrafficDisplay()
{
    if (!MonitorRunning)
        return;
    const TMonitorBase &monitor = UseWinPCap->isChecked() && MonitorPcap
        ? static_cast<const TMonitorBase &>(*MonitorPcap)
        : static_cast<const TMonitorBase &>(*MonitorSocket);
    LabelTraffic->setText(QStringLiteral("Traffic: Sent ") + ShortByteSize(monitor.TotSendBytes())
                          + QStringLiteral(", Received ") + ShortByteSize(monitor.TotRecvBytes()) + QStringLiteral("\n")
                          + QStringLiteral("Packets Sent ") + ThousandsText(monitor.TotSendPackets())
                          + QStringLiteral(", Received ") + ThousandsText(monitor.TotRecvPackets()));
}
