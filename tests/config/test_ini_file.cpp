/*
 * Checks the settings-file layer: IniDocument parsing from bytes, reading, listing, writing and
 * serializing keys, then ReadIniFile and WriteIniFile against real files in temporary folders, and
 * the settings path chosen from environment variables. Documents are parsed from the shared sample
 * or small literals and compared byte for byte after serialize, so line endings and key spelling
 * are part of what is checked. The file tests make their own QTemporaryDir and check modes with
 * stat, and they list the folder afterwards to show no temporary file was left beside the settings
 * file. settingsPath and settingsFoldersCreated change USERPROFILE and XDG_CONFIG_HOME for the
 * whole process and leave them set.
 */
#include <QtTest>

#include "ini_file.h"
#include "settings_path.h"

#include <atomic>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

class TestIniFile : public QObject {
    Q_OBJECT
private slots:
    void readRules_data();
    void readRules();
    void keyListing();
    void keyListingLimit();
    void writeKeepsTheRest();
    void writeRefusesLineBreaks_data();
    void writeRefusesLineBreaks();
    void fileOwnerOnly();
    void unwritablePath();
    void readOnlyFileKept();
    void sizeLimit_data();
    void sizeLimit();
    void filesOfEveryKind_data();
    void filesOfEveryKind();
    void writeThroughSymlink_data();
    void writeThroughSymlink();
    void settingsPath_data();
    void settingsPath();
    void settingsFoldersCreated();
};

// Built to hit each rule once: CRLF endings, a comment line, another section before Form1, a
// bracketed name with inner spaces, keys differing only in case, a line without an equals sign,
// and a second [Form1] copy whose keys are never read.
static const QByteArray sample =
    "; settings\r\n"
    "[Other]\r\n"
    "SpecifySSID.text=elsewhere\r\n"
    "[ form1 ]\r\n"
    "specifyssid.TEXT =   home net  \r\n"
    "Quoted=\"  inner spaces \"\r\n"
    "Single='x'\r\n"
    "Mismatched=\"x'\r\n"
    "OneQuote=\"\r\n"
    "TwoQuotes=\"\"\r\n"
    "Nested=\"\"a\"\"\r\n"
    "Equals=a=b\r\n"
    "Empty=\r\n"
    "Dup=first\r\n"
    "DUP=second\r\n"
    "NoValueLine\r\n"
    "[Form1]\r\n"
    "Late=not read\r\n";

void TestIniFile::readRules_data()
{
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("expected");
    // Both the section, written [ form1 ], and the key match despite case and spacing, and the
    // value loses its surrounding spaces.
    QTest::newRow("case-blind names, trimmed") << QByteArray("FORM1") << QByteArray("SpecifySSID.text") << QByteArray("home net");
    QTest::newRow("other section") << QByteArray("other") << QByteArray("specifyssid.text") << QByteArray("elsewhere");
    QTest::newRow("quotes dropped, inside kept") << QByteArray("Form1") << QByteArray("quoted") << QByteArray("  inner spaces ");
    QTest::newRow("single quotes") << QByteArray("Form1") << QByteArray("Single") << QByteArray("x");
    // Quotes are stripped only when the first and last characters are the same quote mark and the
    // value has at least two characters, as this row and the next three show.
    QTest::newRow("mismatched quotes kept") << QByteArray("Form1") << QByteArray("Mismatched") << QByteArray("\"x'");
    QTest::newRow("lone quote kept") << QByteArray("Form1") << QByteArray("OneQuote") << QByteArray("\"");
    QTest::newRow("empty quotes") << QByteArray("Form1") << QByteArray("TwoQuotes") << QByteArray("");
    QTest::newRow("one pair only") << QByteArray("Form1") << QByteArray("Nested") << QByteArray("\"a\"");
    QTest::newRow("first equals splits") << QByteArray("Form1") << QByteArray("Equals") << QByteArray("a=b");
    QTest::newRow("empty value") << QByteArray("Form1") << QByteArray("Empty") << QByteArray("");
    // Dup and DUP are one key under case-blind matching; the first line wins, though keys() lists
    // both.
    QTest::newRow("first duplicate") << QByteArray("Form1") << QByteArray("dup") << QByteArray("first");
    QTest::newRow("later copy of section ignored") << QByteArray("Form1") << QByteArray("Late") << QByteArray("<none>");
    QTest::newRow("missing key") << QByteArray("Form1") << QByteArray("Nothing") << QByteArray("<none>");
    QTest::newRow("missing section") << QByteArray("Form2") << QByteArray("Equals") << QByteArray("<none>");
}

