// Capture files: reading pcap files in every form, the lines `veltra decode`
// prints for them, damaged files, and files written for tcpdump.
#include "capture_file_decode.h"
#include "packet_builder.h"
#include "packet_decode.h"
#include "packet_text.h"
#include "pcap_file.h"
#include "pcap_writer.h"
#include "skip_or_fail.h"
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <ctime>

namespace {
// The sender of most sample frames; the decoder shows it in dash form as 00-1e-c0-44-00-01.
const TMacAddr kUnitMac{0x00, 0x1e, 0xc0, 0x44, 0x00, 0x01};
const TMacAddr kEveryone{0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
const TIpAddr kPc = pb::ip(192, 168, 1, 10);

// A few frames of every kind the monitor shows differently.
QList<QByteArray> sampleFrames()
{
    const TIpAddr server = pb::ip(93, 184, 216, 34);
    // Frame sizes, which expectedLine's length column repeats: 14+20+8+25 = 67 for the UDP one, 54
    // for the bare SYN ACK, 354 with its 300 payload bytes, 46 for the ICMP echo, 42 for the IGMP
    // and ARP frames, and 14+40 = 54 for the last.
    return {
        pb::ether(kEveryone, kUnitMac, 0x0800,
                  pb::ipv4(pb::ip(192, 168, 1, 201), pb::ip(255, 255, 255, 255), 17,
                           pb::udp(50000, 50000, "001EC0440001,*HEARTBEAT\r\n"))),
        pb::ether(kUnitMac, kUnitMac, 0x0800, pb::ipv4(kPc, server, 6, pb::tcp(50123, 443, 0x12, {}))),
        pb::ether(kUnitMac, kUnitMac, 0x0800, pb::ipv4(server, kPc, 6, pb::tcp(443, 50123, 0x18, QByteArray(300, 'x')))),
        pb::ether(kUnitMac, kUnitMac, 0x0800, pb::ipv4(kPc, server, 1, pb::icmp(8, "ping"))),
        pb::ether(kUnitMac, kUnitMac, 0x0800, pb::ipv4(kPc, pb::ip(224, 0, 0, 22), 2, QByteArray(8, '\x22'))),
        pb::arpRequest(kUnitMac, kPc, pb::ip(192, 168, 1, 1)),
        pb::ether(kEveryone, kUnitMac, 0x88CC, QByteArray(40, 'l')),
    };
}

// A pcap file built byte by byte, in either byte order and resolution.
struct RawPcap {
    // Byte order of every 32-bit field put32 writes, header and records alike.
    bool bigEndian = false;
    // Only chooses the nanosecond magic in header(); record() writes the fraction as given, so the
    // caller must pass units that match.
    bool nanoseconds = false;
    QByteArray bytes;

    void put32(quint32 v)
    {
        for (int i = 0; i < 4; ++i)
            bytes += char(bigEndian ? (v >> (24 - 8 * i)) & 0xFF : (v >> (8 * i)) & 0xFF);
    }
    RawPcap &header(quint32 linkType = 1, quint32 magic = 0)
    {
        // A nonzero magic replaces the usual one, which lets the pcapng row of damagedFiles_data
        // use this same builder.
        put32(magic ? magic : nanoseconds ? 0xa1b23c4d : 0xa1b2c3d4);
        put32(2 | (4u << 16));
        put32(0);
        put32(0);
        put32(65535);
        put32(linkType);
        return *this;
    }
    // captured defaults to the marker 0xFFFFFFFF and wire to 0, both meaning the frame's own size;
    // any other value lets a record declare lengths its bytes do not have.
    RawPcap &record(quint32 seconds, quint32 fraction, const QByteArray &frame, quint32 captured = 0xFFFFFFFF,
                    quint32 wire = 0)
    {
        put32(seconds);
        put32(fraction);
        put32(captured == 0xFFFFFFFF ? quint32(frame.size()) : captured);
        put32(wire ? wire : quint32(frame.size()));
        bytes += frame;
        return *this;
    }
};

// Returns an empty string when the file cannot be opened or not all bytes are written.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return {};
    return path;
}

// decodeCaptureFile's lines, through a real file descriptor.
QStringList decodedLines(const QString &path, TDecodeFileResult &result, bool fullData = false)
{
    // decodeCaptureFile writes to a descriptor, so a temporary file takes the place of standard
    // output; when none can be made, the single error line makes the caller's comparison fail.
    QTemporaryFile out;
    if (!out.open())
        return {QStringLiteral("cannot make a temporary file")};
    result = decodeCaptureFile(path, fullData, out.handle());
    out.seek(0);
    QStringList lines = QString::fromLatin1(out.readAll()).split(QLatin1Char('\n'));
    // A final newline would otherwise leave one trailing empty string after the split.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The monitor's lines for sampleFrames(), written out by hand, each behind
// its time column ("hh:nn:ss:zzz"); the third in full when asked.
QString expectedLine(int frame, const char *time, bool fullData = false)
{
    // Frame 2's %1 is filled on each call, with 96 x's by default or all 300 with fullData; frame
    // 6 gets its 40 l's once, here.
    static const QString lines[] = {
        QStringLiteral(" UDP    67  192.168.1.201:50000  > 255.255.255.255:50000 <50000>        25 [001EC0440001,*HEARTBEAT  ]"),
        QStringLiteral(" TCP    54  192.168.1.10:50123   > 93.184.216.34:443    https           0 SYN ACK"),
        QStringLiteral(" TCP   354  93.184.216.34:443    > 192.168.1.10:50123   https         300 [%1]"),
        QStringLiteral(" ICMP   46  192.168.1.10:0       > 93.184.216.34:0      echo           12 [        ping]"),
        QStringLiteral(" IGMP   42  192.168.1.10:0       > 224.0.0.22:0         loopback        0 "),
        // The ARP message's bytes, those below 32 shown as blanks.
        QString::fromLatin1(" ARP    42  00-1e-c0-44-00-01    > ff-ff-ff-ff-ff-ff                   28 "
                            "[          \xC0" "D  \xC0\xA8        \xC0\xA8  ]"),
        QStringLiteral(" 88CC   54  00-1e-c0-44-00-01    > ff-ff-ff-ff-ff-ff                   40 [%1]").arg(QString(40, QLatin1Char('l'))),
    };
    // The caller supplies the 12-character time column, so lines[] stays the same in any time
    // zone.
    QString line = QLatin1String(time) + lines[frame];
    return frame == 2 ? line.arg(QString(fullData ? 300 : 96, QLatin1Char('x'))) : line;
}
QString veltraProgram()
{
    // The tool's path comes from VELTRA_BUILD_DIR; when that is unset, it becomes "/cli/veltra".
    return qEnvironmentVariable("VELTRA_BUILD_DIR") + QStringLiteral("/cli/veltra");
}
} // namespace

// Each slot writes its files into m_dir, which initTestCase also makes the current folder.
class TestCaptureFile : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void readsEveryForm_data();
    void readsEveryForm();
    void linesMatchTheWindowsMonitor();
    void rawIpv4Files();
    void truncatedLastRecord_data();
    void truncatedLastRecord();
    void damagedFiles_data();
    void damagedFiles();
    void commandLine_data();
    void commandLine();
    void tcpdumpReadsWrittenFile();

private:
    // Holds every file the tests write, and is the current folder from initTestCase on.
    QTemporaryDir m_dir;
};

