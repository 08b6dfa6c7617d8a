// veltra when things go wrong around a run: a Ctrl+C or SIGTERM in the middle,
// a full disk, firmware too old to check, a flood of heartbeats for hours,
// and demo runs that must leave the real record alone. The test moves into
// a network namespace of its own; veltra-unit-sim runs in a second one.
#include "cli_runner.h"
#include "private_network.h"
#include "skip_or_fail.h"
#include "small_disk.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <arpa/inet.h>
#include <csignal>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const QString PassPhrase = QStringLiteral("correct horse");
const QByteArray PassPhraseTransport = "026A429AE2A24D36FCA1240B98"; // as the unit receives it
const QString OldFirmwareNote = QStringLiteral(
    "This unit's firmware is older than 2.5.0: it cannot report its settings, so the settings were not checked.");

struct Sim {
    std::unique_ptr<QProcess> p;
    ~Sim() { stop(); }
    // Ends it and returns the commands it heard (one per line).
    QList<QByteArray> stop()
    {
        if (!p)
            return {};
        p->terminate();
        p->waitForFinished(5000);
        const QList<QByteArray> lines = p->readAllStandardOutput().split('\n');
        p.reset();
        return lines;
    }
};

// A veltra process whose stderr is read as it comes.
struct Running {
    QProcess p;
    QString err;
    explicit Running(const QProcessEnvironment &env)
    {
        p.setProcessEnvironment(env);
        QObject::connect(&p, &QProcess::readyReadStandardError, &p,
                         [this] { err += QString::fromUtf8(p.readAllStandardError()); });
    }
    void start(const QStringList &args) { p.start(QStringLiteral(VELTRA_CLI), args); }
    void signal(int number) { ::kill(pid_t(p.processId()), number); }
    int finish()
    {
        if (!p.waitForFinished(60000))
            return -2;
        err += QString::fromUtf8(p.readAllStandardError());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
};

// The lines "sending N/M KEYWORD" a run printed: N of the last one, and its keyword.
std::pair<int, QString> lastSent(const QString &err)
{
    static const QRegularExpression sending(QStringLiteral("sending (\\d+)/8 (\\w+)"));
    std::pair<int, QString> last{0, QString()};
    for (auto it = sending.globalMatch(err); it.hasNext();) {
        const auto m = it.next();
        last = {m.captured(1).toInt(), m.captured(2)};
    }
    return last;
}

// What stderr says of a unit a stop left part-way.
QString partlyProgrammed(const QString &unit, int sent)
{
    return QStringLiteral("unit %1 may be partly programmed: %2 of 8 commands sent; program it again\n").arg(unit).arg(sent);
}

// The receive queue and drop count of the UDP socket on port 50000 in this
// namespace, from /proc/net/udp.
struct PortQueue {
    qint64 queued = -1;
    qint64 drops = 0;
};
PortQueue port50000()
{
    QFile f(QStringLiteral("/proc/net/udp"));
    PortQueue q;
    if (!f.open(QIODevice::ReadOnly))
        return q;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QList<QByteArray> cells = line.simplified().split(' ');
        if (cells.size() < 13 || !cells[1].endsWith(":C350"))
            continue;
        q.queued = cells[4].split(':').value(1).toLongLong(nullptr, 16);
        q.drops = cells.last().toLongLong();
    }
    return q;
}

qint64 statusKb(qint64 pid, const char *field)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).simplified().split(' ').value(0).toLongLong();
    return -1;
}

} // namespace

class TestCliCutShort : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void programInterrupted_data();
    void programInterrupted();
    void batchSecondCtrlCInterruptsTheUnit();
    void oldFirmwareSaysSettingsWereNotChecked();
    void recordOnAFullDisk();
    void reportOnAFullDisk();
    void demoRunsLeaveTheRecordAlone();
    void memoryStaysFlatUnderAHeartbeatFlood();

