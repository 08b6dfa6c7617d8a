/*
 * Drives CEditIPAddr, a four-octet address edit, with real key and mouse events inside a shown
 * window, where it sits between two plain line edits. init builds the window, focuses the first
 * octet and starts a catcher for message boxes, and cleanup removes both. The tests cover the
 * layout, typing and navigation keys, clamping above 255 with its error box, refused keys and
 * pastes, and reading and writing the text. They also cover focus handling and the look while
 * disabled. The helpers read and set all four octets through octetField.
 */
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <memory>
#include "edit_ip_addr.h"
#include "modal_box_catcher.h"
#include "veltra_error.h"

namespace {

// The error box shows the typed digits followed by this text, for example "300" and then this.
const QString ClampText = QStringLiteral(" is not a valid entry. Please specify a value between 0 and 255 for this field.");

// Maps a character to the key a keyboard sends. Digits, '.' and ' ' have their own keys, and any
// other character falls to the code of its upper-case form, which Qt uses for letter keys.
Qt::Key keyFor(QChar c)
{
    if (c.isDigit())
        return Qt::Key(Qt::Key_0 + c.digitValue());
    if (c == QLatin1Char('.'))
        return Qt::Key_Period;
    if (c == QLatin1Char(' '))
        return Qt::Key_Space;
    return Qt::Key(c.toUpper().unicode());
}

// Types as on a keyboard: each key goes to whichever widget has the focus
// when it is pressed, and its release to whichever has it then.
void typeKeys(const QString &keys, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    for (QChar c : keys)
        QTest::keyClick(static_cast<QWidget *>(nullptr), keyFor(c), modifiers);
}

void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(static_cast<QWidget *>(nullptr), key, modifiers);
}

} // namespace

class TestEditIPAddr : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void construction();
    void typeAddress_data();
    void typeAddress();
    void clampAbove255_data();
    void clampAbove255();
    void refusedKeys_data();
    void refusedKeys();
    void navigationKeys_data();
    void navigationKeys();
    void readText_data();
    void readText();
    void writeText_data();
    void writeText();
    void pasteOnlyDigits_data();
    void pasteOnlyDigits();
    void mouseClicks_data();
    void mouseClicks();
    void focusInAndOut();
    void keyFilterNotStuck();
    void disabledKeepsItsLook();

private:
    void setOctets(const QStringList &texts);
    QStringList octets() const;
    QLineEdit *octet(int k) const { return m_edit->octetField(k); }
    int focusedOctet() const;

    // Owns the window, and the three edits are its children, so they go with it.
    std::unique_ptr<QWidget> m_window;
    // The plain edits before and after the control give the focus somewhere to be and show where
    // Tab leads.
    QLineEdit *m_before = nullptr;
    QLineEdit *m_after = nullptr;
    CEditIPAddr *m_edit = nullptr;
    std::unique_ptr<ModalBoxCatcher> m_boxes;
};

void TestEditIPAddr::init()
{
    m_window = std::make_unique<QWidget>();
    m_window->resize(300, 100);
    m_before = new QLineEdit(m_window.get());
    m_before->setGeometry(10, 10, 100, 21);
    m_edit = new CEditIPAddr(m_window.get());
    m_edit->setGeometry(10, 40, 121, 21);
    m_after = new QLineEdit(m_window.get());
    m_after->setGeometry(10, 70, 100, 21);
    m_window->show();
    m_window->activateWindow();
    // The window must be active first, because keys sent with no widget go to the application's
    // focus widget.
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    octet(0)->setFocus();
    QCOMPARE(QApplication::focusWidget(), octet(0));
    // Created last, once the window is up, so every test starts with an empty list.
    m_boxes = std::make_unique<ModalBoxCatcher>();
}

void TestEditIPAddr::cleanup()
{
    // The catcher goes first, so its timer cannot fire while the window is being destroyed.
    m_boxes.reset();
    m_window.reset();
}

// Missing entries become empty text, since value() past the end of a list returns an empty string.
void TestEditIPAddr::setOctets(const QStringList &texts)
{
    for (int k = 0; k < 4; ++k)
        octet(k)->setText(texts.value(k));
}

QStringList TestEditIPAddr::octets() const
{
    QStringList texts;
    for (int k = 0; k < 4; ++k)
        texts << octet(k)->text();
    return texts;
}

