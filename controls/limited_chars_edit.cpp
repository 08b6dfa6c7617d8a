#include "limited_chars_edit.h"
#include "error_box.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>

namespace {

const char *const TypedRefused = "Hex characters only: 0-9, A-F, a-f";
const char *const PasteRefused = "Pasting unacceptable character";
const char *const TextRefused = "Text property containing unacceptable character";

constexpr char16_t CharBackspace = 8;
constexpr char16_t CharReturn = 13;
constexpr char16_t CharPaste = 22; // Ctrl+V
constexpr char16_t CharEscape = 27;
constexpr char16_t CharTab = 9;

QChar upperAscii(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ? QChar(c.unicode() - 32) : c;
}

// The characters a key produces as the edit sees them: Ctrl with a letter
// gives its control code (Ctrl+C gives 3, Ctrl+V 22), the editing keys
// their codes, other keys their printable text. Keys that only move or
// delete give nothing.
QString typedCharacters(const QKeyEvent *event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool ctrl = mods.testFlag(Qt::ControlModifier);
    const bool alt = mods.testFlag(Qt::AltModifier);
    if (ctrl && !alt) {
        if (key >= Qt::Key_A && key <= Qt::Key_Z)
            return QString(QChar(char16_t(key - Qt::Key_A + 1)));
        return {};
    }
    switch (key) {
    case Qt::Key_Backspace: return QString(QChar(CharBackspace));
    case Qt::Key_Return:
    case Qt::Key_Enter: return QString(QChar(CharReturn));
    case Qt::Key_Escape: return QString(QChar(CharEscape));
    case Qt::Key_Tab: return QString(QChar(CharTab));
    default: break;
    }
    const QString text = event->text();
    for (QChar c : text) {
        if (c.unicode() < 32 || c.unicode() == 127)
            return {};
    }
    return text;
}

bool alwaysPasses(QChar c)
{
    return c == QChar(CharBackspace) || c == QChar(CharReturn) || c == QChar(CharPaste);
}

} // namespace

bool HoldsControlChars(QStringView text)
{
    for (QChar c : text)
        if (c.unicode() < 32 || c.unicode() == 127)
            return true;
    return false;
}

QString WithoutTrailingLineBreaks(const QString &text)
{
    qsizetype end = text.size();
    while (end > 0 && (text[end - 1] == QLatin1Char('\n') || text[end - 1] == QLatin1Char('\r')))
        --end;
    return text.left(end);
}

bool IsAcceptableText(QStringView text, QStringView acceptableChars, bool caseSensitive)
{
    for (QChar c : text) {
        bool found = false;
        const QChar wanted = caseSensitive ? c : upperAscii(c);
        for (QChar a : acceptableChars) {
            if ((caseSensitive ? a : upperAscii(a)) == wanted) {
                found = true;
                break;
            }
        }
        if (!found)
            return false;
    }
    return true;
}

void TCharsLimittingOption::setIsLimitChars(bool on)
{
    if (m_isLimitChars == on)
        return;
    m_isLimitChars = on;
    changed();
}

void TCharsLimittingOption::setAcceptableChars(const QString &chars)
{
    if (m_acceptableChars == chars)
        return;
    m_acceptableChars = chars;
    changed();
}

void TCharsLimittingOption::setIsCaseSensitive(bool on)
{
    if (m_isCaseSensitive == on)
        return;
    m_isCaseSensitive = on;
    changed();
}

void TCharsLimittingOption::endUpdate()
{
    if (m_updateCount <= 0)
        return;
    --m_updateCount;
    changed();
}

void TCharsLimittingOption::changed()
{
    if (m_updateCount == 0 && m_onChange)
        m_onChange(this);
}

void TCharsLimittingOption::assign(const TCharsLimittingOption &source)
{
    if (&source == this) {
        beginUpdate();
        endUpdate();
        return;
    }
    beginUpdate();
    setIsLimitChars(source.isLimitChars());
    setAcceptableChars(source.acceptableChars());
    setIsCaseSensitive(source.isCaseSensitive());
    endUpdate();
}

TEditEx::TEditEx(QWidget *parent)
    : QLineEdit(parent), m_option(std::make_unique<TCharsLimittingOption>())
{
    m_option->setOnChange([this](TCharsLimittingOption *sender) { checkText(sender); });
    // Dropped text would bypass the paste check; the field takes text by
    // typing and pasting only.
    setAcceptDrops(false);
    connect(this, &QLineEdit::textChanged, this, &TEditEx::enforceContent);
}

