// The programming record: its lines, its CSV quoting, and the file beside
// the settings file, in a temporary folder.
#include "program_commands.h"
#include "programming_record.h"
#include "secret_text.h"
#include "settings_path.h"
#include "skip_or_fail.h"
#include "small_disk.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <sys/stat.h>

namespace {

// A fixed row for the tests to vary. Its time is 15:04:05 at an offset of 3600 seconds, so it is
// formatted with "+01:00".
ProgrammingRecordRow sampleRow()
{
    ProgrammingRecordRow row;
    row.time = QDateTime(QDate(2026, 12, 12), QTime(15, 4, 5), QTimeZone(3600));
    row.unit = "0011AABBCCDD";
    row.interface = "eth0";
    // The trailing carriage return is deliberate: every expected line reads "2.5.0", so the
    // formatter must drop it.
    row.firmware = "2.5.0\r";
    row.ssid = "HomeNet";
    row.security = "WPA / WPA2";
    row.mode = "Bridged";
    row.result = RunResult::Confirmed;
    row.detail = "settings read back match";
    return row;
}

// On an open failure this returns a marker instead of empty bytes, so a missing file cannot pass a
// comparison against an empty expectation.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Each line of the record, split at its commas (the sample rows quote none).
QList<QList<QByteArray>> fieldsOfLines(const QByteArray &content)
{
    QList<QList<QByteArray>> lines;
    // Splitting after the final newline leaves an empty last piece, which the emptiness check
    // drops. Blank lines inside the content are dropped the same way.
    for (const QByteArray &line : content.split('\n'))
        if (!line.isEmpty())
            lines << line.split(',');
    return lines;
}

// The mask 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type
// bits, so a regular file written 0600 compares equal to mode_t(0600).
mode_t modeOf(const QString &path)
{
    // Zero-initialised, so if stat fails the result is mode 0 rather than stack garbage, and the
    // permission comparison fails.
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

} // namespace

// Each private slot runs as a test function. A slot named X_data supplies the table rows for slot
// X.
class TestProgrammingRecord : public QObject {
    Q_OBJECT
private slots:
    void line_data();
    void line();
    void linkColumnsComeLast();
    void neverASecret_data();
    void neverASecret();
    void fileBesideTheSettings();
    void appendsALineAtATime();
    void ownerOnly();
    void unwritableGivesOneMessageAndLosesNothing();
    void fullDiskLeavesNoPartialLine();
    void lineLeftWithoutItsEndIsEndedFirst();
    void interruptedRunDetail_data();
    void interruptedRunDetail();
};

void TestProgrammingRecord::line_data()
{
    QTest::addColumn<QByteArray>("ssid");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QByteArray>("expected");
    // An offset of 3600 seconds is rendered as "+01:00". The UTC row below expects "Z" instead.
    const QDateTime plusOne(QDate(2026, 12, 12), QTime(15, 4, 5), QTimeZone(3600));
    // No link checked: its two columns stay empty.
    const QByteArray tail = ",WPA / WPA2,Bridged,,,confirmed,settings read back match,,\n";
    QTest::newRow("plain") << QByteArray("HomeNet") << "settings read back match" << plusOne
                           << "2026-12-12T15:04:05+01:00,0011AABBCCDD,eth0,2.5.0,HomeNet" + tail;
    QTest::newRow("UTC")
        << QByteArray("HomeNet") << "settings read back match"
        << QDateTime(QDate(2026, 12, 12), QTime(15, 4, 5), QTimeZone::utc())
        << "2026-12-12T15:04:05Z,0011AABBCCDD,eth0,2.5.0,HomeNet" + tail;
    // A comma inside a field makes the formatter wrap that field in double quotes.
    QTest::newRow("comma") << QByteArray("Cam,Net") << "settings read back match" << plusOne
                           << "2026-12-12T15:04:05+01:00,0011AABBCCDD,eth0,2.5.0,\"Cam,Net\"" + tail;
    // An embedded quote is doubled and the field is quoted. So say "hi" becomes "say ""hi"""
    // inside outer quotes.
    QTest::newRow("quote") << QByteArray("say \"hi\"") << "settings read back match" << plusOne
                           << "2026-12-12T15:04:05+01:00,0011AABBCCDD,eth0,2.5.0,\"say \"\"hi\"\"\"" + tail;
    // One physical line per row whatever the field holds: control bytes escaped.
    QTest::newRow("line breaks") << QByteArray("a\r\nb") << "settings read back match" << plusOne
                                 << "2026-12-12T15:04:05+01:00,0011AABBCCDD,eth0,2.5.0,a\\r\\nb" + tail;
    // Escapes follow C style: tab becomes \t, and the bytes 0x1b and 0x7f become \x1b and \x7f.
    // The printable "[2J" between them passes through unchanged.
    QTest::newRow("tab, escape and DEL") << QByteArray("\tx\x1b[2J\x7f") << "settings read back match" << plusOne
                                         << "2026-12-12T15:04:05+01:00,0011AABBCCDD,eth0,2.5.0,\\tx\\x1b[2J\\x7f" + tail;
    // Leading or trailing spaces force quoting, so a reader that trims unquoted fields still keeps
    // them.
    QTest::newRow("edge spaces") << QByteArray(" x ") << "settings read back match" << plusOne
                                 << "2026-12-12T15:04:05+01:00,0011AABBCCDD,eth0,2.5.0,\" x \"" + tail;
    // A field starting with '=' gets an apostrophe prefix. Because of its embedded quotes it is
    // also quoted, with those quotes doubled.
    QTest::newRow("formula from an access point's name")
        << QByteArray("=HYPERLINK(\"http://x\")") << "settings read back match" << plusOne
        << "2026-12-12T15:04:05+01:00,0011AABBCCDD,eth0,2.5.0,\"'=HYPERLINK(\"\"http://x\"\")\"" + tail;
    // Unlike the SSID row, a CR LF in the detail collapses to one space instead of being escaped.
    // The comma then makes the detail quoted.
    QTest::newRow("detail stays on its line")
        << QByteArray("HomeNet") << "Socket Error # 10051\r\nNetwork is unreachable, eth1" << plusOne
        << QByteArray("2026-12-12T15:04:05+01:00,0011AABBCCDD,eth0,2.5.0,HomeNet,WPA / WPA2,Bridged,,,confirmed,"
                      "\"Socket Error # 10051 Network is unreachable, eth1\",,\n");
}

// The same three fields are overridden for every row, so each expectation differs from the plain
// line only in the field that row changes.
void TestProgrammingRecord::line()
{
    QFETCH(QByteArray, ssid);
    QFETCH(QString, detail);
    QFETCH(QDateTime, time);
    QFETCH(QByteArray, expected);
    ProgrammingRecordRow row = sampleRow();
    row.ssid = ssid;
    row.detail = detail;
    row.time = time;
    QCOMPARE(FormatRecordLine(row), expected);
    // The header names thirteen columns, with wlan_ip and dvr_ip between mode and result. It is
    // checked again for every data row.
    QCOMPARE(ProgrammingRecordHeader(),
             QByteArray("time,unit,interface,firmware,ssid,security,mode,wlan_ip,dvr_ip,result,detail,link,signal_dbm\n"));
}

// Setting link and signal fills the twelfth and thirteenth columns, leaving the first eleven as in
// the plain line.
void TestProgrammingRecord::linkColumnsComeLast()
{
    ProgrammingRecordRow row = sampleRow();
    row.time = QDateTime(QDate(2026, 12, 12), QTime(15, 4, 5), QTimeZone::utc());
    row.ssid = "HomeNet";
    row.detail = "settings read back match";
    row.link = "authenticated";
    row.signalDbm = "-61";
    // A reader of the older eleven columns finds them where they were.
    QCOMPARE(FormatRecordLine(row), QByteArray("2026-12-12T15:04:05Z,0011AABBCCDD,eth0,2.5.0,HomeNet,WPA / WPA2,Bridged,,,"
                                               "confirmed,settings read back match,authenticated,-61\n"));
    // The level is a number, never taken for a formula.
    QCOMPARE(RecordFields(row).last(), QByteArray("-61"));
}

// Security 0, 1 and 2 map to WPA / WPA2, WEP (Shared) and WEP (Open). Mode 0, 1 and 2 map to
// Bridged, Routed and Routed (DHCP). Bridged leaves both IP columns empty, and DHCP records "DHCP"
// as the WLAN address.
void TestProgrammingRecord::neverASecret_data()
{
    QTest::addColumn<int>("security");
    QTest::addColumn<int>("keyType");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("expected"); // the row's fields after time, unit, interface, firmware
    QTest::newRow("WPA, routed") << 0 << 0 << 1 << QByteArray("Net,WPA / WPA2,Routed,10.1.1.2,192.168.5.30");
    QTest::newRow("WEP (Shared), hex keys, DHCP") << 1 << 0 << 2
                                                  << QByteArray("Net,WEP (Shared),Routed (DHCP),DHCP,192.168.5.30");
    QTest::newRow("WEP (Open), ASCII keys, bridged") << 2 << 1 << 0 << QByteArray("Net,WEP (Open),Bridged,,");
}

// The row is derived from the real command list, so the check covers exactly what the commands
// would carry to the unit.
void TestProgrammingRecord::neverASecret()
{
    QFETCH(int, security);
    QFETCH(int, keyType);
    QFETCH(int, mode);
    QFETCH(QByteArray, expected);
    ProgramEntries e;
    e.securityIndex = security;
    e.networkModeIndex = mode;
    e.ssid = "Net";
    e.passPhrase = "correct horse";
    e.keyTypeIndex = keyType;
    e.keySelectIndex = 1;
    // Key type 1 is given a text key and the other types a hex-digit key, so both key forms are
    // proven absent.
    e.keys[0] = keyType == 1 ? "s3cr3tkey1234" : "0123456789ABCDEF0123456789";
    e.wlanIp = "10.1.1.2";
    e.dvrIp = "192.168.5.30";
    e.dvrGateway = "192.168.5.1";
    const QList<QByteArray> commands = BuildProgramCommands(e);
    ProgrammingRecordRow row = RecordRowFromCommands(commands);
    row.time = QDateTime::currentDateTime();
    row.unit = "0011AABBCCDD";
    row.result = RunResult::Different;
    row.detail = "the unit reports other values for: pass phrase";
    const QByteArray line = FormatRecordLine(row);
    // Interface and firmware are left empty here, which gives the three commas after the unit. The
    // match also pins the field order up to the result "different".
    QVERIFY2(line.contains(",,," + expected + ",different,"), line.constData());
    // Local time carries its zone too.
    QVERIFY2(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d(Z|[+-]\\d\\d:\\d\\d),0011AABBCCDD,")
                 .match(QString::fromLatin1(line))
                 .hasMatch(),
             line.constData());
    // Not in clear, not in hexadecimal, not in transport form.
    const QByteArray secrets[] = {"correct horse", "s3cr3tkey1234", "0123456789ABCDEF0123456789"};
    for (const QByteArray &secret : secrets) {
        // Each secret is sought raw, as hex, and as hex of its scrambled transport form.
        // Upper-casing both sides makes the hex search case-insensitive.
        const QByteArray forms[] = {secret, StrToHex(secret), StrToHex(ScrambleText(secret, UnitStartKey))};
        for (const QByteArray &form : forms)
            QVERIFY2(!line.toUpper().contains(form.toUpper()), form.constData());
    }
    // Nine characters is the length of both ",#SETPSK," and ",#SETWEP,". mid(9) is therefore the
    // command's argument, which must not appear in the line either.
    for (const QByteArray &command : commands)
        if (command.startsWith(",#SETPSK,") || command.startsWith(",#SETWEP,"))
            QVERIFY(!line.contains(command.mid(9)));
}

void TestProgrammingRecord::fileBesideTheSettings()
{
    QTemporaryDir dir;
    // With USERPROFILE empty, the path is expected under XDG_CONFIG_HOME. With USERPROFILE set, it
    // wins and the file goes under AppData/Local.
    qputenv("USERPROFILE", "");
    qputenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit());
    QCOMPARE(RecordFilePath(), dir.path() + "/Kestrix/veltra-record.csv");
    qputenv("USERPROFILE", dir.path().toLocal8Bit());
    QCOMPARE(RecordFilePath(), dir.path() + "/AppData/Local/Kestrix/veltra-record.csv");
    // Both variables are removed so later tests don't inherit the temporary folder, which is
    // deleted when dir goes out of scope.
    qunsetenv("USERPROFILE");
    qunsetenv("XDG_CONFIG_HOME");
}

