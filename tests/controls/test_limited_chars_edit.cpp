/*
 * Tests TEditEx, a line edit that can restrict its content to a set of acceptable characters, and
 * TCharsLimittingOption, which holds that restriction and reports changes. init builds a fresh
 * window for each test, holding a 26-character hex field, and a ModalBoxCatcher that records the
 * message boxes the edit raises; shownError checks that exactly one standard error box came up and
 * returns its text. Text comes in by keystrokes, by paste through three routes, by setText, by
 * menu undo and redo, and by input-method commits, and each row checks both the resulting text and
 * the box. Changing an option so that the present text no longer passes throws EUnacceptableChar
 * but keeps the new value.
 */
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <memory>
#include "error_box.h"
#include "limited_chars_edit.h"
#include "modal_box_catcher.h"

namespace {

const QString HexChars = QStringLiteral("0123456789ABCDEFabcdef");
// This wording names hex digits whatever the set is, as the "message ignores the set" row checks.
const QString TypedRefused = QStringLiteral("Hex characters only: 0-9, A-F, a-f");
const QString PasteRefused = QStringLiteral("Pasting unacceptable character");
const QString TextRefused = QStringLiteral("Text property containing unacceptable character");

} // namespace

class TestLimitedCharsEdit : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void acceptability_data();
    void acceptability();
    void typed_data();
    void typed();
    void paste_data();
    void paste();
    void optionChange_data();
    void optionChange();
    void changeEvents();
    void contentObeysLimit_data();
    void contentObeysLimit();

private:
    // The single box shown, as the standard error box words it; empty when
    // no box came up. Fails the test on more than one.
    QString shownError() const;

    // m_window owns the edit through Qt parenting, so m_edit is a plain pointer that dies when
    // m_window is reset.
    std::unique_ptr<QWidget> m_window;
    TEditEx *m_edit = nullptr;
    std::unique_ptr<ModalBoxCatcher> m_boxes;
};

void TestLimitedCharsEdit::init()
{
    m_window = std::make_unique<QWidget>();
    m_window->resize(300, 60);
    m_edit = new TEditEx(m_window.get());
    m_edit->setGeometry(10, 10, 200, 21);
    // The WEP key fields as designed.
    m_edit->setMaxLength(26);
    m_edit->setAcceptableChars(HexChars);
    m_edit->setIsLimitChars(true);
    m_window->show();
    m_window->activateWindow();
    // Keystroke tests need the field focused, so init fails the test if the window never becomes
    // active.
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    m_edit->setFocus();
    m_boxes = std::make_unique<ModalBoxCatcher>();
}

void TestLimitedCharsEdit::cleanup()
{
    m_boxes.reset();
    m_window.reset();
}

QString TestLimitedCharsEdit::shownError() const
{
    if (m_boxes->boxes.isEmpty())
        return {};
    // Any count other than one returns a count string, which never equals an expected message, so
    // the comparison fails and shows the count.
    if (m_boxes->boxes.size() != 1)
        return QStringLiteral("%1 boxes").arg(m_boxes->boxes.size());
    const ModalBoxCatcher::Box &box = m_boxes->boxes.first();
    // The box must carry the expected title, the critical icon and a single OK button; any other
    // box returns a marker string that matches no expectation.
    if (box.title != QLatin1String("Veltra Programmer") || box.icon != QMessageBox::Critical
        || box.buttons != QStringList{QStringLiteral("OK")})
        return QStringLiteral("not the standard error box");
    return box.text;
}

