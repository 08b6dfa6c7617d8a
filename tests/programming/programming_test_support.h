#pragma once
// Helpers shared by the programming suites: a spy that sees each message box
// as it opens, the entries a run is built from, and small file helpers.
#include "edit_ip_addr.h"
#include "form1.h"
#include "limited_chars_edit.h"
#include "list_box.h"
#include "sim_unit.h"
#include "wire.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaType>
#include <QSlider>
#include <QTest>
#include <QSocketNotifier>
#include <QStringList>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <functional>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// Calls back the moment a message box is shown, before anyone answers it.
class BoxShowSpy : public QObject {
public:
    explicit BoxShowSpy(std::function<void(QMessageBox *)> onShow) : m_onShow(std::move(onShow))
    {
        qApp->installEventFilter(this);
    }
    ~BoxShowSpy() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            if (auto *box = qobject_cast<QMessageBox *>(watched))
                m_onShow(box);
        return false;
    }

private:
    std::function<void(QMessageBox *)> m_onShow;
};

// One datagram to port 50000 from a socket of the test's own namespace.
inline bool sendDatagram(const QByteArray &datagram, const char *address = "127.0.0.1")
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(50000);
    to.sin_addr.s_addr = ::inet_addr(address);
    const ssize_t n = ::sendto(fd, datagram.constData(), size_t(datagram.size()), 0,
                               reinterpret_cast<sockaddr *>(&to), sizeof to);
    ::close(fd);
    return n == datagram.size();
}

// Clicks the list's item with that text as a user would.
inline bool clickItem(TListBox *list, const QString &text)
{
    const auto found = list->findItems(text, Qt::MatchExactly);
    if (found.isEmpty())
        return false;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found.first()).center());
    return true;
}

// What a technician fills in before programming.
struct RunEntries {
    QString ssid;
    int security = 0;
    QString password;
    int keyType = 0;
    int keySelect = 0;
    QStringList keys{QString(), QString(), QString(), QString()};
    int mode = 0;
    QStringList wlan{"10.0.0.200", "255.255.255.0", "10.0.0.254"};     // IP, subnet, gateway
    QStringList dvr{"192.168.10.30", "255.255.255.0", "192.168.10.249"}; // IP, subnet, gateway
    int roamLevel = 75;
    int roamPeriod = 60;
};
Q_DECLARE_METATYPE(RunEntries)

inline void fillEntries(TForm1 &form, const RunEntries &e)
{
    form.SpecifySSID->setText(e.ssid);
    form.CBPSKorWEP->setCurrentIndex(e.security);
    form.SpecifyPassword->setText(e.password);
    form.CBAthenticationType->setCurrentIndex(e.keyType);
    form.CBAthenticationTypeClick(); // the key edits take the type's limits, as when a user picks it
    form.CBKeySelect->setCurrentIndex(e.keySelect);
    TEditEx *keys[] = {form.EditKey1, form.EditKey2, form.EditKey3, form.EditKey4};
    for (int i = 0; i < 4; ++i)
        keys[i]->setText(e.keys.value(i));
    form.LBNetworkMode->setCurrentIndex(e.mode);
    form.WLANIp->setText(e.wlan[0]);
    form.WLANSubnet->setText(e.wlan[1]);
    form.WLANGateway->setText(e.wlan[2]);
    form.DVRIp->setText(e.dvr[0]);
    form.DVRSubnet->setText(e.dvr[1]);
    form.DVRGateway->setText(e.dvr[2]);
    form.RoamLevel->setValue(e.roamLevel);
    form.RoamTriggerPeriod->setValue(e.roamPeriod);
}

// A simulated unit answering on the wire a test captures: it takes every
// datagram heard, and its replies go back to the window. It restarts at
// once after the apply command and announces itself with one heartbeat.
class WireUnit {
public:
    WireUnit(int replyFd, const char *windowAddress, const SimUnit &unit)
        : m_sender(replyFd), m_address(windowAddress), m_unit(unit)
    {
    }
    bool ok() const { return m_sender.ok(); }
    SimUnit &unit() { return m_unit; }
    // One heartbeat, as a unit sends them every few seconds.
    void announce() { m_sender.send(m_unit.heartbeat(), m_address.constData()); }
    void hear(const QByteArray &datagram)
    {
        QList<QByteArray> replies = m_unit.handleCommand(datagram);
        if (m_unit.isRestarting()) {
            m_unit.finishRestart();
            replies << m_unit.heartbeat();
        }
        for (const QByteArray &reply : replies)
            m_sender.send(reply, m_address.constData());
    }

private:
    UdpSender m_sender;
    QByteArray m_address;
    SimUnit m_unit;
};

// The settings file and the programming record of a test live here, never
// in the home folder of whoever runs it.
class TemporaryProfile {
public:
    TemporaryProfile() { qputenv("USERPROFILE", QFile::encodeName(m_dir.path())); }
    ~TemporaryProfile() { qunsetenv("USERPROFILE"); }
    QString path() const { return m_dir.path(); }
    QString recordPath() const { return m_dir.path() + QStringLiteral("/AppData/Local/Kestrix/veltra-record.csv"); }
    QList<QByteArray> recordLines() const
    {
        QFile f(recordPath());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QList<QByteArray> lines = f.readAll().split('\n');
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }

private:
    QTemporaryDir m_dir;
};

inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(content) == content.size();
}

// The secrets the form shows: pass phrase, then the four WEP keys.
inline QStringList secretTexts(TForm1 &form)
{
    return {form.SpecifyPassword->text(), form.EditKey1->text(), form.EditKey2->text(), form.EditKey3->text(),
            form.EditKey4->text()};
}