void TestIniFile::readRules()
{
    QFETCH(QByteArray, section);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, expected);
    const IniDocument doc = IniDocument::parse(sample);
    QCOMPARE(doc.readString(section, key, "<none>"), expected);
}

void TestIniFile::keyListing()
{
    const IniDocument doc = IniDocument::parse(sample);
    // Keys come in file order with their own spelling; duplicates stay, while NoValueLine and the
    // second copy's Late do not appear.
    const QList<QByteArray> expected{"specifyssid.TEXT", "Quoted", "Single", "Mismatched", "OneQuote",
                                     "TwoQuotes", "Nested", "Equals", "Empty", "Dup", "DUP"};
    QCOMPARE(doc.keys("form1"), expected);
    QVERIFY(doc.keys("absent").isEmpty());

    QByteArray longValue(3000, 'v');
    // The spaces around the 3000 characters are trimmed before the cut, so the result is exactly
    // the first 2047 v's.
    const IniDocument big = IniDocument::parse("[S]\nk= " + longValue + " \n");
    QCOMPARE(big.readString("S", "k"), longValue.left(2047)); // at most 2047 characters of a value
}

void TestIniFile::keyListingLimit()
{
    QByteArray content("[S]\n");
    const QByteArray name(99, 'k');  // 100 characters each with its terminator
    for (int i = 0; i < 200; ++i)
        content += name + QByteArray::number(i % 10) + "=1\n";
    const IniDocument doc = IniDocument::parse(content);
    // At most 16384 characters of names are listed; each name takes 101 with
    // its terminator and one more ends the list, so 162 fit.
    QCOMPARE(doc.keys("S").size(), 162);
}

void TestIniFile::writeKeepsTheRest()
{
    IniDocument doc = IniDocument::parse(sample);
    // Erasing matches case-blind and removes both Form1 copies, so Late=not read is gone from the
    // output as well.
    doc.eraseSection("FORM1");
    QVERIFY(!doc.hasSection("Form1"));
    QVERIFY(doc.writeString("Form1", "SpecifySSID.text", " spaced "));
    QVERIFY(doc.writeString("Form1", "CBPSKorWEP.itemindex", "1"));
    // A second write to the same key in other case replaces the value in place and takes the new
    // spelling; the first write's spaced value never reaches the output.
    QVERIFY(doc.writeString("form1", "specifyssid.text", "replaced"));
    // A key added to an existing section goes after its last key; the recreated Form1 goes at the
    // end, named as the first write spelled it, and serialize writes LF endings throughout.
    QVERIFY(doc.writeString("Other", "Added", "2"));
    QCOMPARE(doc.serialize(),
             QByteArray("; settings\n"
                        "[Other]\n"
                        "SpecifySSID.text=elsewhere\n"
                        "Added=2\n"
                        "[Form1]\n"
                        "specifyssid.text=replaced\n"
                        "CBPSKorWEP.itemindex=1\n"));
}

void TestIniFile::writeRefusesLineBreaks_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("value");
    QTest::newRow("value with line feed") << QByteArray("k") << QByteArray("a\n[Evil]\nx=1");
    QTest::newRow("value with carriage return") << QByteArray("k") << QByteArray("a\rb");
    QTest::newRow("key with equals") << QByteArray("a=b") << QByteArray("v");
    QTest::newRow("key like a section") << QByteArray("[x]") << QByteArray("v");
    QTest::newRow("empty key") << QByteArray("  ") << QByteArray("v");
}