TEditEx::~TEditEx()
{
    // The change event refers to this edit; drop it before the option goes.
    m_option->setOnChange({});
}

void TEditEx::setCharsLimittingOption(const TCharsLimittingOption &source)
{
    m_option->assign(source);
}

bool TEditEx::acceptsText(const QString &content) const
{
    if (HoldsControlChars(content))
        return false;
    return !m_option->isLimitChars() || m_option->isAcceptable(content);
}

void TEditEx::enforceContent()
{
    if (m_restoring)
        return;
    const QString now = text();
    // The text a changed option finds in the field stays (that is reported
    // by the option's own check); only text coming in is judged here.
    if (now == m_accepted || acceptsText(now)) {
        m_accepted = now;
        return;
    }
    m_restoring = true;
    setText(m_accepted);
    m_restoring = false;
    runGuarded([] { throw EUnacceptableChar(QString::fromLatin1(TextRefused)); }, this);
}

void TEditEx::checkText(TCharsLimittingOption *option)
{
    if (option->isLimitChars() && !option->isAcceptable(text()))
        throw EUnacceptableChar(QString::fromLatin1(TextRefused));
}

void TEditEx::checkTyped(const QString &chars) const
{
    if (!m_option->isLimitChars())
        return;
    for (QChar c : chars) {
        if (!alwaysPasses(c) && !m_option->isAcceptable(QStringView(&c, 1)))
            throw EUnacceptableChar(QString::fromLatin1(TypedRefused));
    }
}

void TEditEx::checkPasted(const QString &clip) const
{
    if (HoldsControlChars(clip) || (m_option->isLimitChars() && !m_option->isAcceptable(clip)))
        throw EUnacceptableChar(QString::fromLatin1(PasteRefused));
}

QString TEditEx::pastedText(QClipboard::Mode mode) const
{
    const QString clip = QGuiApplication::clipboard()->text(mode);
    return m_dropsTrailingLineBreaks ? WithoutTrailingLineBreaks(clip) : clip;
}

void TEditEx::requestPaste()
{
    const QString clip = pastedText(QClipboard::Clipboard);
    checkPasted(clip);
    // What QLineEdit::paste does, with the cleaned text: an empty clip still
    // replaces a selection.
    if (!clip.isEmpty() || hasSelectedText())
        insert(clip);
}

void TEditEx::keyPressEvent(QKeyEvent *event)
{
    // A refusal ends here with the box; the key is used up either way.
    event->accept();
    runGuarded([&] {
        checkTyped(typedCharacters(event));
        if (event->matches(QKeySequence::Paste)) {
            if (!isReadOnly())
                requestPaste();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }, this);
}

void TEditEx::inputMethodEvent(QInputMethodEvent *event)
{
    runGuarded([&] {
        checkTyped(event->commitString());
        QLineEdit::inputMethodEvent(event);
    }, this);
}

void TEditEx::contextMenuEvent(QContextMenuEvent *event)
{
    QPointer<QMenu> menu = createStandardContextMenu();
    if (!menu)
        return;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The menu's paste goes through the same check as Ctrl+V. The paste
    // item is the one wired to QLineEdit::paste, whatever its caption.
    for (QAction *action : menu->actions()) {
        const bool wasPaste = disconnect(action, &QAction::triggered, this, &QLineEdit::paste)
                              || disconnect(action, SIGNAL(triggered()), this, SLOT(paste()));
        if (wasPaste)
            connect(action, &QAction::triggered, this, [this] { runGuarded([this] { requestPaste(); }, this); });
    }
    menu->popup(event->globalPos());
}

void TEditEx::mouseReleaseEvent(QMouseEvent *event)
{
    // The middle button pastes the X11 selection: the same check and the
    // same line-break rule apply, so it is pasted here rather than by QLineEdit.
    if (event->button() == Qt::MiddleButton && !isReadOnly()
        && QGuiApplication::clipboard()->supportsSelection()) {
        event->accept();
        runGuarded([&] {
            const QString clip = pastedText(QClipboard::Selection);
            checkPasted(clip);
            deselect();
            insert(clip);
        }, this);
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}