// Returning std::nullopt means the append succeeded. The two missing parent folders are created,
// and the header is written only with the first line.
void TestProgrammingRecord::appendsALineAtATime()
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/new/folder/veltra-record.csv";
    const ProgrammingRecordRow first = sampleRow();
    QCOMPARE(AppendProgrammingRecord(path, first), std::nullopt);
    QCOMPARE(readAll(path), ProgrammingRecordHeader() + FormatRecordLine(first));
    ProgrammingRecordRow second = sampleRow();
    second.result = RunResult::NotConfirmed;
    second.detail = "the unit was not heard again after the apply command";
    QCOMPARE(AppendProgrammingRecord(path, second), std::nullopt);
    QCOMPARE(readAll(path), ProgrammingRecordHeader() + FormatRecordLine(first) + FormatRecordLine(second));
    // An emptied file gets its header again; nothing is ever rewritten.
    QFile::resize(path, 0);
    QCOMPARE(AppendProgrammingRecord(path, second), std::nullopt);
    QCOMPARE(readAll(path), ProgrammingRecordHeader() + FormatRecordLine(second));
}

// A new record file must be created 0600. An existing file widened to 0644 is narrowed back to
// 0600 on the next append.
void TestProgrammingRecord::ownerOnly()
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/veltra-record.csv";
    QCOMPARE(AppendProgrammingRecord(path, sampleRow()), std::nullopt);
    QCOMPARE(modeOf(path), mode_t(0600));
    // A file someone else made readable for all is made the owner's again.
    ::chmod(QFile::encodeName(path).constData(), 0644);
    QCOMPARE(AppendProgrammingRecord(path, sampleRow()), std::nullopt);
    QCOMPARE(modeOf(path), mode_t(0600));
}