// Returns -1 when the focus is outside the four octets.
int TestEditIPAddr::focusedOctet() const
{
    for (int k = 0; k < 4; ++k) {
        if (QApplication::focusWidget() == octet(k))
            return k;
    }
    return -1;
}

void TestEditIPAddr::construction()
{
    CEditIPAddr plain;
    // Default size 100x21. Each octet is 21x19 at x = 24k + 1 (1, 25, 49, 73), and each dot is 3
    // wide at 24k + 22 (22, 46, 70), filling the gap between octets.
    QCOMPARE(plain.size(), QSize(100, 21));
    QCOMPARE(plain.minimumWidth(), 100);
    QVERIFY(!plain.acceptOctal());
    for (int k = 0; k < 4; ++k) {
        QLineEdit *field = plain.octetField(k);
        QCOMPARE(field->geometry(), QRect(24 * k + 1, 1, 21, 19));
        QCOMPARE(field->maxLength(), 3);
        QVERIFY(field->text().isEmpty());
        QCOMPARE(field->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
        // Only the first octet takes Tab focus, and the others take focus only by click or by
        // code.
        QCOMPARE(field->focusPolicy(), k == 0 ? Qt::StrongFocus : Qt::ClickFocus);
    }
    const auto dots = plain.findChildren<QLabel *>();
    QCOMPARE(dots.size(), 3);
    for (int k = 0; k < 3; ++k) {
        auto *dot = plain.findChild<QLabel *>(QStringLiteral("dot%1").arg(k));
        QVERIFY(dot);
        QCOMPARE(dot->text(), QStringLiteral("."));
        QCOMPARE(dot->geometry(), QRect(24 * k + 22, 1, 3, 19));
    }
    // An index past the fourth octet gives no field.
    QCOMPARE(plain.octetField(4), nullptr);
    QCOMPARE(plain.text(), QString());
}

void TestEditIPAddr::typeAddress_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<bool>("keypad");
    QTest::addColumn<QString>("expected");
    QTest::newRow("main keys") << "192.168.1.10" << false << "192.168.1.10";
    // Keypad digits and the keypad decimal point work like the main keys.
    QTest::newRow("keypad") << "192.168.1.10" << true << "192.168.1.10";
    QTest::newRow("keypad short") << "1.2.3.4" << true << "1.2.3.4";
    // A space moves on like a stop.
    QTest::newRow("space moves on") << "10 0 0 1" << false << "10.0.0.1";
    // A second stop in an empty octet does nothing, and a stop in the fourth octet does nothing
    // either. The keys fill 1, 2 and 3, and then both 4 and 5 land in the last octet, giving 45.
    QTest::newRow("extra stops swallowed") << "1..2.3.4.5" << false << "1.2.3.45";
}

void TestEditIPAddr::typeAddress()
{
    QFETCH(QString, keys);
    QFETCH(bool, keypad);
    QFETCH(QString, expected);
    typeKeys(keys, keypad ? Qt::KeypadModifier : Qt::NoModifier);
    // Typing ends with the focus in the last octet.
    QCOMPARE(focusedOctet(), 3);
    QCOMPARE(m_edit->text(), expected);
    QCOMPARE(m_edit->property("text").toString(), expected);
    QVERIFY(m_boxes->boxes.isEmpty());
}

void TestEditIPAddr::clampAbove255_data()
{
    QTest::addColumn<int>("k");
    QTest::addColumn<QString>("keys");
    QTest::newRow("300 in first") << 0 << "300";
    QTest::newRow("256 in third") << 2 << "256";
    QTest::newRow("999 in fourth") << 3 << "999";
}

void TestEditIPAddr::clampAbove255()
{
    QFETCH(int, k);
    QFETCH(QString, keys);
    octet(k)->setFocus();
    typeKeys(keys);
    // A value over 255 becomes 255 and is left fully selected.
    QCOMPARE(octet(k)->text(), QStringLiteral("255"));
    QCOMPARE(octet(k)->selectedText(), QStringLiteral("255"));
    // No move on: the window's focus stays in this octet behind the box.
    QCOMPARE(m_window->focusWidget(), octet(k));
    QCOMPARE(m_boxes->boxes.size(), 1);
    const ModalBoxCatcher::Box box = m_boxes->boxes.first();
    QCOMPARE(box.title, QStringLiteral("Error"));
    // One critical box titled "Error" with a single OK button, its text built from the typed
    // digits.
    QCOMPARE(box.text, keys + ClampText);
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.buttons, QStringList{QStringLiteral("OK")});
}

