// The scene's pointer input: hit testing, buttons and tiles, menus, hover,
// wheel scrolling and tool tips.
#include "tray/views/trayscene.h"

#include "ui/mainthread.h"

#include <QHelpEvent>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QToolTip>
#include <QWheelEvent>

namespace {

Q_LOGGING_CATEGORY(lcSceneInput, "tobrinel.tray.input", QtInfoMsg)

// A wheel notch moves three lines of 16 points, as list views do.
constexpr qreal kNotchStep = 48;

} // namespace

const TrayElement *TrayScene::hit(const TrayElement &e, const Context &c, QPointF p) const
{
    const Context inner = e.scroll ? inside(e, c) : c;
    for (auto it = e.children.crbegin(); it != e.children.crend(); ++it) {
        if (const TrayElement *found = hit(*it, inner, p))
            return found;
    }
    // A cover (a toast) takes the pointer even where it does nothing with it:
    // what lies under it is not reached.
    const bool covers = e.spot && e.spot->kind == TraySpot::Kind::cover;
    if (!e.takesInput || (!e.isInteractive() && e.help.isEmpty() && !covers) || e.opacity <= 0)
        return nullptr;
    if (c.clip && !c.clip->contains(p))
        return nullptr;
    const QRectF shown = animatedFrame(e.key, e.frame).translated(c.shift);
    if (e.hitShape)
        return e.hitShape->translated(shown.topLeft() - e.frame.topLeft()).contains(p) ? &e : nullptr;
    return shown.contains(p) ? &e : nullptr;
}

const TrayElement *TrayScene::elementAt(QPointF p) const
{
    return hit(m_root, {}, p);
}

const TrayElement *TrayScene::scrollerAt(QPointF p) const
{
    const TrayElement *found = nullptr;
    std::function<void(const TrayElement &, const Context &)> walk = [&](const TrayElement &e, const Context &c) {
        if (e.scroll) {
            const QRectF viewport = e.frame.translated(c.shift);
            if (viewport.contains(p) && (!c.clip || c.clip->contains(p)))
                found = &e; // the innermost wins: it is met last
        }
        const Context inner = e.scroll ? inside(e, c) : c;
        for (const TrayElement &child : e.children)
            walk(child, inner);
    };
    walk(m_root, {});
    return found;
}

void TrayScene::mousePressEvent(QMouseEvent *e)
{
    UI_ASSERT_MAIN_THREAD();
    m_clickModifiers = e->modifiers();
    const TrayElement *target = elementAt(e->position());
    if (e->button() == Qt::RightButton) {
        if (target && target->menu) {
            const auto items = target->menu();
            PopupMenu::show(items, e->globalPosition().toPoint());
        }
        return;
    }
    if (e->button() != Qt::LeftButton)
        return;
    m_afterDoubleClick = false;
    m_pressed = target && (target->onClick || target->onDoubleClick) ? std::optional(target->key) : std::nullopt;
    m_pressInside = m_pressed.has_value();
    update();
}

void TrayScene::mouseDoubleClickEvent(QMouseEvent *e)
{
    UI_ASSERT_MAIN_THREAD();
    const TrayElement *target = elementAt(e->position());
    qCDebug(lcSceneInput, "double click at %.1f,%.1f on %s%s", e->position().x(),
            e->position().y(), target ? qPrintable(target->key) : "nothing",
            target && target->onDoubleClick ? "" : ", which takes none");
    if (e->button() != Qt::LeftButton || !target || !target->onDoubleClick) {
        mousePressEvent(e);
        return;
    }
    // The second release of a double click is no single click.
    m_afterDoubleClick = true;
    m_pressed = target->key;
    m_pressInside = true;
    const std::function<void()> action = target->onDoubleClick;
    action();
}

void TrayScene::mouseReleaseEvent(QMouseEvent *e)
{
    UI_ASSERT_MAIN_THREAD();
    if (e->button() != Qt::LeftButton)
        return;
    m_clickModifiers = e->modifiers();
    const std::optional<QString> pressed = std::exchange(m_pressed, std::nullopt);
    m_pressInside = false;
    update();
    if (!pressed || std::exchange(m_afterDoubleClick, false))
        return;
    const TrayElement *target = elementAt(e->position());
    if (!target || target->key != *pressed || !target->onClick)
        return;
    const std::function<void()> action = target->onClick;
    action();
}

void TrayScene::mouseMoveEvent(QMouseEvent *e)
{
    if (m_pressed) {
        const TrayElement *target = elementAt(e->position());
        const bool inside = target && target->key == *m_pressed;
        if (inside != m_pressInside) {
            m_pressInside = inside;
            update();
        }
    }
    updateHover(e->position());
}

void TrayScene::leaveEvent(QEvent *)
{
    setHovered(std::nullopt);
}

void TrayScene::updateHover(QPointF p)
{
    // The innermost element tracking hover that holds the one under the
    // pointer: a tile stays hovered over its own buttons.
    const TrayElement *target = elementAt(p);
    std::optional<QString> hovered;
    if (target) {
        std::vector<const TrayElement *> path;
        std::function<bool(const TrayElement &)> find = [&](const TrayElement &e) {
            path.push_back(&e);
            if (&e == target)
                return true;
            for (const TrayElement &child : e.children) {
                if (find(child))
                    return true;
            }
            path.pop_back();
            return false;
        };
        find(m_root);
        for (auto it = path.crbegin(); it != path.crend() && !hovered; ++it) {
            if ((*it)->tracksHover || (*it)->onHover)
                hovered = (*it)->key;
        }
    }
    setHovered(hovered);
}

void TrayScene::setHovered(std::optional<QString> key)
{
    if (key == m_hovered)
        return;
    const std::optional<QString> old = std::exchange(m_hovered, key);
    // Copies: a call may change what the tree holds.
    std::function<void(bool)> left, entered;
    if (const TrayElement *e = old ? element(*old) : nullptr)
        left = e->onHover;
    if (const TrayElement *e = key ? element(*key) : nullptr)
        entered = e->onHover;
    if (left)
        left(false);
    if (entered)
        entered(true);
    // Views may show more under the pointer (a tile's discard button); what
    // they read of the tray is unchanged, so a view's own layout holds.
    TrayScene::scheduleLayout();
    update();
}

void TrayScene::wheelEvent(QWheelEvent *e)
{
    const TrayElement *scroller = scrollerAt(e->position());
    if (!scroller) {
        e->ignore();
        return;
    }
    const QPointF delta = !e->pixelDelta().isNull() ? QPointF(e->pixelDelta())
                                                    : QPointF(e->angleDelta()) / 120.0 * kNotchStep;
    // A sideways list also takes the common vertical wheel.
    const qreal amount = scroller->scroll->axis == Qt::Vertical ? delta.y() : (delta.x() != 0 ? delta.x() : delta.y());
    setScrollOffset(scroller->key, scrollOffset(scroller->key) - amount);
    e->accept();
}

bool TrayScene::event(QEvent *e)
{
    if (e->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(e);
        const TrayElement *target = elementAt(help->pos());
        if (target && !target->help.isEmpty()) {
            QToolTip::showText(help->globalPos(), target->help, this, shownFrame(target->key).value_or(QRectF()).toRect());
        } else {
            QToolTip::hideText();
            e->ignore();
        }
        return true;
    }
    return QWidget::event(e);
}

void TrayScene::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    scheduleLayout();
}