void TestProgrammingRecord::unwritableGivesOneMessageAndLosesNothing()
{
    QTemporaryDir dir;
    // The record's folder is a file: no folder, no record (root is refused too).
    const QString blocker = dir.path() + "/Kestrix";
    // A plain file takes the folder's place, so the record's parent cannot be created or entered.
    QFile f(blocker);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("keep me");
    f.close();
    const QString path = blocker + "/veltra-record.csv";
    const auto message = AppendProgrammingRecord(path, sampleRow());
    QVERIFY(message);
    QCOMPARE(*message, QStringLiteral("Unable to write to %1: Not a directory. This run is not in the programming "
                                      "record; nothing else was changed.")
                           .arg(path));
    // The blocking file keeps its content: the failed append does not replace it.
    QCOMPARE(readAll(blocker), QByteArray("keep me"));
    // A folder where the file should be.
    const QString folder = dir.path() + "/veltra-record.csv";
    QVERIFY(QDir().mkpath(folder));
    // Only the presence of a message is checked here. The directory at the file's path must
    // survive.
    QVERIFY(AppendProgrammingRecord(folder, sampleRow()));
    QVERIFY(QFileInfo(folder).isDir());
}

void TestProgrammingRecord::fullDiskLeavesNoPartialLine()
{
    // A 64 KiB disk of its own makes ENOSPC reachable. If it cannot be set up, the test is skipped
    // or failed as the helper decides.
    SmallDisk disk(64 * 1024);
    if (!disk.ok())
        VELTRA_SKIP_OR_FAIL(disk.why());
    const QString path = disk.path() + "/Kestrix/veltra-record.csv";
    QCOMPARE(AppendProgrammingRecord(path, sampleRow()), std::nullopt);
    // A run whose line brings the file to 40 bytes short of its first block.
    ProgrammingRecordRow filler = sampleRow();
    filler.detail.clear();
    // The room is sized so the file ends 40 bytes short of 4096, which is 4056 bytes. For example,
    // if the file holds 300 bytes and an empty-detail line is 180, the detail gets 4096-40-300-180
    // = 3576 'x'.
    const qsizetype room = 4096 - 40 - QFileInfo(path).size() - FormatRecordLine(filler).size();
    QVERIFY(room > 0);
    filler.detail = QString(room, QLatin1Char('x'));
    QCOMPARE(AppendProgrammingRecord(path, filler), std::nullopt);
    QCOMPARE(QFileInfo(path).size(), qint64(4096 - 40));
    const QByteArray before = readAll(path);

    // The disk is full: the next line fits 40 bytes into the block and no more.
    QVERIFY(disk.fill());
    // This line is far longer than 40 bytes, so on the full disk only part of it could be written.
    // The append must fail and leave the file as before.
    ProgrammingRecordRow next = sampleRow();
    next.result = RunResult::Interrupted;
    next.detail = "interrupted by SIGINT after 3 of 8 commands were sent; the last was SETSSID";
    const auto message = AppendProgrammingRecord(path, next);
    QVERIFY(message);
    QVERIFY2(message->startsWith(QStringLiteral("Unable to write to %1: No space left on device.").arg(path)),
             qPrintable(*message));
    QCOMPARE(readAll(path), before); // nothing of the line stays

    // With room again, the next run's line stands on its own.
    disk.release();
    // After release the same row appends cleanly, giving four lines: header, first, filler, next.
    // Splitting at commas is valid because none of these fields is quoted.
    QCOMPARE(AppendProgrammingRecord(path, next), std::nullopt);
    QCOMPARE(readAll(path), before + FormatRecordLine(next));
    const auto lines = fieldsOfLines(readAll(path));
    QCOMPARE(lines.size(), 4);
    for (const auto &fields : lines)
        QCOMPARE(fields.size(), 13);
    // Field 9 is the result column.
    QCOMPARE(lines.last().value(9), QByteArray("interrupted"));
}

