/*
 * Turns drag events on a widget into an insertion slot in a row of items and, on a drop, into a
 * queued call with the dropped index and that slot. For a move, leave or drop the event filter
 * asks its delegate callback for a fresh TokenDrop. Moves and leaves pass the stored slot through
 * it and store the result, and a drop takes the stored slot before clearing it. The owner kept
 * with a slot decides which delegate may replace or clear it.
 */
#include "windows/tokendrop.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMetaObject>
#include <QMimeData>
#include <QPointer>
#include <QWidget>

#include <limits>

int TokenDrop::slotAt(qreal x) const
{
    if (owner < 0)
        return endSlot;
    // Chip 3 at width 40 gives slot 3 for x = 19 and slot 4 for x = 20.
    return x < width / 2 ? owner : owner + 1;
}

std::optional<TokenDrop::Slot> TokenDrop::updated(const std::optional<Slot> &drop, qreal x) const
{
    // Without this, a move over the row would replace a chip's slot with the end slot.
    if (owner < 0 && drop && drop->owner >= 0)
        return drop;
    const Slot next{slotAt(x), owner};
    return next;
}

std::optional<TokenDrop::Slot> TokenDrop::exited(const std::optional<Slot> &drop) const
{
    // With slot 4 set by chip 3, a leave from chip 2 keeps it and a leave from chip 3 clears it.
    if (drop && drop->owner == owner)
        return std::nullopt;
    return drop;
}

std::optional<qint64> TokenDrop::payloadIndex(QStringView text, QStringView prefix)
{
    if (!text.startsWith(prefix))
        return std::nullopt;
    QStringView rest = text.mid(prefix.size());
    bool negative = false;
    // One sign at most: "+-3" fails below, because its second sign is not a digit.
    if (!rest.isEmpty() && (rest.front() == u'+' || rest.front() == u'-')) {
        negative = rest.front() == u'-';
        rest = rest.mid(1);
    }
    if (rest.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    for (const QChar c : rest) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c.unicode() - u'0';
        // Tested before multiplying, so the sum cannot overflow: after 922337203685477580 a 7
        // still fits and an 8 does not.
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

QString TokenDrop::payload(const QString &prefix, int index)
{
    return prefix + QString::number(index);
}

void TokenDropState::setDrop(const std::optional<TokenDrop::Slot> &drop)
{
    // Moves within the same half of a chip give an equal slot and send no signal.
    if (drop == m_drop)
        return;
    m_drop = drop;
    emit changed();
}

TokenDropTarget::TokenDropTarget(QWidget *target, std::function<TokenDrop()> delegate, TokenDropState *state,
                                 Perform perform)
    : QObject(target), m_delegate(std::move(delegate)), m_state(state), m_perform(std::move(perform))
{
    target->setAcceptDrops(true);
    target->installEventFilter(this);
}

bool TokenDropTarget::eventFilter(QObject *, QEvent *event)
{
    switch (event->type()) {
    case QEvent::DragEnter: {
        auto *e = static_cast<QDragEnterEvent *>(event);
        if (e->mimeData()->hasText()) {
            e->setDropAction(Qt::MoveAction);
            e->accept();
        } else {
            e->ignore();
        }
        return true;
    }
    case QEvent::DragMove: {
        auto *e = static_cast<QDragMoveEvent *>(event);
        m_state->setDrop(m_delegate().updated(m_state->drop(), e->position().x()));
        e->setDropAction(Qt::MoveAction);
        e->accept();
        return true;
    }
    case QEvent::DragLeave:
        m_state->setDrop(m_delegate().exited(m_state->drop()));
        return true;
    case QEvent::Drop: {
        auto *e = static_cast<QDropEvent *>(event);
        const TokenDrop delegate = m_delegate();
        // Read before the state is cleared; the drop position serves only when no slot is stored.
        const int slot = m_state->drop() ? m_state->drop()->slot : delegate.slotAt(e->position().x());
        m_state->setDrop(std::nullopt);
        if (!e->mimeData()->hasText()) {
            e->ignore();
            return true;
        }
        e->setDropAction(Qt::MoveAction);
        e->accept();
        const auto index = TokenDrop::payloadIndex(e->mimeData()->text(), delegate.prefix);
        if (index) {
            // After the drag has ended: the perform may rebuild the chip
            // whose event this is.
            QMetaObject::invokeMethod(
                m_state, [perform = m_perform, index = *index, slot] { perform(index, slot); }, Qt::QueuedConnection);
        }
        return true;
    }
    default:
        return false;
    }
}