void TestCaptureFile::initTestCase()
{
    // Local time one hour east of UTC, two hours once summer time starts on
    // 12 December 2025 at 14:00 (13:00 UTC), so the offset changes inside a file.
    qputenv("TZ", "VST-1VDT,M12.2.5/14,M12.5.0/3");
    // tzset makes the C library reread TZ before any time is turned into local text.
    tzset();
    QVERIFY(m_dir.isValid());
    // Service names come from "ports.txt" of the current folder: an empty one.
    QDir::setCurrent(m_dir.path());
    // Called after the folder change, so the names are reread from the new, empty folder.
    resetServiceNames();
}

void TestCaptureFile::readsEveryForm_data()
{
    QTest::addColumn<bool>("bigEndian");
    QTest::addColumn<bool>("nanoseconds");
    QTest::newRow("little-endian, microseconds") << false << false;
    QTest::newRow("big-endian, microseconds") << true << false;
    QTest::newRow("little-endian, nanoseconds") << false << true;
    QTest::newRow("big-endian, nanoseconds") << true << true;
}

void TestCaptureFile::readsEveryForm()
{
    QFETCH(bool, bigEndian);
    QFETCH(bool, nanoseconds);
    const QList<QByteArray> frames = sampleFrames();
    RawPcap raw{bigEndian, nanoseconds, {}};
    raw.header();
    // 1,765,540,800 s and 0.123456789 s; the microsecond form keeps 123456.
    for (const QByteArray &f : frames)
        raw.record(1765540800, nanoseconds ? 123456789 : 123456, f);
    const QString path = writeFile(m_dir, QStringLiteral("forms.pcap"), raw.bytes);

    TPcapReader reader;
    QVERIFY2(reader.open(path), qPrintable(reader.message()));
    // swapped() is true when the file's byte order differs from the host's: a big-endian file is
    // swapped on a little-endian host, and not on a big-endian one.
    QCOMPARE(reader.swapped(), bigEndian != (QSysInfo::ByteOrder == QSysInfo::BigEndian));
    QCOMPARE(reader.nanosecondResolution(), nanoseconds);
    QCOMPARE(reader.linkType(), kLinkTypeEthernet);
    TPcapRecord r;
    for (const QByteArray &f : frames) {
        QCOMPARE(reader.next(r), TPcapReader::Result::Record);
        QCOMPARE(r.seconds, 1765540800u);
        // A microsecond file's 123456 is scaled by 1000 to 123456000 ns; a nanosecond file's value
        // passes through unchanged.
        QCOMPARE(r.nanoseconds, nanoseconds ? 123456789u : 123456000u);
        QCOMPARE(r.wireLength, quint32(f.size()));
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(r.bytes.data()), qsizetype(r.bytes.size())), f);
    }
    QCOMPARE(reader.next(r), TPcapReader::Result::End);
    // Reaching End must not itself count as a record.
    QCOMPARE(reader.recordsRead(), quint64(frames.size()));
}

