/*
 * Makes a QLabel report mouse clicks. When it accepts Tab focus, it also acts as a keyboard link:
 * Enter, Return or Space emit clicked, and paintEvent adds a focus frame. An accessibility
 * factory, registered once from the constructors, presents such a label as a link whose press
 * action emits the same clicked signal.
 */
#include "clickable_label.h"
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

namespace {

// A keyboard-reachable label is announced as a link with a press action.
class LinkLabelAccessible : public QAccessibleWidget {
public:
    explicit LinkLabelAccessible(ClickableLabel *label) : QAccessibleWidget(label, QAccessible::Link) {}
    QString text(QAccessible::Text t) const override
    {
        const QString own = QAccessibleWidget::text(t);
        // An empty accessible name falls back to the label's own text, so a screen reader has
        // something to announce.
        if (t == QAccessible::Name && own.isEmpty())
            return static_cast<QLabel *>(widget())->text();
        return own;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &action) override
    {
        // The press action invokes the same clicked signal by name through the meta-object. A
        // disabled label ignores it.
        if (action == pressAction() && widget()->isEnabled())
            QMetaObject::invokeMethod(widget(), "clicked");
    }
};

QAccessibleInterface *linkLabelFactory(const QString &className, QObject *object)
{
    auto *label = qobject_cast<ClickableLabel *>(object);
    // Returning null leaves the object to Qt's other factories. A label without Tab focus stays a
    // plain label to screen readers.
    if (className == QLatin1String("ClickableLabel") && label && (label->focusPolicy() & Qt::TabFocus))
        return new LinkLabelAccessible(label);
    return nullptr;
}

void installFactoryOnce()
{
    // A function-local static is initialised only once, so the factory is registered a single time
    // however many labels are built.
    static const bool installed = (QAccessible::installFactory(linkLabelFactory), true);
    Q_UNUSED(installed);
}

} // namespace

ClickableLabel::ClickableLabel(QWidget *parent) : QLabel(parent)
{
    installFactoryOnce();
}

ClickableLabel::ClickableLabel(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    installFactoryOnce();
}

void ClickableLabel::mouseReleaseEvent(QMouseEvent *event)
{
    // A release after dragging outside the label doesn't count as a click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QLabel::mouseReleaseEvent(event);
}

void ClickableLabel::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit doubleClicked();
    QLabel::mouseDoubleClickEvent(event);
}

void ClickableLabel::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if ((focusPolicy() & Qt::TabFocus) && event->modifiers() == Qt::NoModifier
        && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
        emit clicked();
        event->accept();
        return;
    }
    QLabel::keyPressEvent(event);
}

void ClickableLabel::paintEvent(QPaintEvent *event)
{
    QLabel::paintEvent(event);
    if (!hasFocus())
        return;
    QStylePainter painter(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.backgroundColor = palette().color(QPalette::Window);
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
}
