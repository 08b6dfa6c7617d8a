// The link state read from status replies, the statistics over a series of
// levels, the aiming tone and the link check that follows a run.
#include "link_check.h"
#include "link_status.h"
#include "signal_series.h"
#include "signal_statistics.h"
#include "signal_tone.h"

#include <QtTest>

// LinkState travels in a QTest column, which needs the metatype.
Q_DECLARE_METATYPE(LinkState)

class TestLinkSignal : public QObject {
    Q_OBJECT
private slots:
    void linkStatus_data();
    void linkStatus();
    void statistics();
    void runningAverage();
    void tone_data();
    void tone();
    void checkAuthenticated();
    void checkIgnoresOthers();
    void checkTimesOut();
    void checkSkipped();
    void texts();
    void seriesMarksAndSpan();
};

void TestLinkSignal::linkStatus_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<LinkState>("state");
    QTest::addColumn<QByteArray>("word");
    QTest::addColumn<int>("level"); // 0: none
    QTest::addColumn<QByteArray>("ap");
    // Every row shares this prefix; only the payload after it varies.
    const QByteArray head = "0011AABBCCDD,*STATUS,";
    QTest::newRow("authenticated") << head + "AUTHENTICATED,-61,001122334455" << LinkState::Authenticated
                                   << QByteArray("authenticated") << -61 << QByteArray("00:11:22:33:44:55");
    QTest::newRow("associated") << head + "ASSOCIATED,-70,A0B1C2D3E4F5" << LinkState::Associated
                                << QByteArray("associated") << -70 << QByteArray("A0:B1:C2:D3:E4:F5");
    // Level 0 and the zero access point both come back as none.
    QTest::newRow("not associated") << head + "NOT ASSOCIATED,0,000000000000" << LinkState::NotInRange
                                    << QByteArray("not-in-range") << 0 << QByteArray();
    // State falls to NotInRange, yet level and access point are still read.
    QTest::newRow("not authenticated is no link")
        << head + "NOT AUTHENTICATED,-80,001122334455" << LinkState::NotInRange << QByteArray("not-in-range")
        << -80 << QByteArray("00:11:22:33:44:55");
    // Case, padding and a trailing CR are tolerated; the access point keeps its case and gains
    // colons.
    QTest::newRow("lower case, spaces") << head + " authenticated , -55 , 0a0b0c0d0e0f\r" << LinkState::Authenticated
                                        << QByteArray("authenticated") << -55 << QByteArray("0a:0b:0c:0d:0e:0f");
    // A level that is not a number is dropped while the state stands.
    QTest::newRow("unreadable level") << head + "AUTHENTICATED,strong,001122334455" << LinkState::Authenticated
                                      << QByteArray("authenticated") << 0 << QByteArray("00:11:22:33:44:55");
    // An unknown word gives Unknown and an empty state word, but the other fields are still
    // parsed.
    QTest::newRow("unknown word") << head + "SCANNING,-60,001122334455" << LinkState::Unknown << QByteArray() << -60
                                  << QByteArray("00:11:22:33:44:55");
    QTest::newRow("empty payload") << head << LinkState::Unknown << QByteArray() << 0 << QByteArray();
}

void TestLinkSignal::linkStatus()
{
    QFETCH(QByteArray, raw);
    QFETCH(LinkState, state);
    QFETCH(QByteArray, word);
    QFETCH(int, level);
    QFETCH(QByteArray, ap);
    const LinkStatus status = ReadLinkStatus(raw);
    QCOMPARE(status.state, state);
    QCOMPARE(LinkStateWord(status.state), word);
    // value_or(0) maps a missing level onto the column's 0.
    QCOMPARE(status.levelDbm.value_or(0), level);
    QCOMPARE(status.accessPoint, ap);
}

void TestLinkSignal::statistics()
{
    SignalStatistics s;
    // Each figure is empty before the first sample.
    QVERIFY(!s.minimum() && !s.maximum() && !s.peak() && !s.average() && !s.runningAverage());
    for (int level : {-70, -60, -80, -65})
        s.add(level);
    QCOMPARE(s.count(), 4);
    QCOMPARE(*s.minimum(), -80);
    QCOMPARE(*s.maximum(), -60);
    // Peak equals the maximum until resetPeak.
    QCOMPARE(*s.peak(), -60);
    // (-70 - 60 - 80 - 65) / 4 = -275 / 4 = -68.75.
    QCOMPARE(*s.average(), -68.75);
    s.resetPeak();
    QVERIFY(!s.peak());
    s.add(-75);
    // The peak restarts from the samples after the reset.
    QCOMPARE(*s.peak(), -75); // the peak since the reset, below the maximum
    QCOMPARE(*s.maximum(), -60);
    QCOMPARE(*s.minimum(), -80);
    s.add(-62);
    QCOMPARE(*s.peak(), -62);
    QCOMPARE(*s.average(), (-70 - 60 - 80 - 65 - 75 - 62) / 6.0);
}

