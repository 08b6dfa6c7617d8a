#pragma once
// Small helpers shared by the discovery suites: sending datagrams to the
// window's receiver, catching the commands it broadcasts, and reading its
// logs and pictures.
#include "form1.h"
#include "unit_message.h"

#include <QLabel>
#include <QList>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSocketNotifier>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Disc {

// A UDP socket that sends datagrams to an address on port 50000.
class Sender {
public:
    Sender() : m_fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}
    explicit Sender(int fd) : m_fd(fd) {}
    ~Sender()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Sender(const Sender &) = delete;
    Sender &operator=(const Sender &) = delete;
    bool ok() const { return m_fd >= 0; }

    bool send(const QByteArray &datagram, const char *address = "127.0.0.1") const
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(UnitMessage::Port);
        to.sin_addr.s_addr = ::inet_addr(address);
        return ::sendto(m_fd, datagram.constData(), size_t(datagram.size()), 0, reinterpret_cast<sockaddr *>(&to),
                        sizeof to)
            == ssize_t(datagram.size());
    }

private:
    int m_fd;
};

// Collects every datagram that reaches a socket (for example one opened in a
// peer namespace, where the window's broadcasts arrive). Reading happens
// whenever events are dispatched, so also inside the window's waits; onEach
// runs for each datagram at that moment.
class Capture {
public:
    explicit Capture(int fd) : m_fd(fd), m_notifier(fd, QSocketNotifier::Read)
    {
        QObject::connect(&m_notifier, &QSocketNotifier::activated, &m_notifier, [this] { readAll(); });
    }
    ~Capture()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Capture(const Capture &) = delete;
    Capture &operator=(const Capture &) = delete;

    QList<QByteArray> datagrams;
    std::function<void(const QByteArray &)> onEach;

    // The commands caught so far, with their unit id and terminator.
    QList<QByteArray> commands() const { return datagrams; }
    void clear() { datagrams.clear(); }

private:
    void readAll()
    {
        char buffer[9000];
        for (;;) {
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n < 0)
                return;
            const QByteArray d(buffer, int(n));
            datagrams << d;
            if (onEach)
                onEach(d);
        }
    }

    int m_fd;
    QSocketNotifier m_notifier;
};

inline QStringList lines(const QPlainTextEdit *memo)
{
    QStringList all = memo->toPlainText().split(QLatin1Char('\n'));
    if (all.size() == 1 && all.first().isEmpty())
        all.clear();
    return all;
}

// How often the datagram's line stands in the unfiltered log.
inline int timesLogged(const TForm1 &form, const QByteArray &datagram)
{
    return int(lines(form.unfiltered).count(UnitMessage::printableText(datagram)));
}

// The number of the one signal picture shown, -1 for none, -2 for several.
inline int shownSignal(const TForm1 &form)
{
    const QLabel *const pictures[] = {form.Signal0, form.Signal1, form.Signal2, form.Signal3, form.Signal4};
    int shown = -1;
    for (int i = 0; i < 5; ++i) {
        if (pictures[i]->isHidden())
            continue;
        if (shown != -1)
            return -2;
        shown = i;
    }
    return shown;
}

inline QStringList items(const QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

} // namespace Disc