// `veltra decode` prints what the window's monitor shows, line for line.
void TestCaptureFile::linesMatchTheWindowsMonitor()
{
    const QString path = m_dir.filePath(QStringLiteral("mix.pcap"));
    TPcapWriter writer;
    QVERIFY2(writer.open(path, kLinkTypeEthernet), qPrintable(writer.message()));
    quint32 seconds = 1765540800; // 12:00:00 UTC
    for (const QByteArray &f : sampleFrames()) {
        // write takes the wire length apart from the bytes; here the two are equal.
        QVERIFY(writer.write(seconds, 250000, quint32(f.size()), pb::bytes(f)));
        seconds += 3601; // crosses hours, so the local offset is looked up again
    }
    QVERIFY(writer.close());
    // Worked times: 12:00:00 UTC is before the switch, so +1 gives 13:00:00; 13:00:01 UTC is after
    // the 13:00 UTC switch, so +2 gives 15:00:01, and each later record adds an hour and a second.
    // 250000 microseconds show as 250.
    const char *const times[] = {"13:00:00:250", "15:00:01:250", "16:00:02:250", "17:00:03:250",
                                 "18:00:04:250", "19:00:05:250", "20:00:06:250"};
    QStringList expected, expectedFull;
    for (int i = 0; i < 7; ++i) {
        expected << expectedLine(i, times[i]);
        expectedFull << expectedLine(i, times[i], true);
    }

    TDecodeFileResult result;
    // The same file is decoded twice, once shortened and once with fullData, which only changes
    // frame 2's data column.
    QCOMPARE(decodedLines(path, result), expected);
    QCOMPARE(result.exitCode, 0);
    QVERIFY(result.message.isEmpty());
    QCOMPARE(result.records, quint64(expected.size()));
    QCOMPARE(decodedLines(path, result, true), expectedFull);
    // Guards against expectedLine itself losing the full 300-byte payload.
    QVERIFY(expectedFull.join(QString()).contains(QString(300, QLatin1Char('x'))));
}