private:
    std::unique_ptr<QProcess> startSim(const QString &unit, const QStringList &extra = {});
    QProcessEnvironment env(double timeFactor = 0.2) const;
    QList<QByteArray> recordLines() const;
    // A plan file in the test's folder; its path, or empty.
    QString writePlan(const QByteArray &content) const;
    std::unique_ptr<PrivateNetwork::PeerHost> peer;
    std::unique_ptr<QTemporaryDir> home;
};

void TestCliCutShort::initTestCase()
{
    QString why;
    if (!PrivateNetwork::enter(true, &why))
        VELTRA_SKIP_OR_FAIL(why);
    peer = std::make_unique<PrivateNetwork::PeerHost>(QStringLiteral("clicut"));
    QVERIFY(peer->ok());
}

void TestCliCutShort::cleanupTestCase()
{
    peer.reset();
}

void TestCliCutShort::init()
{
    home = std::make_unique<QTemporaryDir>();
    QVERIFY(home->isValid());
}

std::unique_ptr<QProcess> TestCliCutShort::startSim(const QString &unit, const QStringList &extra)
{
    auto p = std::make_unique<QProcess>();
    p->setProcessChannelMode(QProcess::SeparateChannels);
    p->setStandardErrorFile(QProcess::nullDevice());
    p->start(QStringLiteral("ip"), QStringList{QStringLiteral("netns"), QStringLiteral("exec"), peer->name(),
                                               QStringLiteral(VELTRA_UNIT_SIM), QStringLiteral("--ids"), unit,
                                               QStringLiteral("--heartbeat-ms"), QStringLiteral("300"),
                                               QStringLiteral("--restart-ms"), QStringLiteral("500"),
                                               // The runs' network, so that a run that took finds its link.
                                               QStringLiteral("--networks"), QStringLiteral("HomeNet:-58:") + PassPhrase}
                                       + extra);
    if (!p->waitForStarted(5000))
        return nullptr;
    return p;
}

QProcessEnvironment TestCliCutShort::env(double timeFactor) const
{
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("VELTRA_TIME_FACTOR"), QString::number(timeFactor));
    // The programming record goes to a folder of the test's.
    e.insert(QStringLiteral("XDG_CONFIG_HOME"), home->path());
    e.remove(QStringLiteral("USERPROFILE"));
    e.insert(QStringLiteral("SITE_PSK"), PassPhrase);
    return e;
}

QList<QByteArray> TestCliCutShort::recordLines() const
{
    QFile f(home->filePath(QStringLiteral("Kestrix/veltra-record.csv")));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll().trimmed().split('\n');
}

QString TestCliCutShort::writePlan(const QByteArray &content) const
{
    QFile f(home->filePath(QStringLiteral("plan.csv")));
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
        return {};
    return f.fileName();
}

void TestCliCutShort::programInterrupted_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("Ctrl+C") << int(SIGINT) << "SIGINT" << 130;
    QTest::newRow("SIGTERM") << int(SIGTERM) << "SIGTERM" << 143;
}