void TestLinkSignal::runningAverage()
{
    SignalStatistics s;
    s.add(-50);
    s.add(-50);
    QCOMPARE(*s.runningAverage(), -50.0);
    for (int i = 0; i < SignalStatistics::RunningSamples; ++i)
        s.add(-60);
    // The expected twelve-sample average below implies RunningSamples is 10: two -50 readings plus
    // ten -60 readings.
    QCOMPARE(*s.runningAverage(), -60.0); // the two old ones have left the window
    QCOMPARE(*s.average(), (-100.0 - 600.0) / 12.0);
}

void TestLinkSignal::tone_data()
{
    QTest::addColumn<double>("level");
    QTest::addColumn<double>("average");
    QTest::addColumn<int>("periodMs");
    QTest::addColumn<int>("pitchHz");
    // Worked by hand: t = (clamp(level - average, -10, 10) + 10) / 20,
    // period 1000 - 900 t, pitch 400 + 1200 t.
    QTest::newRow("at the average") << -60.0 << -60.0 << 550 << 1000;
    QTest::newRow("top of the glass") << -50.0 << -60.0 << 100 << 1600;
    QTest::newRow("far above") << -35.0 << -60.0 << 100 << 1600;
    QTest::newRow("bottom of the glass") << -70.0 << -60.0 << 1000 << 400;
    QTest::newRow("far below") << -90.0 << -60.0 << 1000 << 400;
    // Difference 5 gives t = 15 / 20 = 0.75: period 1000 - 675 = 325, pitch 400 + 900 = 1300.
    QTest::newRow("5 dB up") << -55.0 << -60.0 << 325 << 1300;
    // t = 7.5 / 20 = 0.375: period 662.5 rounds up to 663, pitch 850.
    QTest::newRow("2.5 dB down") << -62.5 << -60.0 << 663 << 850;
    // Difference 2.4 gives t = 0.62: period 1000 - 558 = 442, pitch 400 + 744 = 1144.
    QTest::newRow("2.4 dB up") << -61.0 << -63.4 << 442 << 1144;
}

void TestLinkSignal::tone()
{
    QFETCH(double, level);
    QFETCH(double, average);
    QFETCH(int, periodMs);
    QFETCH(int, pitchHz);
    const ToneStep step = SignalTone::toneFor(level, average);
    QCOMPARE(step.periodMs, periodMs);
    QCOMPARE(step.pitchHz, pitchHz);
}

void TestLinkSignal::checkAuthenticated()
{
    // Arguments as the other checks use them: unit, time limit in ms, start time; the deadline is
    // start plus limit.
    LinkCheck check("0011AABBCCDD", 20000, 1000);
    QVERIFY(check.checked());
    // The first ask comes at the start time; the next is allowed by 3000 but not at 1500.
    QVERIFY(check.askNow(1000));
    QVERIFY(!check.askNow(1500)); // not again within its pause
    // Not in range is recorded but ends nothing; the check keeps asking.
    QVERIFY(check.heard("0011AABBCCDD,*STATUS,NOT ASSOCIATED,0,000000000000"));
    QCOMPARE(check.status().state, LinkState::NotInRange);
    QVERIFY(!check.done(4000));
    QVERIFY(check.askNow(3000));
    QVERIFY(check.heard("0011AABBCCDD,*STATUS,AUTHENTICATED,-61,001122334455"));
    // Authenticated decides the check at once, well before the deadline.
    QVERIFY(check.done(3100));
    QVERIFY(!check.askNow(5100));
    QCOMPARE(check.status().state, LinkState::Authenticated);
    QCOMPARE(check.recordWord(), QByteArray("authenticated"));
    // Decided: a later reply changes nothing.
    QVERIFY(!check.heard("0011AABBCCDD,*STATUS,ASSOCIATED,-61,001122334455"));
    QCOMPARE(check.status().state, LinkState::Authenticated);
}

void TestLinkSignal::checkIgnoresOthers()
{
    LinkCheck check("0011AABBCCDD", 20000, 0);
    // Nothing counts before the check has asked.
    QVERIFY(!check.heard("0011AABBCCDD,*STATUS,AUTHENTICATED,-61,001122334455"));
    QVERIFY(check.askNow(0));
    // Another unit, a reply that only mentions the unit, another kind.
    QVERIFY(!check.heard("0011AABBCCDE,*STATUS,AUTHENTICATED,-61,001122334455"));
    // The id appears only inside the payload, not as the reply's sender.
    QVERIFY(!check.heard("FFFFFFFFFFFF,*STATUS,ASSOCIATED 0011AABBCCDD,-61,001122334455"));
    QVERIFY(!check.heard("0011AABBCCDD,*SITESURVEY,AUTHENTICATED,-61,001122334455"));
    QCOMPARE(check.status().state, LinkState::Unknown);
    // The sender id is matched without regard to case.
    QVERIFY(check.heard("0011aabbccdd,*STATUS,ASSOCIATED,-70,001122334455"));
    QCOMPARE(check.status().state, LinkState::Associated);
    // Associated also decides the check.
    QVERIFY(check.done(1));
}