void TestLimitedCharsEdit::acceptability_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("accepted");
    QTest::addColumn<bool>("caseSensitive");
    QTest::addColumn<bool>("expected");
    // Empty text passes even against an empty set.
    QTest::newRow("empty") << "" << "" << false << true;
    QTest::newRow("hex") << "0aF9" << HexChars << false << true;
    QTest::newRow("one bad at end") << "0aF9g" << HexChars << false << false;
    QTest::newRow("case folded") << "abc" << "ABC" << false << true;
    QTest::newRow("case kept") << "abc" << "ABC" << true << false;
    QTest::newRow("set folded too") << "ABC" << "abc" << false << true;
    // Case folding covers ASCII letters only, so é and É do not match when case is ignored.
    QTest::newRow("only ASCII folded") << QStringLiteral("\u00e9") << QStringLiteral("\u00c9") << false << false;
    // U+0100 has no Latin-1 form; the row checks that it is not turned into '?' and matched
    // against a set holding '?'.
    QTest::newRow("non-Latin-1 not a ?") << QStringLiteral("\u0100") << "?" << false << false;
}

void TestLimitedCharsEdit::acceptability()
{
    QFETCH(QString, text);
    QFETCH(QString, accepted);
    QFETCH(bool, caseSensitive);
    QFETCH(bool, expected);
    QCOMPARE(IsAcceptableText(text, accepted, caseSensitive), expected);
}

void TestLimitedCharsEdit::typed_data()
{
    QTest::addColumn<bool>("limit");
    QTest::addColumn<QString>("accepted");
    QTest::addColumn<bool>("caseSensitive");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("keyText");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("error");

    const int none = int(Qt::NoModifier);
    const int shift = int(Qt::ShiftModifier);
    const int ctrl = int(Qt::ControlModifier);
    // Each row types one key into a field holding "12".
    QTest::newRow("a") << true << HexChars << false << int(Qt::Key_A) << none << "a" << "12a" << "";
    QTest::newRow("F") << true << HexChars << false << int(Qt::Key_F) << shift << "F" << "12F" << "";
    QTest::newRow("7") << true << HexChars << false << int(Qt::Key_7) << none << "7" << "127" << "";
    // A refused key leaves "12" unchanged and raises one box with the typed-key message.
    QTest::newRow("g") << true << HexChars << false << int(Qt::Key_G) << none << "g" << "12" << TypedRefused;
    QTest::newRow("minus") << true << HexChars << false << int(Qt::Key_Minus) << none << "-" << "12" << TypedRefused;
    QTest::newRow("umlaut") << true << HexChars << false << int(Qt::Key_Udiaeresis) << none << QStringLiteral("\u00fc")
                            << "12" << TypedRefused;
    QTest::newRow("case-sensitive a") << true << "ABC" << true << int(Qt::Key_A) << none << "a" << "12" << TypedRefused;
    QTest::newRow("case-sensitive A") << true << "12ABC" << true << int(Qt::Key_A) << shift << "A" << "12A" << "";
    QTest::newRow("message ignores the set") << true << "xyz" << false << int(Qt::Key_1) << none << "1" << "12"
                                             << TypedRefused;
    // Backspace at the end removes the '2'; Return and Delete at the end leave the text alone and
    // raise no box.
    QTest::newRow("backspace passes") << true << HexChars << false << int(Qt::Key_Backspace) << none << "" << "1" << "";
    QTest::newRow("return passes") << true << HexChars << false << int(Qt::Key_Return) << none << "\r" << "12" << "";
    QTest::newRow("delete no character") << true << HexChars << false << int(Qt::Key_Delete) << none << "" << "12"
                                         << "";
    // With the limit on, Ctrl shortcuts are refused like bad characters; with it off (the last
    // row) Ctrl+Z passes silently and the text stays "12".
    QTest::newRow("Ctrl+Z refused") << true << HexChars << false << int(Qt::Key_Z) << ctrl << "" << "12"
                                    << TypedRefused;
    QTest::newRow("Ctrl+C refused") << true << HexChars << false << int(Qt::Key_C) << ctrl << "" << "12"
                                    << TypedRefused;
    QTest::newRow("off: g") << false << HexChars << false << int(Qt::Key_G) << none << "g" << "12g" << "";
    QTest::newRow("off: minus") << false << HexChars << false << int(Qt::Key_Minus) << none << "-" << "12-" << "";
    QTest::newRow("off: umlaut") << false << HexChars << false << int(Qt::Key_Udiaeresis) << none
                                 << QStringLiteral("\u00fc") << QStringLiteral("12\u00fc") << "";
    QTest::newRow("off: Ctrl+Z") << false << HexChars << false << int(Qt::Key_Z) << ctrl << "" << "12" << "";
}

