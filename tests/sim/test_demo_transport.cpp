// Demo mode's in-process link: replies come from the event loop, never from
// inside broadcast(); heartbeats and restarts follow the (scaled) timers.
#include "demo_transport.h"
#include "program_commands.h"
#include "sim_defaults.h"
#include "time_base.h"
#include "unit_message.h"

#include <QTest>

using Datagrams = QList<QByteArray>;

namespace {

// Id is the first unit of twoUnits(); the second differs only in its last digit, which lets tests
// tell their replies apart.
const QByteArray Id = "0011AABBCCDD";

// Records what reaches the program and silences the simulator's stderr log.
struct Program {
    // Both logs are replaced with empty ones before the handler is set, and every datagram
    // delivered afterwards is recorded.
    explicit Program(DemoTransport &t) : transport(t)
    {
        t.host().setCommandLog({});
        t.host().setNoteLog({});
        t.setDatagramHandler([this](const QByteArray &d, const DatagramOrigin &) {
            // depth counts deliveries still on the stack; a maxDepth above 1 would mean a datagram
            // was handed over while another was still being handled.
            ++depth;
            maxDepth = qMax(maxDepth, depth);
            received << d;
            // onDatagram runs inside the counted span, so a command it sends that was answered
            // synchronously would show up as depth 2.
            if (onDatagram)
                onDatagram(d);
            --depth;
        });
    }
    // buildCommand puts Id in front, so ",#VERSION" reaches the host as Id + ",#VERSION\r", as
    // repliesArriveFromTheEventLoop checks.
    void send(const QByteArray &text) { transport.broadcast(UnitMessage::buildCommand(Id, text)); }
    // Keeps the datagrams whose classify result equals kind, in the order they arrived.
    Datagrams of(UnitMessage::ReplyKind kind) const
    {
        Datagrams out;
        for (const QByteArray &d : received)
            if (UnitMessage::classify(d) == kind)
                out << d;
        return out;
    }

    // Held by reference, so each test declares the transport before the Program that uses it.
    DemoTransport &transport;
    Datagrams received;
    int depth = 0;
    int maxDepth = 0;
    std::function<void(const QByteArray &)> onDatagram;
};

// Two units with different firmware, which each reports in its heartbeat and version replies.
QList<SimUnit> twoUnits()
{
    return {SimUnit(Id, "2.5.0", SimDefaults::networks()), SimUnit("0011AABBCCDE", "2.4.9", SimDefaults::networks())};
}

} // namespace

class TestDemoTransport : public QObject {
    Q_OBJECT
private slots:
    // The factor is set for each test and restored in cleanup, so 0.01 never reaches code that
    // runs later.
    void init() { TimeBase::setFactor(0.01); }
    void cleanup() { TimeBase::setFactor(1.0); }
    void repliesArriveFromTheEventLoop();
    void heartbeatsKeepComing();
    void commandsFromInsideTheHandlerDoNotNest();
    void programmedUnitRestartsAndAuthenticates();
    void pendingRepliesDroppedWithTheTransport();
    void defaultDemoUnits();
};

void TestDemoTransport::repliesArriveFromTheEventLoop()
{
    DemoTransport transport(twoUnits());
    // With the interval at 0, only the first heartbeats queued by the constructor arrive, one per
    // unit, and the comparison below counts them exactly.
    transport.host().setHeartbeatInterval(0);
    Program program(transport);
    // The first heartbeats are queued by the constructor, not delivered there.
    QVERIFY(program.received.isEmpty());

    program.send(",#VERSION");
    // Checked straight after broadcast: the reply is only queued at this point, not yet delivered.
    QVERIFY(program.of(UnitMessage::Version).isEmpty());
    QTRY_COMPARE(program.of(UnitMessage::Version), Datagrams{Id + ",*VERSION,2.5.0\r"});
    QCOMPARE(program.of(UnitMessage::Heartbeat),
             (Datagrams{Id + ",*VA45HB,2.5.0\r", "0011AABBCCDE,*VA45HB,2.4.9\r"}));
    QCOMPARE(transport.host().receivedCommands(), Datagrams{Id + ",#VERSION\r"});
}