void TestLinkSignal::checkTimesOut()
{
    LinkCheck check("0011AABBCCDD", 20000, 5000);
    QVERIFY(!check.done(24999));
    // The deadline is 5000 + 20000, and reaching it exactly counts as done.
    QVERIFY(check.done(25000));
    QVERIFY(!check.askNow(25000));
    QCOMPARE(check.status().state, LinkState::Unknown);
    // No reply ever came, so the state stays Unknown, but the record says not-in-range.
    QCOMPARE(check.recordWord(), QByteArray("not-in-range"));
}

void TestLinkSignal::checkSkipped()
{
    // A zero time limit skips the check: nothing asked, empty record word, done at once.
    LinkCheck check("0011AABBCCDD", 0, 5000);
    QVERIFY(!check.checked());
    QCOMPARE(check.recordWord(), QByteArray());
    QVERIFY(check.done(5000));
    QVERIFY(!check.askNow(5000));
}

void TestLinkSignal::texts()
{
    const LinkStatus status = ReadLinkStatus("0011AABBCCDD,*STATUS,AUTHENTICATED,-61,001122334455");
    QCOMPARE(LinkCheckText::authenticatedLine(status),
             QStringLiteral("Link: authenticated to AP 00:11:22:33:44:55 at -61 dBm"));
    // The level as decimal text; a status without a level gives an empty field.
    QCOMPARE(LinkCheckText::signalField(status), QByteArray("-61"));
    QCOMPARE(LinkCheckText::signalField(LinkStatus{}), QByteArray());
}

void TestLinkSignal::seriesMarksAndSpan()
{
    const QByteArray head = "0011AABBCCDD,*STATUS,";
    // Plot span of 10000 ms.
    SignalSeries series(10000);
    const qint64 t0 = 1797000000000; // 2026-12-11T14:40:00Z
    series.add(t0, ReadLinkStatus(head + "NOT ASSOCIATED,0,000000000000"));
    series.add(t0 + 1000, ReadLinkStatus(head + "AUTHENTICATED,-61,001122334455"));
    series.add(t0 + 2000, ReadLinkStatus(head + "AUTHENTICATED,-58,001122334455"));
    series.add(t0 + 3000, ReadLinkStatus(head + "AUTHENTICATED,-66,00112233445A"));
    QCOMPARE(series.samples().size(), 4);
    // The first sample is marked with its state.
    QCOMPARE(series.samples()[0].mark, QStringLiteral("NOT ASSOCIATED"));
    // State and access point both change, so both appear in the mark.
    QCOMPARE(series.samples()[1].mark, QStringLiteral("AUTHENTICATED AP 00:11:22:33:44:55"));
    // Nothing changed, so no mark.
    QCOMPARE(series.samples()[2].mark, QString());
    // Only the access point changed.
    QCOMPARE(series.samples()[3].mark, QStringLiteral("AP 00:11:22:33:44:5A"));
    // The not-associated sample has no level, so the statistics hold only -61, -58 and -66.
    QCOMPARE(*series.statistics().peak(), -58);
    QCOMPARE(*series.statistics().minimum(), -66);
    // Row 0 is the header and row 1 the first sample, so row 2 is the sample at t0 + 1000.
    QCOMPARE(series.csv("0011AABBCCDD").split('\n').value(2),
             QByteArray("2026-12-11T14:40:01.000Z,0011AABBCCDD,authenticated,AUTHENTICATED,-61,00:11:22:33:44:55"));
    QVERIFY(series.csv("0011AABBCCDD").startsWith("time,unit,link,state,signal_dbm,access_point\n"));
    // Older than the span: out of the plot, still in the statistics.
    series.add(t0 + 12500, ReadLinkStatus(head + "AUTHENTICATED,-70,00112233445A"));
    // The span now starts at t0 + 2500, which drops the samples at t0, t0 + 1000 and t0 + 2000.
    QCOMPARE(series.samples().size(), 2);
    QCOMPARE(series.samples().first().msecsSinceEpoch, t0 + 3000);
    // Statistics keep every level added: -61, -58, -66 and -70.
    QCOMPARE(series.statistics().count(), 4);
    QCOMPARE(*series.statistics().minimum(), -70);
}

QTEST_GUILESS_MAIN(TestLinkSignal)
#include "tst_link_signal.moc"
