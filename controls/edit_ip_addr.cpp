#include "edit_ip_addr.h"
#include "ip_addr_utils.h"
#include "veltra_error.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QValidator>

namespace {

constexpr int ControlWidth = 100;
constexpr int ControlHeight = 21;
constexpr int OctetWidth = 21;
constexpr int DotWidth = 3;
constexpr int Pitch = OctetWidth + DotWidth;
constexpr int Border = 1;

const char *const BadAddress = "Bad IP address string given to component";

// Octets take decimal digits only, whatever route the text comes by
// (typing, context-menu paste, drop, input method): a non-number never
// reaches an octet, so reading one can always convert it.
class DigitsValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString &input, int &) const override
    {
        for (QChar c : input) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return Invalid;
        }
        return Acceptable;
    }
};

int caretPosition(const QLineEdit *field)
{
    return field->hasSelectedText() ? field->selectionStart() : field->cursorPosition();
}

int octetValue(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok)
        throw VeltraError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return value;
}

} // namespace

// One octet field: hands its key events to the control before the normal
// editing, which still happens (read-only when the key was filtered).
class OctetEdit : public QLineEdit {
public:
    OctetEdit(CEditIPAddr *owner, int index, QWidget *parent)
        : QLineEdit(parent), m_owner(owner), m_index(index) {}

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        m_owner->octetKeyDown(m_index, event);
        QLineEdit::keyPressEvent(event);
    }
    void keyReleaseEvent(QKeyEvent *event) override
    {
        m_owner->octetKeyUp();
        QLineEdit::keyReleaseEvent(event);
    }

private:
    CEditIPAddr *m_owner;
    int m_index;
};

CEditIPAddr::CEditIPAddr(QWidget *parent) : QWidget(parent)
{
    m_frame = new QFrame(this);
    m_frame->setObjectName(QStringLiteral("frame"));
    m_frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_frame->setLineWidth(Border);
    m_frame->setBackgroundRole(QPalette::Base);
    m_frame->setAutoFillBackground(true);
    m_frame->setCursor(Qt::IBeamCursor);
    m_frame->installEventFilter(this);

    auto *validator = new DigitsValidator(this);
    for (int k = 0; k < OctetCount; ++k) {
        auto *field = new OctetEdit(this, k, m_frame);
        field->setObjectName(QStringLiteral("octet%1").arg(k));
        field->setFrame(false);
        field->setMaxLength(3);
        field->setAlignment(Qt::AlignCenter);
        // The octet is as wide as three digits; the line edit's own side
        // margins would otherwise scroll the first digit out of sight.
        field->setTextMargins(-2, 0, -2, 0);
        field->setValidator(validator);
        // Only the first octet is reached by Tab; the others by click or by
        // the caret moving on.
        field->setFocusPolicy(k == 0 ? Qt::StrongFocus : Qt::ClickFocus);
        connect(field, &QLineEdit::textEdited, this, [this, k] { octetEdited(k); });
        m_octets[k] = field;
    }
    for (int k = 0; k < OctetCount - 1; ++k) {
        auto *dot = new QLabel(QStringLiteral("."), m_frame);
        dot->setObjectName(QStringLiteral("dot%1").arg(k));
        dot->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        dot->installEventFilter(this);
        m_dots[k] = dot;
    }

    // The look does not change with the enabled state: the window greys the
    // digits itself through fontColor.
    QPalette pal = palette();
    pal.setColor(QPalette::Disabled, QPalette::Base, pal.color(QPalette::Active, QPalette::Base));
    setPalette(pal);
    setFontColor(pal.color(QPalette::Active, QPalette::Text));

    setMinimumWidth(ControlWidth);
    resize(ControlWidth, ControlHeight);
    layoutParts();

    connect(qApp, &QApplication::focusChanged, this, &CEditIPAddr::focusChanged);
}

QLineEdit *CEditIPAddr::octetField(int k) const
{
    return (k >= 0 && k < OctetCount) ? m_octets[k] : nullptr;
}

QSize CEditIPAddr::sizeHint() const
{
    return {ControlWidth, ControlHeight};
}

QSize CEditIPAddr::minimumSizeHint() const
{
    return {ControlWidth, ControlHeight};
}

void CEditIPAddr::setFontColor(const QColor &color)
{
    m_fontColor = color;
    QPalette pal = palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::Text, color);
        pal.setColor(group, QPalette::WindowText, color);
    }
    setPalette(pal);
}

void CEditIPAddr::layoutParts()
{
    m_frame->setGeometry(rect());
    const int h = qMax(0, height() - 2 * Border);
    for (int k = 0; k < OctetCount; ++k)
        m_octets[k]->setGeometry(Border + Pitch * k, Border, OctetWidth, h);
    for (int k = 0; k < OctetCount - 1; ++k)
        m_dots[k]->setGeometry(Border + Pitch * k + OctetWidth, Border, DotWidth, h);
}

void CEditIPAddr::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutParts();
}

QString CEditIPAddr::text()
{
    bool allEmpty = true;
    for (auto *field : m_octets)
        allEmpty = allEmpty && field->text().isEmpty();
    if (allEmpty)
        return {};

    QStringList parts;
    for (auto *field : m_octets) {
        QString t = field->text();
        if (t.isEmpty())
            t = QStringLiteral("0");
        else if (!m_acceptOctal)
            t = QString::number(octetValue(t));
        // Only a changed text is written back, so the caret of an octet that
        // is already in plain form stays where the user left it.
        if (field->text() != t)
            field->setText(t);
        parts << t;
    }
    return parts.join(QLatin1Char('.'));
}