void TestIniFile::writeRefusesLineBreaks()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, value);
    IniDocument doc = IniDocument::parse("[S]\nk=old\n");
    // Each refused write returns false, and the serialize comparison shows the document untouched;
    // a line break in a value would otherwise start new lines, such as the [Evil] section, when
    // read back.
    QVERIFY(!doc.writeString("S", key, value));
    QCOMPARE(doc.serialize(), QByteArray("[S]\nk=old\n"));
}

void TestIniFile::fileOwnerOnly()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("veltra.ini");
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("[Form1]\nx=1\n");
    old.close();
    // Starting from 0644 lets the check below show the mode narrowed to 0600 after the save.
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0644) == 0);

    IniDocument doc;
    QCOMPARE(ReadIniFile(path, doc), IniRead::Ok);
    QVERIFY(doc.writeString("Form1", "y", "2"));
    QVERIFY(WriteIniFile(path, doc));
    struct stat st {};
    QVERIFY(::stat(QFile::encodeName(path).constData(), &st) == 0);
    QCOMPARE(st.st_mode & 07777, mode_t(0600));

    IniDocument back;
    QCOMPARE(ReadIniFile(path, back), IniRead::Ok);
    QCOMPARE(back.readString("form1", "X"), QByteArray("1"));
    QCOMPARE(back.readString("form1", "Y"), QByteArray("2"));
    // Only the settings file is left, so nothing written on the way to it remains in the folder.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"veltra.ini"});
}

void TestIniFile::unwritablePath()
{
    // Tests run as root, so a missing folder (its parent a plain file) is
    // what makes writing fail.
    QTemporaryDir dir;
    QFile blocker(dir.filePath("notadir"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    IniDocument doc;
    // A path under a plain file reads as Missing, not Unreadable, and writing there fails.
    QCOMPARE(ReadIniFile(dir.filePath("notadir/veltra.ini"), doc), IniRead::Missing);
    QVERIFY(!WriteIniFile(dir.filePath("notadir/veltra.ini"), doc));
}

void TestIniFile::readOnlyFileKept()
{
    // Root could replace it; the owner's wish not to have it written wins.
    QTemporaryDir dir;
    const QString path = dir.filePath("veltra.ini");
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("[Form1]\nx=1\n");
    old.close();
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0444) == 0);
    IniDocument doc;
    QCOMPARE(ReadIniFile(path, doc), IniRead::Ok);
    QVERIFY(doc.writeString("Form1", "x", "2"));
    // The write is refused although the document changed; the mode, content and folder listing
    // below all stay as they were.
    QVERIFY(!WriteIniFile(path, doc));
    struct stat st {};
    QVERIFY(::stat(QFile::encodeName(path).constData(), &st) == 0);
    QCOMPARE(st.st_mode & 07777, mode_t(0444));
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("[Form1]\nx=1\n"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"veltra.ini"});
}

void TestIniFile::sizeLimit_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<IniRead>("expected");
    // A settings file of more than 1 MiB is not read.
    QTest::newRow("at the limit") << qint64(1048576) << IniRead::Ok;
    QTest::newRow("one byte over") << qint64(1048577) << IniRead::TooLarge;
    QTest::newRow("far over") << qint64(50 * 1048576) << IniRead::TooLarge;
}

void TestIniFile::sizeLimit()
{
    QFETCH(qint64, size);
    QFETCH(IniRead, expected);
    QTemporaryDir dir;
    const QString path = dir.filePath("veltra.ini");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[Form1]\nx=1\n");
    QVERIFY(f.resize(size)); // the rest reads as zero bytes, costs no disk
    f.close();
    IniDocument doc = IniDocument::parse("[Form1]\nx=kept\n");
    QCOMPARE(ReadIniFile(path, doc), expected);
    // A TooLarge read leaves the document holding its earlier x=kept; at exactly 1048576 bytes the
    // zero padding does not stop x=1 being read.
    QCOMPARE(doc.readString("Form1", "x"), QByteArray(expected == IniRead::Ok ? "1" : "kept"));
}

