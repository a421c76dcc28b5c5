/*
 * Lays out chips in a flow, followed by trailing widgets, and lets the chips be dragged to a new
 * place or moved by accessibility actions. Each chip becomes a drag source with its index in the
 * payload, and the chips and the row itself are drop targets. The targets share one drop state,
 * whose changes move the marker, and one perform callback. Indexes are fixed when setChips runs,
 * so a new order needs a new call with new chips.
 */
#include "windows/chiprow.h"

#include "windows/flowrow.h"
#include "windows/tokenchip.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>

namespace {

// Starts a drag of a chip once the pointer moved far enough with the button
// down; the press and release then make no click.
class ChipDragSource : public QObject
{
public:
    ChipDragSource(QWidget *chip, QString payload) : QObject(chip), m_chip(chip), m_payload(std::move(payload))
    {
        chip->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Qt on X11 sends a double click's second press as MouseButtonDblClick
        // alone: a drag from it starts where that press was.
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
            // Kept in the chip's own coordinates: it is where the distance is measured from and
            // later the hot spot of the drag picture.
            auto *e = static_cast<QMouseEvent *>(event);
            if (e->button() == Qt::LeftButton)
                m_pressedAt = e->position().toPoint();
        } else if (event->type() == QEvent::MouseMove) {
            auto *e = static_cast<QMouseEvent *>(event);
            // The distance is the sum of both axes: with a start distance of 10, a move of 6 right
            // and 4 down starts the drag. Shorter moves pass on to the chip, so a slightly
            // unsteady click still works.
            if ((e->buttons() & Qt::LeftButton)
                && (e->position().toPoint() - m_pressedAt).manhattanLength() >= QApplication::startDragDistance()) {
                startDrag();
                return true;
            }
        }
        return false;
    }

private:
    void startDrag()
    {
        // Releasing the button state first makes the chip look unpressed in the picture grabbed
        // below.
        if (auto *button = qobject_cast<QAbstractButton *>(m_chip.data()))
            button->setDown(false);
        auto *drag = new QDrag(m_chip);
        auto *data = new QMimeData;
        data->setText(m_payload);
        drag->setMimeData(data);
        drag->setPixmap(m_chip->grab());
        drag->setHotSpot(m_pressedAt);
        // This returns only when the drag has ended. The drop may have replaced the chips by then,
        // so no member is used after it.
        drag->exec(Qt::MoveAction);
    }

    QPointer<QWidget> m_chip;
    QString m_payload;
    QPoint m_pressedAt;
};

// Holds a chip's reorder callbacks; found by the accessibility factory.
class ReorderActions : public QObject
{
public:
    ReorderActions(QWidget *chip, std::function<void()> left, std::function<void()> right)
        : QObject(chip), moveLeft(std::move(left)), moveRight(std::move(right))
    {
        // The class has no Q_OBJECT macro, so findChild can't tell it from another QObject by
        // type. The name alone identifies it, and no other direct child of a chip may bear it.
        setObjectName(QStringLiteral("tobrinel.reorder"));
    }
    std::function<void()> moveLeft;
    std::function<void()> moveRight;
};

const QString moveLeftName = QStringLiteral("Move left");
const QString moveRightName = QStringLiteral("Move right");

ReorderActions *reorderOf(QObject *object)
{
    return object ? object->findChild<ReorderActions *>(QStringLiteral("tobrinel.reorder"),
                                                         Qt::FindDirectChildrenOnly)
                  : nullptr;
}

class ReorderAccessible : public QAccessibleWidget
{
public:
    explicit ReorderAccessible(QWidget *w)
        : QAccessibleWidget(w, qobject_cast<QAbstractButton *>(w) ? QAccessible::Button : QAccessible::StaticText)
    {
    }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (qobject_cast<QAbstractButton *>(widget()))
            names.prepend(pressAction());
        return names << moveLeftName << moveRightName;
    }

    void doAction(const QString &name) override
    {
        // Looked up for each action, because setReorderActions can replace the object while this
        // interface lives on.
        ReorderActions *actions = reorderOf(widget());
        if (name == pressAction()) {
            if (auto *button = qobject_cast<QAbstractButton *>(widget()))
                button->click();
        } else if (name == moveLeftName && actions) {
            actions->moveLeft();
        } else if (name == moveRightName && actions) {
            actions->moveRight();
        } else {
            QAccessibleWidget::doAction(name);
        }
    }
};

QAccessibleInterface *reorderFactory(const QString &, QObject *object)
{
    // Null tells Qt to go on to its other factories, so widgets without reorder actions keep their
    // usual interface.
    if (object && object->isWidgetType() && reorderOf(object))
        return new ReorderAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

} // namespace

void setReorderActions(QWidget *chip, std::function<void()> moveLeft, std::function<void()> moveRight)
{
    static const bool installed = [] {
        QAccessible::installFactory(reorderFactory);
        return true;
    }();
    Q_UNUSED(installed);
    // The old object must go at once: with two of the same name, the lookup could return the
    // outdated callbacks.
    delete reorderOf(chip);
    new ReorderActions(chip, std::move(moveLeft), std::move(moveRight));
    // An interface made before the actions existed (a name set while the
    // chip was built) stays cached and would hide them: drop it.
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(chip);
    if (iface && !dynamic_cast<ReorderAccessible *>(iface))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
}