// Stopped after its third command: the run ends at the next command boundary
// and says how far it got, on stderr, in its output and in the record.
void TestCliCutShort::programInterrupted()
{
    QFETCH(int, signalNumber);
    QFETCH(QString, name);
    QFETCH(int, exitCode);
    const QString unit = QStringLiteral("0011AABBCC31");
    Sim sim{startSim(unit)};
    QVERIFY(sim.p);
    Running veltra(env(0.5));
    veltra.start({QStringLiteral("program"), unit, QStringLiteral("--ssid"), QStringLiteral("HomeNet"),
                  QStringLiteral("--passphrase-env"), QStringLiteral("SITE_PSK")});
    QTRY_VERIFY_WITH_TIMEOUT(veltra.err.contains(QStringLiteral("sending 3/8")), 30000);
    veltra.signal(signalNumber);
    QCOMPARE(veltra.finish(), exitCode);
    const QString out = QString::fromUtf8(veltra.p.readAllStandardOutput());

    const auto [sent, keyword] = lastSent(veltra.err);
    QVERIFY2(sent >= 3 && sent < 8, qPrintable(veltra.err));
    QVERIFY2(veltra.err.contains(partlyProgrammed(QStringLiteral("00:11:AA:BB:CC:31"), sent)), qPrintable(veltra.err));
    QVERIFY2(out.contains(QStringLiteral("Result:    interrupted")), qPrintable(out));
    const QString detail = QStringLiteral("interrupted by %1 after %2 of 8 commands were sent; the last was %3")
                               .arg(name)
                               .arg(sent)
                               .arg(keyword);
    const QList<QByteArray> record = recordLines();
    QCOMPARE(record.size(), 2);
    const QList<QByteArray> fields = record[1].split(',');
    QCOMPARE(fields.value(1), unit.toLatin1());
    QCOMPARE(fields.value(9), QByteArray("interrupted"));
    QCOMPARE(QString::fromUtf8(fields.value(10)), detail);
    for (const QByteArray &text : {record.join('\n'), out.toUtf8(), veltra.err.toUtf8()})
        QVERIFY(!text.contains(PassPhrase.toUtf8()) && !text.contains(PassPhraseTransport));

    // The unit heard exactly the commands the run says it sent, no more.
    int heard = 0;
    for (const QByteArray &line : sim.stop())
        if (line.startsWith(unit.toLatin1() + ",#SET"))
            ++heard;
    QCOMPARE(heard, sent);
}

// The first Ctrl+C lets the unit under way finish; the second stops it at its
// next command, and the report and the record say so.
void TestCliCutShort::batchSecondCtrlCInterruptsTheUnit()
{
    const QString unit = QStringLiteral("0011AABBCC32");
    const QString plan = writePlan("unit,ssid,passphrase_env\n0011AABBCC32,HomeNet,SITE_PSK\n0011AABBCC33,HomeNet,SITE_PSK\n");
    QVERIFY(!plan.isEmpty());
    Sim sim{startSim(unit)};
    QVERIFY(sim.p);
    const QString report = home->filePath(QStringLiteral("report.csv"));
    Running veltra(env(0.5));
    veltra.start({QStringLiteral("batch"), plan, QStringLiteral("--report"), report});
    QTRY_VERIFY_WITH_TIMEOUT(veltra.err.contains(QStringLiteral("sending 2/8")), 30000);
    veltra.signal(SIGINT);
    QTRY_VERIFY_WITH_TIMEOUT(veltra.err.contains(QStringLiteral("Stopping after this unit")), 10000);
    veltra.signal(SIGINT);
    QCOMPARE(veltra.finish(), 130);

    const auto [sent, keyword] = lastSent(veltra.err);
    QVERIFY2(sent >= 2 && sent < 8, qPrintable(veltra.err));
    QVERIFY2(veltra.err.contains(partlyProgrammed(QStringLiteral("00:11:AA:BB:CC:32"), sent)), qPrintable(veltra.err));
    QVERIFY2(veltra.err.contains(QStringLiteral("stopped by the user")), qPrintable(veltra.err));
    QFile f(report);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> rows = f.readAll().trimmed().split('\n');
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[1].split(',').value(1), unit.toLatin1());
    QCOMPARE(rows[1].split(',').value(9), QByteArray("interrupted"));
    QVERIFY(rows[1].contains(QStringLiteral("the last was %1").arg(keyword).toLatin1()));
    QCOMPARE(rows[2].split(',').value(1), QByteArray("0011AABBCC33"));
    QCOMPARE(rows[2].split(',').value(9), QByteArray("not-seen"));
    QVERIFY(recordLines().constLast().contains(",interrupted,interrupted by SIGINT after"));
    for (const QByteArray &text : {rows.join('\n'), recordLines().join('\n'), veltra.err.toUtf8()})
        QVERIFY(!text.contains(PassPhrase.toUtf8()) && !text.contains(PassPhraseTransport));
}

