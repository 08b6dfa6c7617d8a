// A test that can't run here skips on a developer's machine and fails under
// CI, so a green CI run means every test really ran.
#include "skip_or_fail.h"

#include <QCoreApplication>
#include <QProcess>
#include <QtTest>

class TestSkipOrFail : public QObject {
    Q_OBJECT
private slots:
    void outcome_data();
    void outcome();
    void cannotRunHere();
};

void TestSkipOrFail::outcome_data()
{
    QTest::addColumn<QString>("ci");
    QTest::addColumn<bool>("fails");
    QTest::newRow("unset") << QString() << false;
    QTest::newRow("CI=true") << "true" << true;
    QTest::newRow("CI=1") << "1" << true;
    QTest::newRow("CI=false") << "false" << false;
    QTest::newRow("CI empty") << "" << false;
}

void TestSkipOrFail::outcome()
{
    QFETCH(QString, ci);
    QFETCH(bool, fails);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("CI"));
    if (!ci.isNull())
        env.insert(QStringLiteral("CI"), ci);
    env.insert(QStringLiteral("VELTRA_SKIP_CHILD"), QStringLiteral("1"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("cannotRunHere")});
    QVERIFY(child.waitForFinished(30000));
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    QCOMPARE(child.exitCode() != 0, fails);
    QVERIFY2(out.contains(fails ? QStringLiteral("FAIL!  : TestSkipOrFail::cannotRunHere() cannot run under CI: no tool")
                                : QStringLiteral("SKIP   : TestSkipOrFail::cannotRunHere() no tool")),
             qPrintable(out));
}

void TestSkipOrFail::cannotRunHere()
{
    // Only the child started by outcome() stands for a test lacking a tool.
    if (qEnvironmentVariable("VELTRA_SKIP_CHILD") != QLatin1String("1"))
        return;
    VELTRA_SKIP_OR_FAIL(QStringLiteral("no tool"));
}

QTEST_GUILESS_MAIN(TestSkipOrFail)
#include "tst_skip_or_fail.moc"