void TestDemoTransport::heartbeatsKeepComing()
{
    DemoTransport transport(twoUnits());
    Program program(transport);
    // Six or more heartbeats from two units means at least one unit beat three times, so the timer
    // repeats.
    QTRY_VERIFY(program.of(UnitMessage::Heartbeat).size() >= 6);
    QVERIFY(program.of(UnitMessage::Heartbeat).contains("0011AABBCCDE,*VA45HB,2.4.9\r"));
}

void TestDemoTransport::commandsFromInsideTheHandlerDoNotNest()
{
    DemoTransport transport(twoUnits());
    transport.host().setHeartbeatInterval(0);
    Program program(transport);
    // Like the program's handlers, which send commands while handling a datagram.
    program.onDatagram = [&program](const QByteArray &d) {
        if (UnitMessage::classify(d) == UnitMessage::Heartbeat && d.startsWith(Id))
            program.send(",#SITESURVEY");
    };
    // One survey reply comes per default network; a maxDepth of 1 then shows that no reply was
    // delivered inside the send that asked for it.
    QTRY_COMPARE(program.of(UnitMessage::SiteSurvey).size(), SimDefaults::networks().size());
    QCOMPARE(program.maxDepth, 1);
}

void TestDemoTransport::programmedUnitRestartsAndAuthenticates()
{
    DemoTransport transport(twoUnits());
    Program program(transport);
    ProgramEntries entries;
    entries.ssid = "Warehouse-AP";
    entries.passPhrase = "forklift42";
    for (const QByteArray &text : BuildProgramCommands(entries))
        program.send(text);
    SimUnit *unit = transport.host().findUnit(Id);
    QVERIFY(unit);
    // Checked right after the sends: the host applied the commands during broadcast, so the unit
    // is already restarting with the new pass phrase.
    QVERIFY(unit->isRestarting());
    QCOMPARE(unit->settings().passPhrase, QByteArray("forklift42"));

    // The restart ends on the scaled timers; received is cleared afterwards so that only the
    // status reply is counted.
    QTRY_VERIFY(!unit->isRestarting());
    program.received.clear();
    program.send(",#STATUS");
    QTRY_COMPARE(program.of(UnitMessage::Status).size(), 1);
    // Only the fixed start of the reply is compared; whatever follows -74 is not checked.
    QVERIFY(program.of(UnitMessage::Status).first().startsWith(Id + ",*STATUS,AUTHENTICATED,-74,"));
    // The other unit kept its own settings.
    QCOMPARE(transport.host().findUnit("0011AABBCCDE")->settings(), SimSettings{});
}

void TestDemoTransport::pendingRepliesDroppedWithTheTransport()
{
    Datagrams received;
    {
        // The transport is destroyed at the end of this scope while the GETINFO reply is still
        // queued.
        DemoTransport transport(twoUnits());
        transport.host().setCommandLog({});
        transport.setDatagramHandler([&received](const QByteArray &d, const DatagramOrigin &) { received << d; });
        transport.broadcast(UnitMessage::buildCommand(Id, ",#GETINFO"));
    }
    // Runs the event loop after destruction: the queued delivery must have gone with its
    // transport, so received, still alive here, stays empty.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    QVERIFY(received.isEmpty());
}

void TestDemoTransport::defaultDemoUnits()
{
    // Built from a count instead of a unit list; three heartbeats or more then show that the units
    // are running.
    DemoTransport transport(3);
    Program program(transport);
    QCOMPARE(transport.host().unitCount(), 3);
    QTRY_COMPARE(program.of(UnitMessage::Heartbeat).size() >= 3, true);
    QVERIFY(transport.host().isRunning());
}

QTEST_GUILESS_MAIN(TestDemoTransport)
#include "test_demo_transport.moc"
