// Start-up warnings and the traffic display, run on every tick of TGUICheck.
#include "form_warnings.h"
#include "form1.h"
#include "list_box.h"
#include "monitor_pcap.h"
#include "monitor_socket.h"
#include "packet_text.h"
#include "veltra_error.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <algorithm>

namespace {

// The shell's quoting for a path, so that the command can be pasted as it is.
QString shellQuoted(const QString &path)
{
    // A path made only of these characters is returned bare; an empty path, or one with any other
    // character such as a space or a quote, is wrapped in single quotes.
    static const QString plain = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-+");
    if (!path.isEmpty() && std::all_of(path.begin(), path.end(), [](QChar c) { return plain.contains(c); }))
        return path;
    QString quoted = path;
    // Inside single quotes only the quote itself is special, so each ' becomes '\'' (close,
    // escaped quote, reopen): it's becomes 'it'\''s'.
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace

QString PermissionWarningText(const QString &executable)
{
    // The first two lines are the message every copy of this program shows;
    // the last says how a Linux user grants the one right the monitor needs.
    return QStringLiteral("Please run this application as an Administrator (right click, run-as Administrator)\r\n"
                          "or disable any firewalls/security software that may block its operation.\r\n"
                          "On Linux: sudo setcap cap_net_raw+ep %1 (or start it with sudo).")
        .arg(shellQuoted(executable));
}

void TForm1::StartupWarnings()
{
    // In demo mode nothing goes on the network, so neither warning is shown.
    if (DemoMode)
        return;
    if (!PermissionWarningShown && PermissionFailureLogged) {
        // The flag is set before the box opens, so a tick that runs again inside the box's nested
        // event loop doesn't show it a second time.
        PermissionWarningShown = true;
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Warning"),
                        PermissionWarningText(QCoreApplication::applicationFilePath()), QMessageBox::Ok, this);
        box.exec();
        requestTermination();
        // Termination is requested first, then VeltraAbort ends this tick, so nothing after the
        // warning runs.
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
        // Ok restarts through bRestartClick before the program is ended; Cancel only ends it, and
        // both paths throw VeltraAbort.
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
    // Counters come from the pcap monitor when UseWinPCap is checked and that monitor exists,
    // otherwise from the socket monitor, which must then exist.
    const TMonitorBase &monitor = UseWinPCap->isChecked() && MonitorPcap
        ? static_cast<const TMonitorBase &>(*MonitorPcap)
        : static_cast<const TMonitorBase &>(*MonitorSocket);
    LabelTraffic->setText(QStringLiteral("Traffic: Sent ") + ShortByteSize(monitor.TotSendBytes())
                          + QStringLiteral(", Received ") + ShortByteSize(monitor.TotRecvBytes()) + QStringLiteral("\n")
                          + QStringLiteral("Packets Sent ") + ThousandsText(monitor.TotSendPackets())
                          + QStringLiteral(", Received ") + ThousandsText(monitor.TotRecvPackets()));
}