void TestLimitedCharsEdit::typed()
{
    QFETCH(bool, limit);
    QFETCH(QString, accepted);
    QFETCH(bool, caseSensitive);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, keyText);
    QFETCH(QString, expected);
    QFETCH(QString, error);

    // The limit goes off first because changing the set or the case rule while it is on throws
    // when the text no longer passes, as optionChange shows.
    m_edit->setIsLimitChars(false);
    m_edit->setText(QStringLiteral("12"));
    m_edit->setAcceptableChars(accepted);
    m_edit->setIsCaseSensitive(caseSensitive);
    // The limit goes on only where "12" passes the row's set; for set "ABC", "12" fails, so the
    // limit stays off here.
    m_edit->setIsLimitChars(limit && IsAcceptableText(m_edit->text(), accepted, caseSensitive));
    // The throw still leaves the limit on, so the key that follows is filtered; the case-sensitive
    // "a" row relies on this.
    if (limit && !m_edit->isLimitChars()) {
        // "12" itself is refused by this set: switching on over it is
        // reported, and the field keeps "12" (no text can come in refused).
        QVERIFY_THROWS_EXCEPTION(EUnacceptableChar, m_edit->setIsLimitChars(true));
        QCOMPARE(m_edit->text(), QStringLiteral("12"));
    }
    // The cursor moves to the end without selecting, so the key appends to "12".
    m_edit->end(false);
    // The key's text is given by the row, since Ctrl combinations and non-character keys carry
    // empty text.
    QTest::sendKeyEvent(QTest::Click, m_edit, Qt::Key(key), keyText, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(m_edit->text(), expected);
    QCOMPARE(shownError(), error.isEmpty() ? QString() : standardErrorBoxText(error));
}

void TestLimitedCharsEdit::paste_data()
{
    QTest::addColumn<bool>("limit");
    QTest::addColumn<bool>("dropsLineBreaks");
    QTest::addColumn<QString>("clip");
    QTest::addColumn<QString>("route");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("error");

    // 27 characters, 'g' last: the paste is refused as a whole even though the 26-character limit
    // would cut the 'g' off, so the check sees the full clipboard.
    const QString longHexThenG = QStringLiteral("0123456789abcdef0123456789g");
    // Every case runs through each paste route: Ctrl+V, Shift+Insert and the context menu.
    for (const char *route : {"Ctrl+V", "Shift+Insert", "menu"}) {
        const QString r = QString::fromLatin1(route);
        QTest::newRow(qPrintable(r + ": hex")) << true << false << "ab12" << r << "ab12" << "";
        QTest::newRow(qPrintable(r + ": bad beyond the fit")) << true << false << longHexThenG << r << "" << PasteRefused;
        QTest::newRow(qPrintable(r + ": bad first")) << true << false << "x1" << r << "" << PasteRefused;
        QTest::newRow(qPrintable(r + ": line break")) << true << false << "ab\n12" << r << "" << PasteRefused;
        QTest::newRow(qPrintable(r + ": off")) << false << false << "xyz" << r << "xyz" << "";
        // A key field takes nothing but its characters: a copied key with
        // its line break pastes nothing.
        QTest::newRow(qPrintable(r + ": trailing LF, hex")) << true << false << "ab12\n" << r << "" << PasteRefused;
        QTest::newRow(qPrintable(r + ": trailing CR LF, hex")) << true << false << "ab12\r\n" << r << "" << PasteRefused;
        // With both options off a line break is still refused; only a field that drops line breaks
        // accepts it.
        QTest::newRow(qPrintable(r + ": trailing LF, off, key field")) << false << false << "hello\n" << r << ""
                                                                       << PasteRefused;
        // A free-text entry leaves out the line break a copied line brings
        // along. Any other control character refuses.
        QTest::newRow(qPrintable(r + ": trailing LF, off")) << false << true << "HomeNet\n" << r << "HomeNet" << "";
        QTest::newRow(qPrintable(r + ": trailing CR LF, off")) << false << true << "veltra-demo\r\n" << r
                                                               << "veltra-demo" << "";
        // Only trailing line breaks are dropped: an inner line break, a tab or an escape still
        // refuses the whole paste.
        QTest::newRow(qPrintable(r + ": inner LF, off")) << false << true << "Home\nNet" << r << "" << PasteRefused;
        QTest::newRow(qPrintable(r + ": tab, off")) << false << true << "a\tb" << r << "" << PasteRefused;
        QTest::newRow(qPrintable(r + ": escape, off")) << false << true << QStringLiteral("a\x1b") << r << ""
                                                       << PasteRefused;
    }
    // Thirty acceptable characters are cut to the 26-character maximum with no box.
    QTest::newRow("long hex cut to fit") << true << false << QString(30, QLatin1Char('a')) << "Ctrl+V"
                                         << QString(26, QLatin1Char('a')) << "";
}