// False means there is no interface or it doesn't offer the name. True means only that the action
// was passed on, not that it changed something.
bool runAccessibleAction(QWidget *widget, const QString &name)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
    QAccessibleActionInterface *actions = iface ? iface->actionInterface() : nullptr;
    if (!actions || !actions->actionNames().contains(name))
        return false;
    actions->doAction(name);
    return true;
}

ChipRow::ChipRow(const QString &prefix, Perform perform, QWidget *parent)
    : QWidget(parent), m_prefix(prefix), m_perform(std::move(perform))
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_flow = new FlowRow(spacing, this);
    m_state = new TokenDropState(this);
    m_marker = new DropMarker(this);
    m_marker->hide();
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The function is called when the target needs it, not now, so it sees the number of chips at
    // that moment.
    new TokenDropTarget(this, [this] { return delegateFor(-1); }, m_state, m_perform);
    connect(m_state, &TokenDropState::changed, this, &ChipRow::placeMarker);
}

TokenDrop ChipRow::delegateFor(int index) const
{
    if (index < 0)
        return TokenDrop{-1, m_prefix, 0, int(m_chips.size())};
    return TokenDrop{index, m_prefix, m_widths.value(index, unmeasuredWidth), 0};
}

// Needs newly made chips: the previous ones are scheduled for deletion even if they appear in the
// new list. Trailing widgets stay.
void ChipRow::setChips(const QList<QWidget *> &chips)
{
    for (const QPointer<QWidget> &old : std::as_const(m_chips)) {
        if (!old)
            continue;
        m_flow->removeWidget(old);
        old->hide();
        // Deferred deletion lets a chip finish its own event when that event led here.
        old->deleteLater();
    }
    m_chips.clear();
    for (int i = 0; i < chips.size(); ++i) {
        QWidget *chip = chips[i];
        chip->setParent(this);
        // Inserting at i keeps the chips ahead of trailing widgets already in the flow: with one
        // present, two chips take places 0 and 1 and it moves to 2.
        m_flow->insertWidget(i, chip);
        m_chips << chip;
        chip->installEventFilter(this);
        new ChipDragSource(chip, TokenDrop::payload(m_prefix, i));
        new TokenDropTarget(chip, [this, i] { return delegateFor(i); }, m_state, m_perform);
        // setParent hides a widget, so it has to be shown again.
        chip->show();
    }
    orderFocus();
    placeMarker();
}

void ChipRow::addTrailing(QWidget *widget)
{
    widget->setParent(this);
    m_flow->addWidget(widget);
    m_trailing << widget;
    orderFocus();
}

void ChipRow::orderFocus()
{
    // A widget given a parent goes to the end of its window's focus chain,
    // after whatever follows the row (the palette below it): Tab goes
    // through the row in reading order instead, the chips then the trailing
    // widgets, each with what it holds, right after the row itself.
    QList<QWidget *> order;
    QList<QWidget *> items;
    for (const QPointer<QWidget> &chip : std::as_const(m_chips))
        if (chip)
            items << chip;
    items << m_trailing;
    for (QWidget *item : std::as_const(items)) {
        QWidget *w = item;
        // Walks the focus chain from the item through its descendants and stops at the first
        // widget outside it. The whole order is gathered before setTabOrder changes the chain
        // being walked.
        do {
            if (w->focusPolicy() != Qt::NoFocus)
                order << w;
            w = w->nextInFocusChain();
        } while (w != item && item->isAncestorOf(w));
    }
    if (order.isEmpty())
        return;
    // Qt places a widget after one that takes the focus only: the row
    // itself does not, and is made to for that moment.
    const Qt::FocusPolicy policy = focusPolicy();
    setFocusPolicy(Qt::TabFocus);
    QWidget *previous = this;
    for (QWidget *w : std::as_const(order)) {
        QWidget::setTabOrder(previous, w);
        previous = w;
    }
    setFocusPolicy(policy);
}

bool ChipRow::eventFilter(QObject *watched, QEvent *event)
{
    // Moves count too: a chip that wraps to another line may keep its width, yet the marker must
    // follow it.
    if (event->type() == QEvent::Resize || event->type() == QEvent::Move) {
        const int index = int(m_chips.indexOf(static_cast<QWidget *>(watched)));
        if (index >= 0) {
            m_widths[index] = static_cast<QWidget *>(watched)->width();
            placeMarker();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ChipRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeMarker();
}

// A slot is a gap between chips: with three chips, slot 1 is left of the second and slot 3 right
// of the last. Without a drop, or in an empty row, the marker is hidden.
void ChipRow::placeMarker()
{
    const auto &drop = m_state->drop();
    const int count = int(m_chips.size());
    QWidget *chip = nullptr;
    bool trailing = false;
    if (drop && drop->slot >= 0 && drop->slot < count) {
        chip = m_chips[drop->slot];
    } else if (drop && count > 0 && drop->slot == count) {
        chip = m_chips[count - 1];
        trailing = true;
    }
    if (!chip) {
        m_marker->hide();
        return;
    }
    const QRect g = chip->geometry();
    // QRect::right() is one less than the edge, hence the + 1. For a chip at 100 and 50 wide, the
    // marker starts at 97 before it, or ends at 153 after it.
    const int x = trailing ? g.right() + 1 - DropMarker::width + 3 : g.left() - 3;
    m_marker->move(x, g.top() + (g.height() - DropMarker::height) / 2);
    m_marker->show();
    // Chips added after the marker would otherwise cover it.
    m_marker->raise();
}