// Old firmware comes back but can't be read: success, and said plainly.
void TestCliCutShort::oldFirmwareSaysSettingsWereNotChecked()
{
    const QString unit = QStringLiteral("0011AABBCC34");
    Sim sim{startSim(unit, {QStringLiteral("--firmware"), QStringLiteral("2.4.9"), QStringLiteral("--ignore"),
                            QStringLiteral("SETSSID")})};
    QVERIFY(sim.p);
    const QStringList args{QStringLiteral("program"), unit, QStringLiteral("--ssid"), QStringLiteral("HomeNet"),
                           QStringLiteral("--passphrase-env"), QStringLiteral("SITE_PSK")};
    const CliResult text = runVeltra(args, env());
    QVERIFY2(text.exitCode == 0, qPrintable(text.out + text.err));
    QVERIFY2(text.out.contains(QStringLiteral("Result:    returned")), qPrintable(text.out));
    QVERIFY2(text.out.contains(QStringLiteral("\n\n") + OldFirmwareNote + QLatin1Char('\n')), qPrintable(text.out));
    const CliResult json = runVeltra(args + QStringList{QStringLiteral("--json")}, env());
    QCOMPARE(json.exitCode, 0);
    QCOMPARE(json.json().value(QStringLiteral("result")).toString(), QStringLiteral("returned"));
    QCOMPARE(json.json().value(QStringLiteral("note")).toString(), OldFirmwareNote);
}

// A run the record can't hold is said, and is no success.
void TestCliCutShort::recordOnAFullDisk()
{
    SmallDisk disk(64 * 1024);
    if (!disk.ok())
        VELTRA_SKIP_OR_FAIL(disk.why());
    QVERIFY(QDir(disk.path()).mkpath(QStringLiteral("Kestrix")));
    QVERIFY(disk.fill());
    const QString unit = QStringLiteral("0011AABBCC35");
    Sim sim{startSim(unit)};
    QVERIFY(sim.p);
    QProcessEnvironment e = env();
    e.insert(QStringLiteral("XDG_CONFIG_HOME"), disk.path());
    const CliResult r = runVeltra({QStringLiteral("program"), unit, QStringLiteral("--ssid"), QStringLiteral("HomeNet"),
                                   QStringLiteral("--passphrase-env"), QStringLiteral("SITE_PSK")},
                                  e);
    QVERIFY2(r.exitCode == 1, qPrintable(QStringLiteral("%1\n%2%3").arg(r.exitCode).arg(r.out, r.err)));
    QVERIFY(r.out.contains(QStringLiteral("Result:    confirmed")));
    QVERIFY2(r.err.contains(QStringLiteral("Unable to write to %1/Kestrix/veltra-record.csv: No space left on device.")
                                .arg(disk.path())),
             qPrintable(r.err));
    QCOMPARE(QFileInfo(disk.path() + QStringLiteral("/Kestrix/veltra-record.csv")).size(), 0);
}

// A report that can't be written stops the batch before anything is sent.
void TestCliCutShort::reportOnAFullDisk()
{
    const QString plan = writePlan("unit,ssid,passphrase_env\n*,HomeNet,SITE_PSK\n");
    QVERIFY(!plan.isEmpty());
    QProcessEnvironment e = env(0.05);
    e.insert(QStringLiteral("SITE_PSK"), QStringLiteral("veltra-demo"));
    const CliResult r = runVeltra({QStringLiteral("--demo"), QStringLiteral("batch"), plan,
                                   QStringLiteral("--report"), QStringLiteral("/dev/full"), QStringLiteral("--timeout"),
                                   QStringLiteral("20")},
                                  e);
    QVERIFY2(r.exitCode == 1, qPrintable(QStringLiteral("%1\n%2").arg(r.exitCode).arg(r.err)));
    QVERIFY2(r.err.contains(QStringLiteral("veltra batch: can't write the report '/dev/full': No space left on device")),
             qPrintable(r.err));
    QVERIFY2(!r.err.contains(QStringLiteral("sending")), qPrintable(r.err));
}