void TestLimitedCharsEdit::paste()
{
    QFETCH(bool, limit);
    QFETCH(bool, dropsLineBreaks);
    QFETCH(QString, clip);
    QFETCH(QString, route);
    QFETCH(QString, expected);
    QFETCH(QString, error);

    m_edit->setIsLimitChars(limit);
    m_edit->setDropsTrailingLineBreaks(dropsLineBreaks);
    // The row sets the clipboard text before pasting.
    QGuiApplication::clipboard()->setText(clip);
    if (route == QLatin1String("Ctrl+V")) {
        QTest::keyClick(m_edit, Qt::Key_V, Qt::ControlModifier);
    } else if (route == QLatin1String("Shift+Insert")) {
        QTest::keyClick(m_edit, Qt::Key_Insert, Qt::ShiftModifier);
    } else {
        // The menu route opens the context menu with a synthetic event, finds the action whose
        // caption starts with "&Paste" and triggers it.
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), m_edit->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(m_edit, &event);
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QVERIFY(menu);
        QAction *pasteAction = nullptr;
        for (QAction *a : menu->actions()) {
            if (a->text().startsWith(QLatin1String("&Paste")))
                pasteAction = a;
        }
        QVERIFY(pasteAction);
        pasteAction->trigger();
        menu->close();
    }
    QCOMPARE(m_edit->text(), expected);
    QCOMPARE(shownError(), error.isEmpty() ? QString() : standardErrorBoxText(error));
}

void TestLimitedCharsEdit::optionChange_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("error");
    QTest::newRow("limit on over xyz") << "xyz" << "limit on" << TextRefused;
    QTest::newRow("limit on over hex") << "a1" << "limit on" << "";
    QTest::newRow("set narrowed") << "a1" << "set 0-9" << TextRefused;
    QTest::newRow("case-sensitive") << "a1" << "case-sensitive, set A-F 0-9" << TextRefused;
    QTest::newRow("assigned") << "xyz" << "assign" << TextRefused;
    QTest::newRow("limit off") << "xyz" << "limit off" << "";
}