void CEditIPAddr::setText(const QString &value)
{
    if (value.isEmpty()) {
        for (auto *field : m_octets)
            field->clear();
        return;
    }
    const QByteArray dotted = value.toLatin1();
    // A text that is not plain Latin-1 can never be an address; make sure the
    // lossy conversion cannot turn it into one.
    if (QString::fromLatin1(dotted) != value)
        throw VeltraError(QString::fromLatin1(BadAddress));
    try {
        CheckIPString(dotted);
    } catch (const VeltraError &) {
        // The caller learns only that the address was refused.
        throw VeltraError(QString::fromLatin1(BadAddress));
    }
    for (int k = 0; k < OctetCount; ++k)
        m_octets[k]->setText(QString::number(GetIPOctet(dotted, quint8(k + 1))));
    m_octets[0]->selectAll();
}

void CEditIPAddr::moveToOctet(int k, bool caretAtEnd)
{
    QLineEdit *field = m_octets[k];
    field->setFocus(Qt::OtherFocusReason);
    field->setCursorPosition(caretAtEnd ? int(field->text().size()) : 0);
}

void CEditIPAddr::octetKeyDown(int k, QKeyEvent *event)
{
    const int key = event->key();
    if (key == Qt::Key_Shift || key == Qt::Key_Control)
        return;

    QLineEdit *field = m_octets[k];
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool keypad = mods.testFlag(Qt::KeypadModifier);
    // Keypad digits arrive as digit keys already; the keypad's decimal key
    // (a comma on some layouts) counts as the full stop.
    const bool fullStop = key == Qt::Key_Period || (keypad && key == Qt::Key_Comma);
    const int caret = caretPosition(field);

    if (key == Qt::Key_Right) {
        if (k < OctetCount - 1 && caret == field->text().size())
            moveToOctet(k + 1, false);
    } else if (key == Qt::Key_Left) {
        if (k > 0 && caret == 0)
            moveToOctet(k - 1, true);
    } else if (key == Qt::Key_Backspace) {
        if (k > 0 && caret == 0) {
            QLineEdit *previous = m_octets[k - 1];
            previous->setFocus(Qt::OtherFocusReason);
            if (!previous->text().isEmpty())
                previous->setText(previous->text().chopped(1));
            previous->setCursorPosition(int(previous->text().size()));
        }
    } else if (fullStop || key == Qt::Key_Space) {
        if (!field->text().isEmpty() && k < OctetCount - 1) {
            m_octets[k + 1]->setFocus(Qt::OtherFocusReason);
            m_octets[k + 1]->selectAll();
        }
    }

    // The key still goes to the field it was pressed in; anything but a
    // plain digit or deletion finds it read-only until the key comes up, so
    // it moves the caret or copies at most.
    const bool modifierHeld = (mods & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) != 0;
    const bool digit = key >= Qt::Key_0 && key <= Qt::Key_9;
    if (modifierHeld || !(digit || key == Qt::Key_Backspace || key == Qt::Key_Delete))
        field->setReadOnly(true);
}

void CEditIPAddr::octetKeyUp()
{
    releaseKeyFilter();
}

void CEditIPAddr::releaseKeyFilter()
{
    for (auto *field : m_octets)
        field->setReadOnly(false);
}

void CEditIPAddr::octetEdited(int k)
{
    QLineEdit *field = m_octets[k];
    const QString typed = field->text();
    bool isNumber = false;
    const int value = typed.toInt(&isNumber, 10);
    if (isNumber && value > 255) {
        field->setText(QStringLiteral("255"));
        field->selectAll();
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"),
                        typed + QStringLiteral(" is not a valid entry. Please specify a value between 0 and 255 for this field."),
                        QMessageBox::Ok, this);
        box.exec();
        return;
    }
    if (k < OctetCount - 1 && typed.size() == 3 && caretPosition(field) == 3)
        moveToOctet(k + 1, false);
}

bool CEditIPAddr::owns(const QWidget *w) const
{
    return w && (w == this || isAncestorOf(w));
}

void CEditIPAddr::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    m_octets[0]->setFocus(event->reason());
    m_octets[0]->selectAll();
}

void CEditIPAddr::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        updateSelectionLook();
}

void CEditIPAddr::updateSelectionLook()
{
    // Like edit fields everywhere, an octet shows its selection only while it
    // has the focus; otherwise the six address edits of a window would all
    // show a highlighted first octet.
    for (auto *field : m_octets) {
        if (field->hasFocus()) {
            field->setPalette(QPalette());
            continue;
        }
        QPalette hidden;
        hidden.setBrush(QPalette::Highlight, Qt::transparent);
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            hidden.setColor(group, QPalette::HighlightedText, palette().color(group, QPalette::Text));
        field->setPalette(hidden);
    }
}

void CEditIPAddr::focusChanged(QWidget *old, QWidget *now)
{
    if (owns(old) || owns(now))
        updateSelectionLook();
    if (!owns(old) || owns(now))
        return;
    // A key whose key-up went elsewhere must not leave an octet read-only.
    releaseKeyFilter();
    // Leaving for another control of the same window (not for a message box
    // or another application): a later Tab back in finds the first octet
    // selected.
    if (now && now->window() == window())
        m_octets[0]->selectAll();
}

bool CEditIPAddr::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return QWidget::eventFilter(watched, event);
    auto *mouse = static_cast<QMouseEvent *>(event);
    auto *widget = qobject_cast<QWidget *>(watched);
    if (mouse->button() != Qt::LeftButton || !widget || !widget->rect().contains(mouse->position().toPoint()))
        return QWidget::eventFilter(watched, event);
    if (watched == m_frame) {
        moveToOctet(OctetCount - 1, true);
        return true;
    }
    for (int k = 0; k < OctetCount - 1; ++k) {
        if (watched == m_dots[k]) {
            moveToOctet(k, true);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