// Files of bare IPv4 datagrams show as the raw-socket monitor shows them.
void TestCaptureFile::rawIpv4Files()
{
    const QByteArray datagram = pb::ipv4(kPc, pb::ip(255, 255, 255, 255), 17, pb::udp(50001, 50000, "x,#STATUS"));
    RawPcap raw;
    // The datagram is 20+8+9 = 37 bytes; the expected line's 51 adds the 14.
    raw.header(kLinkTypeRaw).record(1765540800, 0, datagram);
    const QString path = writeFile(m_dir, QStringLiteral("raw.pcap"), raw.bytes);
    TDecodeFileResult result;
    // The length counts an Ethernet header, as the raw-socket monitor's does.
    QCOMPARE(decodedLines(path, result),
             QStringList{QStringLiteral(
                 "13:00:00:000 UDP    51  192.168.1.10:50001   > 255.255.255.255:50000 <50000>         9 [x,#STATUS]")});
    QCOMPARE(result.exitCode, 0);
}

void TestCaptureFile::truncatedLastRecord_data()
{
    // cut bytes come off the end of the file, which ends with the third record: a 16-byte record
    // header and 42 frame bytes.
    QTest::addColumn<int>("cut");
    QTest::addColumn<QString>("message");
    // The third record (42 bytes of ARP) loses its last bytes, or more.
    QTest::newRow("inside the frame") << 10 << "truncated last record 3: 32 of its 42 captured bytes are in the file";
    // Chopping 50 of those 58 bytes leaves 8 header bytes, too few for a header; chopping 10
    // leaves the header and 32 frame bytes.
    QTest::newRow("inside the record header") << 50 << "truncated last record 3: the file ends inside its header";
}

void TestCaptureFile::truncatedLastRecord()
{
    QFETCH(int, cut);
    QFETCH(QString, message);
    const QList<QByteArray> frames = sampleFrames();
    RawPcap raw;
    // Frames 0, 1 and 5 (the ARP one), one second apart, so the two whole records show at 13:00:00
    // and 13:00:01 local time.
    raw.header().record(1765540800, 0, frames[0]).record(1765540801, 0, frames[1]).record(1765540802, 0, frames[5]);
    raw.bytes.chop(cut);
    const QString path = writeFile(m_dir, QStringLiteral("cut.pcap"), raw.bytes);

    TDecodeFileResult result;
    const QStringList lines = decodedLines(path, result);
    QCOMPARE(result.exitCode, 0); // reported, not fatal: the whole records are decoded
    QCOMPARE(lines, (QStringList{expectedLine(0, "13:00:00:000"), expectedLine(1, "13:00:01:000")}));
    QCOMPARE(result.message, path + QStringLiteral(": ") + message);
}

void TestCaptureFile::damagedFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    const QByteArray frame = sampleFrames().first();

    // Every row here expects exit code 2 and its message behind the path and ": ".
    QTest::newRow("empty") << QByteArray() << "not a pcap capture file";
    QTest::newRow("text") << QByteArray("Time         Prot Plen\n") << "not a pcap capture file";
    RawPcap ng;
    ng.header(1, 0x0a0d0d0a);
    QTest::newRow("pcapng") << ng.bytes << "a pcapng file; only pcap files are read (convert it with: editcap -F pcap IN OUT)";
    RawPcap cut;
    cut.header();
    QTest::newRow("header cut") << cut.bytes.left(10) << "the file ends inside its header";
    RawPcap wifi;
    wifi.header(105);
    QTest::newRow("other link type") << wifi.bytes << "link type 105 is not read here (Ethernet and raw IPv4 are)";
    RawPcap absurd;
    // Record 1 is good; record 2 declares 0x7FFFFFF0 = 2147483632 captured bytes, over the 262144
    // limit, and the check comes before any of its bytes are read.
    absurd.header().record(1, 0, frame).record(2, 0, frame, 0x7FFFFFF0);
    QTest::newRow("absurd captured length")
        << absurd.bytes << "record 2 declares 2147483632 captured bytes, more than 262144: the file is damaged";
    RawPcap huge;
    // 0xFFFFFFFE is one below record()'s marker, so it is written as declared: 4294967294.
    huge.header().record(1, 0, frame, 0xFFFFFFFE);
    QTest::newRow("captured length near 4 GiB")
        << huge.bytes << "record 1 declares 4294967294 captured bytes, more than 262144: the file is damaged";
}

