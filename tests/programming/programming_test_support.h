#pragma once
// Helpers shared by the programming suites: a spy that sees each message box
// as it opens, and the entries a run is built from.
#include "edit_ip_addr.h"
#include "form1.h"
#include "limited_chars_edit.h"
#include "wire.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaType>
#include <QSlider>
#include <QSocketNotifier>
#include <QStringList>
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