void TestEditIPAddr::refusedKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("letter") << int(Qt::Key_A) << int(Qt::NoModifier);
    QTest::newRow("Shift+1") << int(Qt::Key_1) << int(Qt::ShiftModifier);
    QTest::newRow("Shift+1 as !") << int(Qt::Key_Exclam) << int(Qt::ShiftModifier);
    QTest::newRow("Ctrl+V") << int(Qt::Key_V) << int(Qt::ControlModifier);
    QTest::newRow("Shift+Insert") << int(Qt::Key_Insert) << int(Qt::ShiftModifier);
    QTest::newRow("Ctrl+X") << int(Qt::Key_X) << int(Qt::ControlModifier);
    QTest::newRow("minus") << int(Qt::Key_Minus) << int(Qt::NoModifier);
    QTest::newRow("Alt+2") << int(Qt::Key_2) << int(Qt::AltModifier);
}

void TestEditIPAddr::refusedKeys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    // The clipboard holds digits, so a paste shortcut (Ctrl+V or Shift+Insert) would change the
    // octet if it got through.
    QGuiApplication::clipboard()->setText(QStringLiteral("12"));
    typeKeys(QStringLiteral("4"));
    // The octet is selected, so a letter, minus or Ctrl+X would replace or cut it if accepted.
    octet(0)->selectAll();
    pressKey(Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(octet(0)->text(), QStringLiteral("4"));
    QCOMPARE(focusedOctet(), 0);
    // The refusal ends with the key: the next digit goes in as usual.
    QVERIFY(!octet(0)->isReadOnly());
    // Moves the caret to the end without selecting, so the next digit is appended.
    octet(0)->end(false);
    typeKeys(QStringLiteral("2"));
    QCOMPARE(octet(0)->text(), QStringLiteral("42"));
    QVERIFY(m_boxes->boxes.isEmpty());
}

void TestEditIPAddr::navigationKeys_data()
{
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("caret");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QStringList>("expectFields");
    QTest::addColumn<int>("expectFocus");
    QTest::addColumn<int>("expectCaret");
    // Each row gives the octet texts, the start octet and caret, the key and modifiers, and then
    // the expected texts, focused octet, caret and selected text.
    QTest::addColumn<QString>("expectSelected");

    const QStringList a{"192", "168", "", ""};
    const QStringList full{"1", "2", "3", "4"};
    const int none = int(Qt::NoModifier);
    // Backspace at the start of an octet moves to the end of the previous one and deletes its last
    // character, so 168 becomes 16 with the caret at 2.
    QTest::newRow("backspace into 168") << a << 2 << 0 << int(Qt::Key_Backspace) << none
                                        << QStringList{"192", "16", "", ""} << 1 << 2 << "";
    // When the previous octet is empty there is nothing to delete, and only the focus moves, with
    // the caret at 0.
    QTest::newRow("backspace into empty") << QStringList{"", "5", "", ""} << 1 << 0 << int(Qt::Key_Backspace) << none
                                          << QStringList{"", "5", "", ""} << 0 << 0 << "";
    // In the first octet, and inside any octet, backspace and delete edit as usual.
    QTest::newRow("backspace in first") << QStringList{"1", "", "", ""} << 0 << 1 << int(Qt::Key_Backspace) << none
                                        << QStringList{"", "", "", ""} << 0 << 0 << "";
    QTest::newRow("backspace inside") << QStringList{"1", "23", "", ""} << 1 << 1 << int(Qt::Key_Backspace) << none
                                      << QStringList{"1", "3", "", ""} << 1 << 0 << "";
    QTest::newRow("delete inside") << QStringList{"1", "23", "", ""} << 1 << 0 << int(Qt::Key_Delete) << none
                                   << QStringList{"1", "3", "", ""} << 1 << 0 << "";
    // Right at the end of an octet goes to the start of the next one, and Left at the start goes
    // to the end of the previous one (caret 3 in 192). Both stop at the outer octets.
    QTest::newRow("right at end") << a << 0 << 3 << int(Qt::Key_Right) << none << a << 1 << 0 << "";
    QTest::newRow("right inside") << a << 0 << 1 << int(Qt::Key_Right) << none << a << 0 << 2 << "";
    QTest::newRow("right in fourth") << full << 3 << 1 << int(Qt::Key_Right) << none << full << 3 << 1 << "";
    QTest::newRow("left at start") << a << 1 << 0 << int(Qt::Key_Left) << none << a << 0 << 3 << "";
    QTest::newRow("left in first") << a << 0 << 0 << int(Qt::Key_Left) << none << a << 0 << 0 << "";
    // A stop or a space moves to the next octet and selects its text from any caret position, and
    // Shift or the keypad give the same result.
    QTest::newRow("stop moves and selects") << a << 0 << 1 << int(Qt::Key_Period) << none << a << 1 << 3 << "168";
    QTest::newRow("stop with shift") << a << 0 << 1 << int(Qt::Key_Period) << int(Qt::ShiftModifier) << a << 1 << 3
                                     << "168";
    QTest::newRow("space moves") << a << 0 << 3 << int(Qt::Key_Space) << none << a << 1 << 3 << "168";
    QTest::newRow("keypad decimal") << a << 0 << 0 << int(Qt::Key_Period) << int(Qt::KeypadModifier) << a << 1 << 3
                                    << "168";
    // A stop in an empty octet stays put, which is why typing ".." cannot skip an octet.
    QTest::newRow("stop in empty") << a << 2 << 0 << int(Qt::Key_Period) << none << a << 2 << 0 << "";
    QTest::newRow("stop in fourth") << full << 3 << 1 << int(Qt::Key_Period) << none << full << 3 << 1 << "";
}