void TestIniFile::filesOfEveryKind_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<IniRead>("expected");
    // A device without end, a FIFO nobody writes to, a file that claims no size.
    QTest::newRow("device") << "/dev/zero" << IniRead::TooLarge;
    QTest::newRow("FIFO without a writer") << "fifo" << IniRead::Ok;
    // A proc file reports size 0 but has content; it reads Ok, and having no Form1 section it
    // empties the document.
    QTest::newRow("proc file") << "/proc/self/status" << IniRead::Ok;
}

void TestIniFile::filesOfEveryKind()
{
    QFETCH(QString, kind);
    QFETCH(IniRead, expected);
    QTemporaryDir dir;
    QString path = kind;
    if (kind == QLatin1String("fifo")) {
        path = dir.filePath("veltra.ini");
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    }
    IniDocument doc = IniDocument::parse("[Form1]\nx=kept\n");
    // done is atomic because this thread polls it while the reader runs; got is read only after
    // join.
    std::atomic<bool> done{false};
    IniRead got = IniRead::Unreadable;
    std::thread reader([&] {
        got = ReadIniFile(path, doc);
        done = true;
    });
    // Reading must not wait for a writer; if it does, one comes to end the
    // wait, and the test fails.
    for (int i = 0; i < 500 && !done; ++i)
        QTest::qSleep(20);
    const bool waited = !done;
    if (waited) {
        // Opening the FIFO for writing releases a reader blocked in its open, and closing it at
        // the end of this block gives that reader end of file, so join can return.
        QFile writer(path);
        QVERIFY(writer.open(QIODevice::WriteOnly));
    }
    reader.join();
    QVERIFY2(!waited, "the reader waited for a writer");
    QCOMPARE(got, expected);
    // What was read replaces the document; what was refused leaves it.
    QCOMPARE(doc.readString("Form1", "x"), QByteArray(expected == IniRead::Ok ? "" : "kept"));
}

void TestIniFile::writeThroughSymlink_data()
{
    QTest::addColumn<QString>("link");   // what the settings path links to
    QTest::addColumn<bool>("chained");   // through a second link
    QTest::addColumn<bool>("targetExists");
    QTest::newRow("relative") << "../dotfiles/veltra.ini" << false << true;
    QTest::newRow("absolute") << "ABS/dotfiles/veltra.ini" << false << true;
    QTest::newRow("two links") << "../dotfiles/veltra.ini" << true << true;
    QTest::newRow("dangling") << "../dotfiles/veltra.ini" << false << false;
}

// A settings file kept elsewhere and linked in stays linked: the save goes
// to the link's target, replaced beside itself, with its mode kept.
void TestIniFile::writeThroughSymlink()
{
    QFETCH(QString, link);
    QFETCH(bool, chained);
    QFETCH(bool, targetExists);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath("dotfiles") && QDir(dir.path()).mkpath("config") && QDir(dir.path()).mkpath("hop"));
    const QString target = dir.filePath("dotfiles/veltra.ini");
    if (targetExists) {
        QFile t(target);
        QVERIFY(t.open(QIODevice::WriteOnly));
        t.write("[Other]\nkept=yes\n[Form1]\nx=1\n");
        t.close();
        QVERIFY(::chmod(QFile::encodeName(target).constData(), 0640) == 0);
    }
    // ABS stands for the temporary folder, turning the second row into an absolute link.
    link.replace("ABS", dir.path());
    const QString path = dir.filePath("config/veltra.ini");
    if (chained) {
        // The settings path links to the file in hop, which links on to the target; the relative
        // link resolves from hop, which sits beside dotfiles just as config does.
        QVERIFY(QFile::link(dir.filePath("hop/veltra.ini"), path));
        QVERIFY(::symlink(QFile::encodeName(link).constData(), QFile::encodeName(dir.filePath("hop/veltra.ini")).constData()) == 0);
    } else {
        QVERIFY(::symlink(QFile::encodeName(link).constData(), QFile::encodeName(path).constData()) == 0);
    }

    IniDocument doc;
    // A dangling link reads as Missing, yet the write below must still create the target through
    // it.
    QCOMPARE(ReadIniFile(path, doc), targetExists ? IniRead::Ok : IniRead::Missing);
    QVERIFY(doc.writeString("Form1", "y", "2"));
    QVERIFY(WriteIniFile(path, doc));

    // The link itself survives the save and still resolves to the target.
    QVERIFY(QFileInfo(path).isSymLink());
    QCOMPARE(QFileInfo(path).canonicalFilePath(), QFileInfo(target).canonicalFilePath());
    QFile t(target);
    QVERIFY(t.open(QIODevice::ReadOnly));
    const QByteArray content = t.readAll();
    QVERIFY2(content.contains("y=2") && (!targetExists || content.contains("kept=yes")), content.constData());
    struct stat st {};
    QVERIFY(::stat(QFile::encodeName(target).constData(), &st) == 0);
    // An existing target keeps its 0640; a target created through a dangling link gets 0600.
    QCOMPARE(st.st_mode & 07777, mode_t(targetExists ? 0640 : 0600));
    // No temporary left beside the target or the link.
    QCOMPARE(QDir(dir.filePath("dotfiles")).entryList(QDir::Files | QDir::Hidden), QStringList{"veltra.ini"});
    // System is added here so that a broken link left in config would be listed too.
    QCOMPARE(QDir(dir.filePath("config")).entryList(QDir::Files | QDir::Hidden | QDir::System),
             QStringList{"veltra.ini"});
}