void TestLimitedCharsEdit::optionChange()
{
    QFETCH(QString, text);
    QFETCH(QString, change);
    QFETCH(QString, error);

    m_edit->setIsLimitChars(false);
    m_edit->setText(text);
    // For the other changes the limit is first switched on only where the text passes the hex set,
    // so the change under test is the step that may throw.
    if (change != QLatin1String("limit on") && change != QLatin1String("assign"))
        m_edit->setIsLimitChars(IsAcceptableText(text, HexChars, false));
    QString thrown;
    try {
        if (change == QLatin1String("limit on")) {
            m_edit->setIsLimitChars(true);
        } else if (change == QLatin1String("set 0-9")) {
            m_edit->setAcceptableChars(QStringLiteral("0123456789"));
        } else if (change == QLatin1String("case-sensitive, set A-F 0-9")) {
            m_edit->setAcceptableChars(QStringLiteral("0123456789ABCDEF"));
            m_edit->setIsCaseSensitive(true);
        } else if (change == QLatin1String("assign")) {
            TCharsLimittingOption option;
            option.setIsLimitChars(true);
            option.setAcceptableChars(HexChars);
            m_edit->setCharsLimittingOption(option);
        } else {
            m_edit->setIsLimitChars(false);
        }
    } catch (const EUnacceptableChar &e) {
        thrown = e.text();
    }
    // Each change either throws the text message or nothing; "limit off" and acceptable text never
    // throw.
    QCOMPARE(thrown, error);
    // The new values stay and so does the text.
    QCOMPARE(m_edit->text(), text);
    // The limit stays on after every change but "limit off", including those that threw, since a
    // refused change still keeps its value.
    QCOMPARE(m_edit->isLimitChars(), change != QLatin1String("limit off"));
    if (change == QLatin1String("case-sensitive, set A-F 0-9"))
        QVERIFY(m_edit->isCaseSensitive());

    // Through the window's guard the refusal is the standard error box.
    if (!error.isEmpty()) {
        // The limit goes off so the guarded property write switches it on again; runGuarded turns
        // the thrown exception into the standard error box.
        m_edit->setIsLimitChars(false);
        runGuarded([&] { m_edit->setProperty("isLimitChars", true); }, m_edit);
        QCOMPARE(shownError(), standardErrorBoxText(error));
        QVERIFY(m_edit->isLimitChars());
    }
}

void TestLimitedCharsEdit::changeEvents()
{
    TCharsLimittingOption option;
    int calls = 0;
    TCharsLimittingOption *sender = nullptr;
    option.setOnChange([&](TCharsLimittingOption *s) {
        ++calls;
        sender = s;
    });
    // A new option starts with the limit off, an empty set and case ignored.
    QVERIFY(!option.isLimitChars());
    QVERIFY(option.acceptableChars().isEmpty());
    QVERIFY(!option.isCaseSensitive());

    option.setAcceptableChars(HexChars);
    QCOMPARE(calls, 1);
    QCOMPARE(sender, &option);
    // Writing values equal to the present ones fires nothing, so calls stays at 1.
    option.setAcceptableChars(HexChars);
    option.setIsLimitChars(false);
    option.setIsCaseSensitive(false);
    QCOMPARE(calls, 1);
    // The lowercased set differs from the stored one, so the comparison is case-exact and fires.
    option.setAcceptableChars(HexChars.toLower());
    QCOMPARE(calls, 2);

    // Brackets nest: two changes inside two begins fire once, and only at the outer endUpdate.
    option.beginUpdate();
    option.beginUpdate();
    option.setIsLimitChars(true);
    option.setIsCaseSensitive(true);
    option.endUpdate();
    QCOMPARE(calls, 2);
    option.endUpdate();
    QCOMPARE(calls, 3);
    option.endUpdate(); // no bracket open: nothing
    QCOMPARE(calls, 3);

    // Assigning fires once, at the end, also when nothing changed.
    TCharsLimittingOption same;
    same.setIsLimitChars(true);
    same.setAcceptableChars(HexChars.toLower());
    same.setIsCaseSensitive(true);
    // assign fires even though every value equals the present one.
    option.assign(same);
    QCOMPARE(calls, 4);
    TCharsLimittingOption other;
    other.setAcceptableChars(QStringLiteral("AB"));
    // assign copies all three values, resetting the limit and the case rule to the other option's
    // defaults.
    option.assign(other);
    QCOMPARE(calls, 5);
    QVERIFY(!option.isLimitChars());
    QCOMPARE(option.acceptableChars(), QStringLiteral("AB"));
    QVERIFY(!option.isCaseSensitive());
}