void TestEditIPAddr::navigationKeys()
{
    QFETCH(QStringList, fields);
    QFETCH(int, start);
    QFETCH(int, caret);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QStringList, expectFields);
    QFETCH(int, expectFocus);
    QFETCH(int, expectCaret);
    QFETCH(QString, expectSelected);

    setOctets(fields);
    octet(start)->setFocus();
    octet(start)->setCursorPosition(caret);
    pressKey(Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(octets(), expectFields);
    QCOMPARE(focusedOctet(), expectFocus);
    QCOMPARE(octet(expectFocus)->cursorPosition(), expectCaret);
    QCOMPARE(octet(expectFocus)->selectedText(), expectSelected);
    // No key may leave an octet read-only.
    for (int k = 0; k < 4; ++k)
        QVERIFY(!octet(k)->isReadOnly());
}

void TestEditIPAddr::readText_data()
{
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<bool>("acceptOctal");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QStringList>("fieldsAfter");
    // Reading rewrites the octets in place: an empty octet becomes 0, and leading zeros drop (007
    // becomes 7) unless acceptOctal is set. All empty octets read as an empty string, but a single
    // filled octet fills the rest with 0.
    QTest::newRow("normalised") << QStringList{"10", "", "007", "1"} << false << "10.0.7.1"
                                << QStringList{"10", "0", "7", "1"};
    QTest::newRow("octal kept") << QStringList{"10", "", "007", "1"} << true << "10.0.007.1"
                                << QStringList{"10", "0", "007", "1"};
    QTest::newRow("all empty") << QStringList{"", "", "", ""} << false << ""
                               << QStringList{"", "", "", ""};
    QTest::newRow("one octet") << QStringList{"", "", "", "00"} << false << "0.0.0.0"
                               << QStringList{"0", "0", "0", "0"};
}

void TestEditIPAddr::readText()
{
    QFETCH(QStringList, fields);
    QFETCH(bool, acceptOctal);
    QFETCH(QString, expected);
    QFETCH(QStringList, fieldsAfter);
    setOctets(fields);
    m_edit->setProperty("acceptOctal", acceptOctal);
    QCOMPARE(m_edit->text(), expected);
    QCOMPARE(octets(), fieldsAfter);
    QCOMPARE(m_edit->property("text").toString(), expected);
}

