// The diagnosis inside the empty unit list: readable (4.5:1 or more, by the
// WCAG formula worked here apart) on light and dark palettes, whole (what
// doesn't fit scrolls into view), selectable, and its fix one click from
// the clipboard.
#include "readable_colour.h"
#include "unit_list_hint.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTest>
#include <cmath>

namespace {

// WCAG 2 relative luminance and contrast, written out from the definition.
double relativeLuminance(QRgb c)
{
    // Converts one 8-bit channel to linear light: small values scale linearly, the rest follow the
    // 2.4 power curve. For example, 0x76 (118) gives s ≈ 0.463 and about 0.181 after the curve.
    auto lin = [](int v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    // The weights add up to 1, so white gives 1 and black gives 0. Green weighs most, which is why
    // a grey's luminance equals its single channel's linear value.
    return 0.2126 * lin(qRed(c)) + 0.7152 * lin(qGreen(c)) + 0.0722 * lin(qBlue(c));
}

// The ratio runs from 1 for equal colours to 21 for black on white, since (1 + 0.05) / (0 + 0.05)
// = 21. Taking max and min makes the argument order irrelevant.
double wcagContrast(QRgb a, QRgb b)
{
    const double x = relativeLuminance(a), y = relativeLuminance(b);
    // Worked for #767676 on white: (1.05) / (0.181 + 0.05) ≈ 4.54, the value the data row expects.
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// Two findings: the first has a three-line fix (a command, a comment line and a command that keeps
// the setting), and the second has no fix. Together they run far longer than a 300 by 65 list can
// show.
QList<DiagnosisFinding> longDiagnosis()
{
    return {
        {QStringLiteral("Unit 00:11:AA:BB:CC:DD sends heartbeats on lan0 that the reverse-path filter drops before "
                        "they reach this program (from 169.254.99.2, outside lan0's subnet; rp_filter lan0=1, all=0: "
                        "the larger counts). Loose filtering (2) lets them in."),
         {QStringLiteral("sudo sysctl -w net.ipv4.conf.lan0.rp_filter=2"), QStringLiteral("# to keep it after a restart:"),
          QStringLiteral("echo 'net.ipv4.conf.lan0.rp_filter = 2' | sudo tee /etc/sysctl.d/60-veltra-lan0.conf")}},
        {QStringLiteral("Listening for units on: lan0 169.254.30.1, wifi0 192.168.1.5"), {}},
    };
}

} // namespace

class TestUnitListHint : public QObject {
    Q_OBJECT
private slots:
    void contrastFormula_data();
    void contrastFormula();
    void readableOnEveryPalette_data();
    void readableOnEveryPalette();
    void wholeAndSelectable();
    void copyTheFix();
    void goesWhenUnitsShow();
};

void TestUnitListHint::contrastFormula_data()
{
    QTest::addColumn<QColor>("a");
    QTest::addColumn<QColor>("b");
    // Each row checks both the program's ReadableColour::contrast and the local formula against
    // the same figure.
    QTest::addColumn<double>("expected"); // published WCAG ratios
    QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
    QTest::newRow("Qt::gray on white") << QColor(Qt::gray) << QColor(Qt::white) << 2.61; // (160,160,164)
    QTest::newRow("#767676 on white") << QColor(0x76, 0x76, 0x76) << QColor(Qt::white) << 4.54;
    QTest::newRow("same") << QColor(0x33, 0x66, 0x99) << QColor(0x33, 0x66, 0x99) << 1.0;
}

void TestUnitListHint::contrastFormula()
{
    QFETCH(QColor, a);
    QFETCH(QColor, b);
    QFETCH(double, expected);
    // The tolerance is 0.01 because the expected ratios are given to two decimals. The message
    // prints the program's value when it misses.
    QVERIFY2(std::abs(ReadableColour::contrast(a, b) - expected) < 0.01, qPrintable(QString::number(ReadableColour::contrast(a, b))));
    QVERIFY(std::abs(wcagContrast(a.rgb(), b.rgb()) - expected) < 0.01);
}

void TestUnitListHint::readableOnEveryPalette_data()
{
    QTest::addColumn<QColor>("text");
    QTest::addColumn<QColor>("base");
    QTest::newRow("light") << QColor(Qt::black) << QColor(Qt::white);
    QTest::newRow("dark") << QColor(0xee, 0xee, 0xee) << QColor(0x2a, 0x2a, 0x2a);
    QTest::newRow("dark blue") << QColor(0xd0, 0xd8, 0xe8) << QColor(0x1b, 0x26, 0x3b);
    QTest::newRow("low contrast theme") << QColor(0x55, 0x55, 0x55) << QColor(0xdd, 0xdd, 0xdd);
}

void TestUnitListHint::readableOnEveryPalette()
{
    QFETCH(QColor, text);
    QFETCH(QColor, base);
    // The palette is set before the hint is built, so the hint derives its colours from these
    // roles.
    QListWidget list;
    list.resize(300, 65);
    QPalette p = list.palette();
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Base, base);
    list.setPalette(p);
    UnitListHint hint(&list, [] { return longDiagnosis(); });
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    const QPalette shown = hint.view()->palette();
    const double ratio = wcagContrast(shown.color(QPalette::Text).rgb(), shown.color(QPalette::Base).rgb());
    QCOMPARE(shown.color(QPalette::Base), base);
    // The hint must reach 4.5:1 unless the palette's own text and base already fall below it. The
    // next check then still bounds it from above.
    QVERIFY2(ratio >= 4.5 || wcagContrast(text.rgb(), base.rgb()) < 4.5, qPrintable(QString::number(ratio)));
    // Softer than the entries' text where the palette leaves room, never less than they.
    QVERIFY(ratio <= wcagContrast(text.rgb(), base.rgb()) + 1e-9);
    // The list's own font, not a smaller one.
    QCOMPARE(hint.view()->font().pixelSize(), list.font().pixelSize());
    // Both sizes are compared because a font set in points reports a pixel size of -1, and the
    // other way round.
    QCOMPARE(hint.view()->font().pointSizeF(), list.font().pointSizeF());
}

void TestUnitListHint::wholeAndSelectable()
{
    QListWidget list;
    // At this size the long diagnosis cannot fit, which makes the scroll bar's maximum above zero
    // below.
    list.resize(300, 65); // the window's list
    UnitListHint hint(&list, [] { return longDiagnosis(); });
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QVERIFY(hint.view()->isVisible());
    // The hint's editor exactly covers the list's viewport.
    QCOMPARE(hint.view()->geometry(), list.viewport()->rect());
    // Every word is there, and what doesn't fit scrolls into view.
    const QString text = hint.view()->toPlainText();
    for (const DiagnosisFinding &f : longDiagnosis()) {
        QVERIFY(text.contains(f.text));
        for (const QString &line : f.fix)
            QVERIFY(text.contains(line));
    }
    QScrollBar *bar = hint.view()->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    // After scrolling to the end, the text block at the viewport's bottom edge must be the last
    // finding, so nothing is cut off below it.
    bar->setValue(bar->maximum());
    QVERIFY(hint.view()->cursorForPosition(QPoint(5, hint.view()->viewport()->height() - 5)).block().text()
                .startsWith(QStringLiteral("Listening for units on:")));
    // Selectable with the mouse; never editable; no entry to select.
    QVERIFY(hint.view()->isReadOnly());
    QVERIFY(hint.view()->textInteractionFlags() & Qt::TextSelectableByMouse);
    // The hint is a widget over the viewport, not a list entry, so the list stays at zero items.
    QCOMPARE(list.count(), 0);
    // The list's tool tip carries the same full plain text.
    QCOMPARE(list.toolTip(), text);
}

void TestUnitListHint::copyTheFix()
{
    QListWidget list;
    list.resize(300, 65);
    QList<DiagnosisFinding> findings = longDiagnosis();
    // The lambda captures findings by reference, so reassigning findings later changes what the
    // hint shows when it next asks.
    UnitListHint hint(&list, [&] { return findings; });
    QVERIFY(hint.view()->actions().contains(hint.copyFixAction()));
    QCOMPARE(hint.copyFixAction()->text(), QStringLiteral("Copy the fix"));
    QVERIFY(hint.copyFixAction()->isEnabled());
    hint.copyFixAction()->trigger();
    // The fix lines are joined with newlines, and each line, including the last, ends in one.
    QCOMPARE(QApplication::clipboard()->text(),
             QStringLiteral("sudo sysctl -w net.ipv4.conf.lan0.rp_filter=2\n# to keep it after a restart:\n"
                            "echo 'net.ipv4.conf.lan0.rp_filter = 2' | sudo tee /etc/sysctl.d/60-veltra-lan0.conf\n"));
    // Copying everything begins with the first finding's text on its own line.
    hint.copyAllAction()->trigger();
    QVERIFY(QApplication::clipboard()->text().startsWith(findings.first().text + QLatin1Char('\n')));

    // Nothing to mend: nothing to copy.
    findings = {findings.last()};
    // QTRY waits for the hint to ask again. Once only the fix-less finding remains, the copy-fix
    // action turns disabled.
    QTRY_COMPARE(hint.shownLines(), QStringList{findings.last().text});
    QVERIFY(!hint.copyFixAction()->isEnabled());
}

void TestUnitListHint::goesWhenUnitsShow()
{
    QListWidget list;
    list.resize(300, 65);
    UnitListHint hint(&list, [] { return longDiagnosis(); });
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QVERIFY(hint.view()->isVisible());
    list.addItem(QStringLiteral("00:11:AA:BB:CC:DD"));
    // Adding an entry hides the hint and clears its lines. Clearing the list brings it back.
    QTRY_VERIFY(!hint.view()->isVisible());
    QCOMPARE(hint.shownLines(), QStringList());
    list.clear();
    QTRY_VERIFY(hint.view()->isVisible());
}

QTEST_MAIN(TestUnitListHint)
#include "tst_unit_list_hint.moc"