// A file ending mid-line must get a newline before the new row. Otherwise the row would join the
// fragment and break its column count.
void TestProgrammingRecord::lineLeftWithoutItsEndIsEndedFirst()
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/veltra-record.csv";
    // An older program stopped in the middle of a line.
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // No trailing newline is written, which mimics the interrupted line.
    f.write(ProgrammingRecordHeader() + "2026-12-12T15:04:05+01:00,0011AABBCCDD,eth0,2.5");
    f.close();
    QCOMPARE(AppendProgrammingRecord(path, sampleRow()), std::nullopt);
    const QByteArray content = readAll(path);
    QVERIFY(content.endsWith("\n" + FormatRecordLine(sampleRow())));
    QCOMPARE(fieldsOfLines(content).constLast().size(), 13);
}

// With zero sent the wording says "before any". Otherwise it names how many were sent, and the
// keyword of the last one sent: the 3rd is SETSSID, the 6th SETPSK and the 8th SETAPPLYCHANGES.
void TestProgrammingRecord::interruptedRunDetail_data()
{
    QTest::addColumn<int>("sentCount");
    QTest::addColumn<QString>("expected");
    QTest::newRow("none sent") << 0 << "interrupted by SIGINT before any of its 8 commands was sent";
    QTest::newRow("three sent") << 3 << "interrupted by SIGINT after 3 of 8 commands were sent; the last was SETSSID";
    QTest::newRow("the secret last") << 6 << "interrupted by SIGINT after 6 of 8 commands were sent; the last was SETPSK";
    QTest::newRow("all sent") << 8
                              << "interrupted by SIGINT after 8 of 8 commands were sent; the last was SETAPPLYCHANGES";
}

void TestProgrammingRecord::interruptedRunDetail()
{
    QFETCH(int, sentCount);
    QFETCH(QString, expected);
    ProgramEntries entries;
    entries.ssid = "HomeNet";
    entries.passPhrase = "correct horse";
    const QList<QByteArray> commands = BuildProgramCommands(entries);
    QCOMPARE(commands.size(), 8);
    // commands.mid(0, sentCount) stands for the commands already sent, and commands.size()
    // supplies the total of 8.
    const QString detail = InterruptedRunDetail(QStringLiteral("interrupted by SIGINT"), commands.mid(0, sentCount),
                                                commands.size());
    QCOMPARE(detail, expected);
    // The command's keyword only: its argument may be the secret.
    QVERIFY(!detail.contains(QString::fromLatin1(StrToHex(ScrambleText("correct horse", UnitStartKey)))));
    QVERIFY(!detail.contains(QStringLiteral("HomeNet")));
}

// No application object is created, because this suite formats lines and writes files without
// widgets or an event loop.
QTEST_APPLESS_MAIN(TestProgrammingRecord)
#include "tst_programming_record.moc"