void TestEditIPAddr::writeText_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("fieldsAfter");
    const QStringList kept{"10", "0", "0", "200"};
    QTest::newRow("address") << "192.168.10.30" << QStringList{"192", "168", "10", "30"};
    QTest::newRow("zeros") << "0.0.0.0" << QStringList{"0", "0", "0", "0"};
    QTest::newRow("all 255") << "255.255.255.255" << QStringList{"255", "255", "255", "255"};
    QTest::newRow("empty") << "" << QStringList{"", "", "", ""};
    // Each of these is refused with an error, and the octets keep 10.0.0.200. They cover a leading
    // zero, three parts, outer spaces, 256, an empty part, letters, a trailing dot and a
    // four-digit part.
    for (const char *bad : {"010.0.0.1", "1.2.3", "1.2.3.4 ", "256.1.1.1", "1..2.3", "a.b.c.d", "1.2.3.4.",
                            " 1.2.3.4", "1.2.3.4444"})
        QTest::newRow(bad) << QString::fromLatin1(bad) << kept;
    // Digits and characters outside ASCII are refused the same way.
    QTest::newRow("arabic digit") << QStringLiteral("1.2.3.\u0664") << kept;
    QTest::newRow("wide char folding to ?") << QStringLiteral("1.2.3.4\u0100") << kept;
}

void TestEditIPAddr::writeText()
{
    QFETCH(QString, value);
    QFETCH(QStringList, fieldsAfter);
    // Starts from a known address, so a refused write shows as unchanged octets.
    m_edit->setText(QStringLiteral("10.0.0.200"));
    m_before->setFocus();
    const bool bad = fieldsAfter == QStringList{"10", "0", "0", "200"} && value != QLatin1String("10.0.0.200");
    QString failure;
    try {
        m_edit->setText(value);
    } catch (const VeltraError &e) {
        failure = e.text();
    }
    QCOMPARE(failure, bad ? QStringLiteral("Bad IP address string given to component") : QString());
    QCOMPARE(octets(), fieldsAfter);
    // Writing never moves the focus, and octet 0's whole text ends up selected.
    QCOMPARE(QApplication::focusWidget(), m_before);
    QCOMPARE(octet(0)->selectedText(), octet(0)->text());
    QVERIFY(m_boxes->boxes.isEmpty());
    if (!bad) {
        // Writing through the "text" property behaves like setText.
        m_edit->setProperty("text", QStringLiteral("1.2.3.4"));
        QCOMPARE(m_edit->text(), QStringLiteral("1.2.3.4"));
    }
}

void TestEditIPAddr::pasteOnlyDigits_data()
{
    QTest::addColumn<QString>("clip");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("boxes");
    // Any non-digit in the clipboard pastes nothing. Digits are cut to the field's 3 characters,
    // and a pasted value over 255 is clamped to 255 with the same error box.
    QTest::newRow("letters") << "1a" << "" << 0;
    QTest::newRow("address") << "1.2" << "" << 0;
    QTest::newRow("space") << " 1" << "" << 0;
    QTest::newRow("digits") << "12" << "12" << 0;
    QTest::newRow("too many digits") << "1234" << "123" << 0;
    QTest::newRow("above 255") << "300" << "255" << 1;
}

void TestEditIPAddr::pasteOnlyDigits()
{
    QFETCH(QString, clip);
    QFETCH(QString, expected);
    QFETCH(int, boxes);
    QGuiApplication::clipboard()->setText(clip);
    // What the context menu's Paste does.
    octet(1)->setFocus();
    octet(1)->paste();
    QCOMPARE(octet(1)->text(), expected);
    QCOMPARE(m_boxes->boxes.size(), boxes);
    // Once octet 1 has a value, the empty octets read as 0, so "12" gives 0.12.0.0. With nothing
    // pasted, the text stays empty.
    QCOMPARE(m_edit->text(), expected.isEmpty() ? QString() : QStringLiteral("0.%1.0.0").arg(expected));
}

void TestEditIPAddr::mouseClicks_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<int>("expectFocus");
    // Clicking a dot focuses the octet to its left. Clicking the frame at x 110, past the last
    // octet's right edge at 73 + 21 = 94, focuses octet 3.
    QTest::newRow("dot 0") << "dot0" << QPoint(1, 9) << 0;
    QTest::newRow("dot 1") << "dot1" << QPoint(1, 9) << 1;
    QTest::newRow("dot 2") << "dot2" << QPoint(1, 9) << 2;
    QTest::newRow("empty area") << "frame" << QPoint(110, 10) << 3;
}

