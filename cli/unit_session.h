#pragma once
// The command line's side of the unit link: opens the transport (the real
// UDP endpoints, or simulated units with --demo) and sends commands with the
// same pause as the window. It keeps no datagram of its own: a command
// listens for what it needs (hearEach, Catch) while it runs, so memory
// stays flat however long veltra hears heartbeats.
#include "port_sharing.h"
#include "unit_directory.h"
#include "unit_transport.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <functional>
#include <map>
#include <memory>
#include <optional>

struct HeardDatagram {
    QByteArray bytes;
    DatagramOrigin origin;
};

class UnitSession : public QObject {
    Q_OBJECT
public:
    using Test = std::function<bool(const QByteArray &)>;
    using Handler = std::function<void(const HeardDatagram &)>;

    // Raises VeltraError when the endpoints can't open (port 50000 held,
    // and no way to work beside its holder: the message says what to do).
    explicit UnitSession(PortUse use = PortUse::Shared, QObject *parent = nullptr);
    ~UnitSession() override;

    // A handler called with every datagram heard while this object lives.
    class Listening {
    public:
        Listening() = default;
        Listening(Listening &&other) noexcept;
        Listening &operator=(Listening &&other) noexcept;
        ~Listening();

    private:
        friend class UnitSession;
        Listening(UnitSession *session, int id) : m_session(session), m_id(id) {}
        UnitSession *m_session = nullptr;
        int m_id = 0;
    };
    [[nodiscard]] Listening hearEach(Handler handler);

    // Keeps the datagrams that pass the test, heard while it lives: the
    // first `limit` of them, in order; later ones are not kept.
    class Catch {
    public:
        Catch(UnitSession &session, Test test, qsizetype limit = 1);
        Catch(const Catch &) = delete;
        Catch &operator=(const Catch &) = delete;
        const QList<QByteArray> &caught() const { return m_caught; }

    private:
        QList<QByteArray> m_caught;
        Listening m_listening;
    };

    // The selected unit id in front, the carriage return behind, out of the
    // interface the unit was last heard on (every interface when unknown);
    // then the pause every command is followed by (five ticks of 250 ms:
    // 1.0 to 1.25 s), hearing replies meanwhile. Raises VeltraError when the
    // send fails. A stop asked by a signal cuts the pause short.
    void send(const QByteArray &unitId, const QByteArray &commandText);

    // Hears for ms milliseconds, or until a signal asks to stop.
    void listen(int ms);

    // Hears until the catch holds a datagram (its first is returned), ms
    // milliseconds have passed or a signal asks to stop.
    std::optional<QByteArray> waitFor(const Catch &c, int ms);

    // Sends the command and returns the first datagram heard from the send
    // on that passes the test, waiting at most ms after the send's pause.
    std::optional<QByteArray> request(const QByteArray &unitId, const QByteArray &commandText, const Test &test,
                                      int ms);

    UnitTransport &transport() { return *m_transport; }
    // Where every unit was last heard, from its heartbeats.
    const UnitDirectory &directory() const { return m_directory; }

private:
    void onDatagram(const QByteArray &datagram, const DatagramOrigin &origin);

    std::unique_ptr<UnitTransport> m_transport;
    UnitDirectory m_directory;
    std::map<int, Handler> m_handlers;
    int m_nextHandler = 1;
};
