// Plans as spreadsheets save them: the separator is found from the header
// line, UTF-8 with or without a byte order mark is read, and other
// encodings are refused with a message that carries none of their bytes.
#include "batch_plan.h"
#include "entry_defaults.h"

#include <QTest>

// Plans are read from bytes held in memory, so each row states exactly which bytes a spreadsheet
// would have written, including byte order marks, NUL bytes and line endings.
class TestBatchPlan : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void separators_data();
    void separators();
    void encodingsRefused_data();
    void encodingsRefused();
    void passPhraseSourcesInARow();
};

namespace {

// Every test reads through here with the factory entries as the base, so a column that a row
// leaves out or empty keeps its factory value, as the dvr_ip rows show; the name plan.csv is what
// each problem message starts with.
Plan read(const QByteArray &text)
{
    return ReadPlanText(text, QStringLiteral("plan.csv"), QDir::current(), FactoryProgramEntries());
}

// UTF-16 as Windows writes it: little-endian, with its byte order mark.
QByteArray utf16le(const QString &text, bool mark)
{
    // Only the low 16 bits of each QChar are written, low byte first; the plan text here is ASCII,
    // so every high byte is zero.
    QByteArray out = mark ? QByteArray("\xff\xfe", 2) : QByteArray();
    for (const QChar c : text) {
        out.append(char(c.unicode() & 0xff));
        out.append(char(c.unicode() >> 8));
    }
    return out;
}

} // namespace

void TestBatchPlan::initTestCase()
{
    // Set once for the whole run; every row names this variable in passphrase_env, and each test
    // expects its value as the pass phrase.
    qputenv("PLAN_TEST_PSK", "correct horse");
}

void TestBatchPlan::separators_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("ssid");
    QTest::addColumn<QByteArray>("dvrIp");
    QTest::newRow("comma") << QByteArray("unit,ssid,passphrase_env,dvr_ip\n0011AABBCC01,Home,PLAN_TEST_PSK,192.168.10.31\n")
                           << QByteArray("Home") << QByteArray("192.168.10.31");
    QTest::newRow("semicolon, CRLF") << QByteArray("unit;ssid;passphrase_env;dvr_ip\r\n0011AABBCC01;Home;PLAN_TEST_PSK;192.168.10.31\r\n")
                                     << QByteArray("Home") << QByteArray("192.168.10.31");
    QTest::newRow("semicolon, comma in a cell") << QByteArray("unit;ssid;passphrase_env;dvr_ip\n0011AABBCC01;Home,Net;PLAN_TEST_PSK;\n")
                                                << QByteArray("Home,Net") << QByteArray("192.168.10.30");
    QTest::newRow("semicolon, quoted semicolon") << QByteArray("unit;ssid;passphrase_env\n0011AABBCC01;\"A;B\";PLAN_TEST_PSK\n")
                                                 << QByteArray("A;B") << QByteArray("192.168.10.30");
    QTest::newRow("tab") << QByteArray("unit\tssid\tpassphrase_env\tdvr_ip\n0011AABBCC01\tHome Net\tPLAN_TEST_PSK\t192.168.10.33\n")
                         << QByteArray("Home Net") << QByteArray("192.168.10.33");
    // The mark is skipped before the header is split, and the two UTF-8 bytes of é become the
    // single byte 0xE9 in the SSID, so entries hold Latin-1 bytes.
    QTest::newRow("UTF-8 byte order mark") << QByteArray("\xef\xbb\xbfunit;ssid;passphrase_env\n0011AABBCC01;Caf\xc3\xa9;PLAN_TEST_PSK\n")
                                           << QByteArray("Caf\xe9") << QByteArray("192.168.10.30");
}

void TestBatchPlan::separators()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, ssid);
    QFETCH(QByteArray, dvrIp);
    const Plan plan = read(text);
    // On failure the message shows every problem found, one per line.
    QVERIFY2(plan.ok(), qPrintable(plan.problems.join(QLatin1Char('\n'))));
    QCOMPARE(plan.units.size(), 1);
    QCOMPARE(plan.units[0].unitId, QByteArray("0011AABBCC01"));
    QCOMPARE(plan.units[0].entries.ssid, ssid);
    QCOMPARE(plan.units[0].entries.passPhrase, QByteArray("correct horse"));
    QCOMPARE(plan.units[0].entries.dvrIp, dvrIp);
}

void TestBatchPlan::encodingsRefused_data()
{
    const QString plan = QStringLiteral("unit,ssid,passphrase_env\n0011AABBCC01,Home,PLAN_TEST_PSK\n");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("UTF-16 with its mark") << utf16le(plan, true) << "plan.csv:1: the file is UTF-16";
    QTest::newRow("UTF-16 without a mark") << utf16le(plan, false) << "plan.csv:1: the file is UTF-16";
    // Only four bytes: the big-endian mark alone is enough for the refusal, whatever follows it.
    QTest::newRow("UTF-16 big-endian mark") << QByteArray("\xfe\xff\0u", 4) << "plan.csv:1: the file is UTF-16";
    QTest::newRow("Latin-1") << QByteArray("unit,ssid,passphrase_env\n0011AABBCC01,Caf\xe9,PLAN_TEST_PSK\n")
                             << "plan.csv:2: the text is not UTF-8";
    QTest::newRow("NUL on line 3") << QByteArray("unit,ssid\n0011AABBCC01,a\n0011AABBCC02,b") + '\0' + "c\n"
                                   << "plan.csv:3: the file is UTF-16 or not text";
}

void TestBatchPlan::encodingsRefused()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, expected);
    const Plan plan = read(text);
    // An encoding refusal is the only problem reported; no row messages follow it.
    QCOMPARE(plan.problems.size(), 1);
    QVERIFY2(plan.problems[0].startsWith(expected), qPrintable(plan.problems[0]));
    QVERIFY2(plan.problems[0].contains(QLatin1String("CSV UTF-8")), qPrintable(plan.problems[0]));
    // Every character must be printable ASCII, so none of the refused bytes, such as 0xE9 from the
    // Latin-1 row, can be echoed into the message.
    for (const QChar c : plan.problems[0])
        QVERIFY2(c.unicode() >= 0x20 && c.unicode() < 0x7f, qPrintable(plan.problems[0]));
}

// One source per row: both is refused rather than one silently taken,
// and none says which cell to fill.
void TestBatchPlan::passPhraseSourcesInARow()
{
    const Plan plan = read("unit,ssid,passphrase_file,passphrase_env\n"
                           "0011AABBCC01,Home,,PLAN_TEST_PSK\n"
                           "0011AABBCC02,Home,/dev/null,PLAN_TEST_PSK\n"
                           "0011AABBCC03,Home,,\n"
                           "0011AABBCC04,Home,/dev/null,\n");
    QCOMPARE(plan.problems, (QStringList{QStringLiteral("plan.csv:3: passphrase_file: a pass phrase file and a pass "
                                                        "phrase variable are both given; give one of them"),
                                         QStringLiteral("plan.csv:4: passphrase: none given; fill its "
                                                        "passphrase_file or passphrase_env cell"),
                                         QStringLiteral("plan.csv:5: passphrase: 0 characters; a pass phrase has 8 to 63")}));
}

QTEST_GUILESS_MAIN(TestBatchPlan)
#include "test_batch_plan.moc"