void TestEditIPAddr::mouseClicks()
{
    QFETCH(QString, target);
    QFETCH(QPoint, pos);
    QFETCH(int, expectFocus);
    // Octets of different lengths show that the caret lands at the end of the text each time.
    setOctets({"1", "22", "333", "44"});
    m_after->setFocus();
    auto *widget = m_edit->findChild<QWidget *>(target);
    QVERIFY(widget);
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, pos);
    QCOMPARE(focusedOctet(), expectFocus);
    QCOMPARE(octet(expectFocus)->cursorPosition(), octet(expectFocus)->text().size());
    QVERIFY(!octet(expectFocus)->hasSelectedText());
}

void TestEditIPAddr::focusInAndOut()
{
    m_edit->setText(QStringLiteral("10.0.0.200"));
    m_after->setFocus();
    // Focus given to the control goes to the first octet, all selected.
    m_edit->setFocus();
    QCOMPARE(focusedOctet(), 0);
    QCOMPARE(octet(0)->selectedText(), QStringLiteral("10"));
    // While focused, the selection is drawn with a visible highlight.
    QVERIFY(octet(0)->palette().color(QPalette::Highlight).alpha() > 0);

    // Leaving from another octet selects the first one again, shown only
    // once it has the focus.
    octet(2)->setFocus();
    octet(0)->deselect();
    m_after->setFocus();
    QCOMPARE(octet(0)->selectedText(), QStringLiteral("10"));
    // After the focus leaves, octet 0 keeps its selection but hides it: the highlight is fully
    // transparent and selected text is drawn in the normal text colour.
    QCOMPARE(octet(0)->palette().color(QPalette::Highlight).alpha(), 0);
    QCOMPARE(octet(0)->palette().color(QPalette::HighlightedText), octet(0)->palette().color(QPalette::Text));

    // Tab always lands in the first octet and leaves past the other three.
    m_before->setFocus();
    pressKey(Qt::Key_Tab);
    QCOMPARE(focusedOctet(), 0);
    QCOMPARE(octet(0)->selectedText(), QStringLiteral("10"));
    // The second Tab goes straight to the next edit, because only octet 0 takes Tab focus.
    pressKey(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), m_after);
}

void TestEditIPAddr::keyFilterNotStuck()
{
    // A refused key whose release goes to another control must not leave the
    // octet read-only.
    QTest::keyPress(octet(0), Qt::Key_A);
    // A refused key makes the octet read-only while the key is down.
    QVERIFY(octet(0)->isReadOnly());
    m_after->setFocus();
    QTest::keyRelease(m_after, Qt::Key_A);
    QVERIFY(!octet(0)->isReadOnly());
    octet(0)->setFocus();
    // Afterwards a digit types in as usual.
    typeKeys(QStringLiteral("7"));
    QCOMPARE(octet(0)->text(), QStringLiteral("7"));
}

void TestEditIPAddr::disabledKeepsItsLook()
{
    const QColor grey(128, 128, 128);
    m_edit->setText(QStringLiteral("10.0.0.200"));
    m_edit->setEnabled(false);
    // The font colour becomes the disabled text colour of every octet and dot. The disabled base
    // matches the active base, so the control does not grey out.
    m_edit->setFontColor(grey);
    QCOMPARE(m_edit->property("fontColor").value<QColor>(), grey);
    for (int k = 0; k < 4; ++k) {
        QVERIFY(!octet(k)->isEnabled());
        QCOMPARE(octet(k)->palette().color(QPalette::Disabled, QPalette::Text), grey);
        QCOMPARE(octet(k)->palette().color(QPalette::Disabled, QPalette::Base),
                 octet(k)->palette().color(QPalette::Active, QPalette::Base));
    }
    auto *dot = m_edit->findChild<QLabel *>(QStringLiteral("dot0"));
    QCOMPARE(dot->palette().color(QPalette::Disabled, QPalette::WindowText), grey);

    const QColor black(Qt::black);
    // When enabled again, the colour applies to active text, and the address survives both
    // changes.
    m_edit->setEnabled(true);
    m_edit->setFontColor(black);
    QCOMPARE(octet(3)->palette().color(QPalette::Active, QPalette::Text), black);
    QCOMPARE(m_edit->text(), QStringLiteral("10.0.0.200"));
}

// QTEST_MAIN sets up a full widget application, which the shown window, focus, clipboard and
// message boxes need.
QTEST_MAIN(TestEditIPAddr)
#include "test_edit_ip_addr.moc"