QTEST_MAIN(TestLimitedCharsEdit)
#include "test_limited_chars_edit.moc"

void TestLimitedCharsEdit::contentObeysLimit_data()
{
    QTest::addColumn<QString>("route");
    QTest::addColumn<bool>("limit");
    QTest::addColumn<QString>("incoming");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("error");
    // Typed under an ASCII key type, emptied and restricted by a switch to a
    // hex type, then brought back by the menu's Undo.
    QTest::newRow("undo past the filter") << "undo" << true << "helloworld" << "" << TextRefused;
    QTest::newRow("undo within the limit") << "undo" << true << "abc123" << "abc123" << "";
    // Redo empties the field through menu Undo instead of clear, then Redo tries to bring the text
    // back under the limit.
    QTest::newRow("redo past the filter") << "redo" << true << "helloworld" << "" << TextRefused;
    QTest::newRow("setText refused") << "setText" << true << "xyz" << "" << TextRefused;
    QTest::newRow("setText hex") << "setText" << true << "0a" << "0a" << "";
    QTest::newRow("setText line break, off") << "setText" << false << "Home\nNet" << "" << TextRefused;
    QTest::newRow("setText plain, off") << "setText" << false << "Home Net" << "Home Net" << "";
    // An input-method commit refused by the limit gives the typed-key message; with the limit off
    // a control character gives the text message.
    QTest::newRow("input method refused") << "input method" << true << "zz" << "" << TypedRefused;
    QTest::newRow("input method tab, off") << "input method" << false << "a\tb" << "" << TextRefused;
}

// Whatever way text comes in, the field's content obeys its current
// restriction and never holds a control character.
void TestLimitedCharsEdit::contentObeysLimit()
{
    QFETCH(QString, route);
    QFETCH(bool, limit);
    QFETCH(QString, incoming);
    QFETCH(QString, expected);
    QFETCH(QString, error);

    // Returns whether an action with the caption prefix exists; it is triggered only when enabled,
    // so a disabled action still counts as found.
    auto menuAction = [this](const QString &caption) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), m_edit->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(m_edit, &event);
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QAction *found = nullptr;
        for (QAction *a : menu ? menu->actions() : QList<QAction *>{})
            if (a->text().startsWith(caption))
                found = a;
        if (found && found->isEnabled())
            found->trigger();
        if (menu)
            menu->close();
        return found != nullptr;
    };

    m_edit->setIsLimitChars(false);
    if (route == QLatin1String("undo") || route == QLatin1String("redo")) {
        // Typing with the limit off builds the undo history that the menu actions replay.
        QTest::keyClicks(m_edit, incoming);
        QCOMPARE(m_edit->text(), incoming);
        if (route == QLatin1String("redo"))
            QVERIFY(menuAction(QStringLiteral("&Undo")));
        else
            m_edit->clear(); // what a switch of the key type does first
        QCOMPARE(m_edit->text(), QString());
        m_edit->setIsLimitChars(limit);
        QVERIFY(menuAction(route == QLatin1String("undo") ? QStringLiteral("&Undo") : QStringLiteral("&Redo")));
    } else if (route == QLatin1String("setText")) {
        m_edit->setIsLimitChars(limit);
        m_edit->setText(incoming);
    } else {
        m_edit->setIsLimitChars(limit);
        QInputMethodEvent event;
        // The commit string reaches the field as if an input method had committed it.
        event.setCommitString(incoming);
        QApplication::sendEvent(m_edit, &event);
    }
    QCOMPARE(m_edit->text(), expected);
    QCOMPARE(shownError(), error.isEmpty() ? QString() : standardErrorBoxText(error));
}
