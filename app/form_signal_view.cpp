// The aiming view's side of the main window: opening it (a click on the
// signal picture, or the unit list's context menu), asking its unit every
// second while it is open, and handing it that unit's status replies.
#include "form1.h"
#include "handler_timer.h"
#include "link_status.h"
#include "list_box.h"
#include "reply_parsing.h"
#include "signal_view.h"
#include "unit_message.h"
#include "veltra_error.h"

#include <QDateTime>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QShortcut>

namespace {

// A view's request counts for replies this long.
constexpr qint64 SignalReplyValidMs = 3000;

// A click on a signal picture opens the view of the selected unit.
class PictureClicks : public QObject {
public:
    PictureClicks(TForm1 *form) : QObject(form), m_form(form) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonRelease
            && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton && !m_form->SelectedUnitId.isEmpty()) {
            m_form->OpenSignalView(m_form->SelectedUnitId);
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    TForm1 *m_form;
};

} // namespace

void TForm1::PrepareSignalView()
{
    SignalPoll = new HandlerTimer(QStringLiteral("SignalPoll"), 1000, [this] { SignalViewTimer(); }, this);
    SignalPoll->setEnabled(false);
    auto *clicks = new PictureClicks(this);
    for (QLabel *picture : {Signal0, Signal1, Signal2, Signal3, Signal4}) {
        picture->installEventFilter(clicks);
        picture->setCursor(Qt::PointingHandCursor);
        picture->setToolTip(QStringLiteral("Click for the signal view"));
    }
    // The keyboard's way in: the unit list's context menu (the menu key or Shift+F10).
    LBUnits->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(LBUnits, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        const QListWidgetItem *item = LBUnits->itemAt(pos);
        if (!item)
            item = LBUnits->currentItem();
        if (!item)
            return;
        const QByteArray unitId = ReplyParsing::unitIdFromEntry(item->text().toLatin1());
        QMenu menu(LBUnits);
        menu.setObjectName(QStringLiteral("UnitMenu"));
        QAction *open = menu.addAction(QStringLiteral("&Signal of unit %1...").arg(item->text()));
        open->setObjectName(QStringLiteral("OpenSignalView"));
        if (menu.exec(LBUnits->viewport()->mapToGlobal(pos)) == open)
            OpenSignalView(unitId);
    });
    auto *menuKey = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), LBUnits);
    menuKey->setContext(Qt::WidgetShortcut);
    connect(menuKey, &QShortcut::activated, this, [this] {
        const QListWidgetItem *item = LBUnits->currentItem();
        const QPoint pos = item ? LBUnits->visualItemRect(item).center() : QPoint(4, 4);
        emit LBUnits->customContextMenuRequested(pos);
    });
}

void TForm1::OpenSignalView(const QByteArray &unitId)
{
    if (unitId.isEmpty())
        return;
    if (SignalWindow && SignalWindow->unitId() != unitId)
        SignalWindow->close();
    if (!SignalWindow) {
        SignalWindow = new SignalView(unitId, this);
        connect(SignalWindow.data(), &SignalView::closed, this, [this] {
            // Back to the status timer's own pace.
            SignalPoll->setEnabled(false);
            SignalAskedMs = -1;
        });
    }
    SignalWindow->show();
    SignalWindow->raise();
    SignalWindow->activateWindow();
    SignalPoll->setEnabled(true);
}

bool TForm1::SignalViewPolls(const QByteArray &unitId) const
{
    return SignalWindow && SignalWindow->isVisible() && SignalWindow->unitId() == unitId && !Programming;
}

void TForm1::SignalViewTimer()
{
    // A run owns the link while it lasts; one request at a time.
    if (!SignalWindow || Programming || SignalPollUnderWay || m_terminating)
        return;
    SignalPollUnderWay = true;
    const QByteArray unitId = SignalWindow->unitId();
    SignalAskedMs = clockMs();
    try {
        SendCommandTo(unitId, ",#STATUS");
    } catch (const VeltraAbort &) {
        SignalPollUnderWay = false;
        throw;
    } catch (const VeltraError &) {
        // The status line says the send failed; the view asks again next second.
    }
    SignalPollUnderWay = false;
}

void TForm1::SignalViewHeard(const QByteArray &raw)
{
    // Only the view's unit's own answer to a request still open.
    if (!SignalWindow || SignalAskedMs < 0 || clockMs() - SignalAskedMs > SignalReplyValidMs
        || !UnitMessage::isReplyFrom(SignalWindow->unitId(), raw))
        return;
    SignalAskedMs = -1;
    SignalWindow->addStatus(ReadLinkStatus(raw), QDateTime::currentMSecsSinceEpoch());
}