void TestCaptureFile::damagedFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    const QString path = writeFile(m_dir, QStringLiteral("damaged.pcap"), bytes);
    TDecodeFileResult result;
    decodedLines(path, result);
    QCOMPARE(result.exitCode, 2);
    QCOMPARE(result.message, path + QStringLiteral(": ") + message);
}

// The command itself: exit codes, the messages on standard error, the lines
// on standard output.
void TestCaptureFile::commandLine_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<int>("lines");
    QTest::addColumn<QString>("error");
    const QList<QByteArray> frames = sampleFrames();
    RawPcap good;
    good.header();
    for (const QByteArray &f : frames)
        good.record(1765540800, 0, f);
    // An empty error means nothing at all may appear on standard error.
    QTest::newRow("good") << good.bytes << 0 << int(frames.size()) << "";
    RawPcap cut = good;
    // Five bytes off the last record (frame 6, 54 bytes) leave record 7 truncated: 6 lines and
    // exit code 0.
    cut.bytes.chop(5);
    QTest::newRow("truncated") << cut.bytes << 0 << int(frames.size() - 1) << "truncated last record 7";
    QTest::newRow("not pcap") << QByteArray("hello") << 2 << 0 << "not a pcap capture file";
    RawPcap absurd;
    // 0x40001 is 262145, one above the 262144 limit.
    absurd.header().record(1, 0, frames[0], 0x40001);
    QTest::newRow("absurd length") << absurd.bytes << 2 << 0 << "the file is damaged";
}

void TestCaptureFile::commandLine()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, exitCode);
    QFETCH(int, lines);
    QFETCH(QString, error);
    const QString path = writeFile(m_dir, QStringLiteral("cli.pcap"), bytes);
    QProcess veltra;
    veltra.start(veltraProgram(), {QStringLiteral("decode"), path});
    QVERIFY2(veltra.waitForFinished(30000), qPrintable(veltra.errorString()));
    // A crash would give a non-normal exit, whose exit code means nothing.
    QCOMPARE(veltra.exitStatus(), QProcess::NormalExit);
    QCOMPARE(veltra.exitCode(), exitCode);
    const QByteArray out = veltra.readAllStandardOutput();
    // Each decoded record prints one line, so the newlines count the records.
    QCOMPARE(out.count('\n'), lines);
    const QString err = QString::fromLocal8Bit(veltra.readAllStandardError());
    if (error.isEmpty())
        QVERIFY2(err.isEmpty(), qPrintable(err));
    else
        QVERIFY2(err.startsWith(QStringLiteral("veltra decode: ")) && err.contains(error), qPrintable(err));
}

void TestCaptureFile::tcpdumpReadsWrittenFile()
{
    const QString tcpdump = QStandardPaths::findExecutable(QStringLiteral("tcpdump"));
    if (tcpdump.isEmpty())
        VELTRA_SKIP_OR_FAIL(QStringLiteral("tcpdump is not installed (Debian package tcpdump)"));
    const QString path = m_dir.filePath(QStringLiteral("written.pcap"));
    TPcapWriter writer;
    QVERIFY(writer.open(path, kLinkTypeEthernet));
    const QList<QByteArray> frames = sampleFrames();
    for (int i = 0; i < frames.size(); ++i)
        QVERIFY(writer.write(1765540800 + quint32(i), 250000, quint32(frames[i].size()), pb::bytes(frames[i])));
    QVERIFY(writer.close());

    QProcess p;
    // -tt prints each record's time as epoch seconds with six fraction digits, and -nn keeps
    // addresses and ports numeric, so the first line starts with 1765540800.250000.
    p.start(tcpdump, {QStringLiteral("-nn"), QStringLiteral("-tt"), QStringLiteral("-r"), path});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 0);
    const QStringList lines = QString::fromLatin1(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), frames.size());
    QVERIFY2(lines[0].startsWith(QStringLiteral("1765540800.250000 IP 192.168.1.201.50000 > 255.255.255.255.50000: UDP, length 25")),
             qPrintable(lines[0]));
    // The sixth output line is the ARP request that kPc sends for 192.168.1.1.
    QVERIFY2(lines[5].contains(QStringLiteral("ARP, Request who-has 192.168.1.1 tell 192.168.1.10")), qPrintable(lines[5]));
}

QTEST_GUILESS_MAIN(TestCaptureFile)
#include "tst_capture_file.moc"
