// The keyring item of the saved secrets: written as hexadecimal lines, and
// read back taking only whole, known entries, as it comes from outside.
#include "stored_secrets.h"

#include <QTest>

class TestStoredSecrets : public QObject {
    Q_OBJECT
private slots:
    void roundTrip();
    void decode_data();
    void decode();
};

void TestStoredSecrets::roundTrip()
{
    // The values hold NUL, '=', a newline and 0xFF, which hex keeps out of the line format. An
    // empty value leaves the right side of the line empty.
    const SecretValues values{{"specifypassword.text", QByteArray("p\0ss=\n\xff", 7)}, {"editkey2.text", "hello"},
                              {"editkey4.text", {}}};
    const QByteArray item = EncodeSecretValues(values);
    // One line per entry in the order given, each ending in a newline, with the hex in upper case.
    QCOMPARE(item, QByteArray("specifypassword.text=700073733D0AFF\neditkey2.text=68656C6C6F\neditkey4.text=\n"));
    QCOMPARE(DecodeSecretValues(item), values);
}

void TestStoredSecrets::decode_data()
{
    QTest::addColumn<QByteArray>("item");
    QTest::addColumn<SecretValues>("expected");
    // Names are matched without regard to case and stored in lower case. Spaces around the name
    // and the value are trimmed, and a "\r\n" ending is accepted.
    QTest::newRow("case and spaces") << QByteArray(" EditKey1.Text = 6869 \r\n") << SecretValues{{"editkey1.text", "hi"}};
    // A name outside the known secret entries is dropped even when its hex is valid.
    QTest::newRow("unknown entry") << QByteArray("specifyssid.text=6869\n") << SecretValues{};
    // An odd digit count, non-hex digits or a missing '=' each drop the whole line.
    QTest::newRow("odd digits") << QByteArray("editkey1.text=686\n") << SecretValues{};
    QTest::newRow("not hexadecimal") << QByteArray("editkey1.text=68zz\n") << SecretValues{};
    QTest::newRow("no equals sign") << QByteArray("editkey1.text\n") << SecretValues{};
}

void TestStoredSecrets::decode()
{
    QFETCH(QByteArray, item);
    QFETCH(SecretValues, expected);
    QCOMPARE(DecodeSecretValues(item), expected);
}

QTEST_GUILESS_MAIN(TestStoredSecrets)
#include "test_stored_secrets.moc"