void TestIniFile::settingsPath_data()
{
    QTest::addColumn<QByteArray>("profile");
    QTest::addColumn<QByteArray>("xdg");
    QTest::addColumn<QString>("expected");
    const QString home = QDir::homePath();
    // USERPROFILE is taken before XDG_CONFIG_HOME, and the path under it follows the AppData/Local
    // layout.
    QTest::newRow("profile wins") << QByteArray("/users/tech") << QByteArray("/xdg")
                                  << QString("/users/tech/AppData/Local/Kestrix/veltra.ini");
    QTest::newRow("xdg") << QByteArray() << QByteArray("/xdg") << QString("/xdg/Kestrix/veltra.ini");
    QTest::newRow("default") << QByteArray() << QByteArray() << home + "/.config/Kestrix/veltra.ini";
    // A relative XDG_CONFIG_HOME is ignored and the default under the home folder is used.
    QTest::newRow("relative xdg ignored") << QByteArray() << QByteArray("rel/dir")
                                          << home + "/.config/Kestrix/veltra.ini";
}

static void setOrUnset(const char *name, const QByteArray &value)
{
    // A null array unsets the variable, so QByteArray() in the data means absent; an empty but
    // non-null array would set it to the empty string.
    if (value.isNull())
        qunsetenv(name);
    else
        qputenv(name, value);
}

void TestIniFile::settingsPath()
{
    QFETCH(QByteArray, profile);
    QFETCH(QByteArray, xdg);
    QFETCH(QString, expected);
    setOrUnset("USERPROFILE", profile);
    setOrUnset("XDG_CONFIG_HOME", xdg);
    // The variables stay set after the test, so later tests that depend on them set their own.
    QCOMPARE(SettingsFilePath(), expected);
}

void TestIniFile::settingsFoldersCreated()
{
    QTemporaryDir dir;
    qunsetenv("USERPROFILE");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("config")));
    // The path follows the same rules as settingsPath, and the call also creates the folders that
    // hold the file.
    QCOMPARE(PrepareSettingsPath(), dir.filePath("config/Kestrix/veltra.ini"));
    QVERIFY(QFileInfo(dir.filePath("config/Kestrix")).isDir());

    // Setting USERPROFILE afterwards switches the path at once, so the path is worked out anew on
    // each call.
    qputenv("USERPROFILE", QFile::encodeName(dir.filePath("profile")));
    QCOMPARE(PrepareSettingsPath(), dir.filePath("profile/AppData/Local/Kestrix/veltra.ini"));
    QVERIFY(QFileInfo(dir.filePath("profile/AppData/Local/Kestrix")).isDir());
}

QTEST_GUILESS_MAIN(TestIniFile)
#include "test_ini_file.moc"