// Simulated units are programmed for show: nothing goes into the real record.
void TestCliCutShort::demoRunsLeaveTheRecordAlone()
{
    QProcessEnvironment e = env(0.05);
    e.insert(QStringLiteral("SITE_PSK"), QStringLiteral("veltra-demo"));
    const CliResult program = runVeltra({QStringLiteral("--demo"), QStringLiteral("program"),
                                         QStringLiteral("02564C000001"), QStringLiteral("--ssid"),
                                         QStringLiteral("HomeNet"), QStringLiteral("--passphrase-env"),
                                         QStringLiteral("SITE_PSK"), QStringLiteral("--json")},
                                        e);
    QVERIFY2(program.exitCode == 0, qPrintable(program.err));
    QCOMPARE(program.json().value(QStringLiteral("result")).toString(), QStringLiteral("confirmed"));

    const QString plan = writePlan("unit,ssid,passphrase_env\n02564C000002,HomeNet,SITE_PSK\n");
    QVERIFY(!plan.isEmpty());
    const CliResult batch = runVeltra({QStringLiteral("--demo"), QStringLiteral("batch"), plan,
                                       QStringLiteral("--timeout"), QStringLiteral("60")},
                                      e);
    QVERIFY2(batch.exitCode == 0, qPrintable(batch.err));
    QVERIFY(batch.out.contains(QStringLiteral(",confirmed,")));
    QVERIFY(!QFile::exists(home->filePath(QStringLiteral("Kestrix/veltra-record.csv"))));
}

// Heartbeats for hours: what veltra keeps must not grow with what it hears.
// The test floods it with 150000 heartbeats of 1.9 KB (285 MB), paced so that
// the socket drops none, and compares its peak memory with its memory before.
void TestCliCutShort::memoryStaysFlatUnderAHeartbeatFlood()
{
    const QString plan = writePlan("unit,ssid,passphrase_env\n0011AABBCC99,HomeNet,SITE_PSK\n");
    QVERIFY(!plan.isEmpty());
    QProcessEnvironment e = env();
    // In the sanitized build, freed memory waits in a quarantine of up to
    // 256 MB: that is the sanitizer's, not what the program keeps.
    if (e.contains(QStringLiteral("ASAN_OPTIONS")))
        e.insert(QStringLiteral("ASAN_OPTIONS"),
                 e.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":quarantine_size_mb=1"));
    Running veltra(e);
    veltra.start({QStringLiteral("batch"), plan, QStringLiteral("--timeout"), QStringLiteral("3600")});
    QVERIFY(veltra.p.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(port50000().queued >= 0, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(veltra.err.contains(QStringLiteral("waiting for units")), 20000);
    const qint64 pid = veltra.p.processId();
    const qint64 before = statusKb(pid, "VmRSS:");
    QVERIFY(before > 0);

    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    QVERIFY(fd >= 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(50000);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QByteArray heartbeat = "0011AABBCC55,*VA45HB,2.5.0,";
    heartbeat += QByteArray(1900 - heartbeat.size(), 'h');
    constexpr int Count = 150000;
    const qint64 dropsBefore = port50000().drops;
    for (int i = 0; i < Count; ++i) {
        // Never more than a few dozen waiting: none is dropped.
        if (i % 8 == 0)
            while (port50000().queued > 96 * 1024)
                ::usleep(200);
        QVERIFY(::sendto(fd, heartbeat.constData(), size_t(heartbeat.size()), 0, reinterpret_cast<sockaddr *>(&to),
                         sizeof to)
                == heartbeat.size());
    }
    ::close(fd);
    QTRY_COMPARE_WITH_TIMEOUT(port50000().queued, qint64(0), 60000);
    QCOMPARE(port50000().drops, dropsBefore); // veltra heard every one
    const qint64 peak = statusKb(pid, "VmHWM:");
    QVERIFY2(peak - before < 48 * 1024,
             qPrintable(QStringLiteral("%1 KB before, %2 KB at the peak").arg(before).arg(peak)));

    // Nothing was being programmed: the stop is at once.
    veltra.signal(SIGTERM);
    QCOMPARE(veltra.finish(), 143);
    QVERIFY2(veltra.err.contains(QStringLiteral("0 unit(s) programmed")), qPrintable(veltra.err));
}

QTEST_GUILESS_MAIN(TestCliCutShort)
#include "tst_cli_cut_short.moc"
