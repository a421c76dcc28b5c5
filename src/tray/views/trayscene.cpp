/*
 * Turns changes in the controller, settings and model into layout passes, and draws the element
 * tree those passes build. Notifications go through scheduleLayout or thumbnailsArrived into
 * askForPass, which queues one layoutPass; beforePaint and layoutNow can run it sooner. A pass
 * builds the new tree, starts the transition from the old one, then settles scroll offsets, hit
 * spots, child widgets and the area to repaint. That order matters, because the transition reads
 * the old tree with its old offsets. Walks over the tree carry a Context with the scroll shift and
 * clip, and elements, scrollers and kept widgets are matched between passes by key.
 */
#include "tray/views/trayscene.h"

#include "app/appmodel.h"
#include "platform/platform.h"
#include "tray/controller/traycontroller.h"
#include "tray/views/trayaccessible.h"
#include "ui/mainthread.h"
#include "ui/motion.h"
#include "ui/theme.h"

#include <QMetaMethod>
#include <QMetaProperty>
#include <QPainter>
#include <QVariantAnimation>

namespace {

// Collects layout frames by key, before any scrolling or animation. Where two elements share a
// key, the one visited later replaces the earlier.
void flatten(const TrayElement &e, QHash<QString, QRectF> &out)
{
    forEachElement(e, [&](const TrayElement &x) { out.insert(x.key, x.frame); });
}

// Mixes position and size separately: x from 0 to 40 at t = 0.25 gives 10. A t outside 0..1 is not
// clamped and runs past the ends.
QRectF lerp(const QRectF &a, const QRectF &b, qreal t)
{
    auto mix = [t](qreal x, qreal y) { return x + (y - x) * t; };
    return QRectF(mix(a.x(), b.x()), mix(a.y(), b.y()), mix(a.width(), b.width()), mix(a.height(), b.height()));
}

// These three read a rectangle along a scroller's axis, so that the scrolling code is written once
// for both directions.
qreal along(const QRectF &r, Qt::Orientation axis) { return axis == Qt::Vertical ? r.top() : r.left(); }
qreal lengthAlong(const QRectF &r, Qt::Orientation axis) { return axis == Qt::Vertical ? r.height() : r.width(); }
qreal endAlong(const QRectF &r, Qt::Orientation axis) { return axis == Qt::Vertical ? r.bottom() : r.right(); }

} // namespace

TrayScene::TrayScene(TrayController &controller, QWidget *parent)
    : QWidget(parent), m_controller(&controller), m_spots(controller)
{
    UI_ASSERT_MAIN_THREAD();
    installTrayAccessibility();
    setMouseTracking(true);
    // Property notifications cover the controller and its settings; the model reports through its
    // one trayChanged signal instead.
    observe(&controller);
    observe(&controller.model().settings());
    connect(&controller.model(), &AppModel::trayChanged, this, &TrayScene::scheduleLayout);
}

// The controller is held by a QPointer because it may be destroyed before the scene; there is then
// nobody to release the thumbnails to.
TrayScene::~TrayScene()
{
    for (auto &[key, s] : m_scrolls)
        s.barTimer.cancel();
    if (m_controller)
        m_controller->releaseThumbnails(this);
}

QImage TrayScene::thumbnail(const QUuid &capture, const QRectF &frame, bool fills)
{
    if (!m_controller)
        return {};
    QImage image = m_controller->thumbnail(capture, CaptureThumb::Use{frame.size(), fills, devicePixelRatioF()}, this)
                       .value_or(QImage());
    // Every ask is recorded, even one that got no picture yet (cache key 0). changedThumbnails
    // compares these lists index by index, so the order of asking is part of the record.
    m_thumbnailsAsked.push_back(ThumbnailAsk{capture, frame, image.cacheKey()});
    return image;
}

// Must not be called once the controller is gone: unlike the other uses of m_controller here, this
// one does not test it.
TrayController &TrayScene::controller() const
{
    return *m_controller;
}

// Connects the notify signal of each property the object's own class declares; starting at
// propertyOffset leaves out inherited ones. Properties that share a signal cause repeated calls,
// which askForPass folds into one pass.
void TrayScene::observe(QObject *object)
{
    const QMetaObject *mo = object->metaObject();
    // The slots are looked up by signature text, so renaming either one compiles but leaves these
    // connections unmade. Both must stay declared as slots.
    const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("scheduleLayout()"));
    const QMetaMethod arrived = metaObject()->method(metaObject()->indexOfSlot("thumbnailsArrived()"));
    for (int i = mo->propertyOffset(); i < mo->propertyCount(); ++i) {
        const QMetaProperty property = mo->property(i);
        if (!property.hasNotifySignal())
            continue;
        // The controller's "thumbnails" property alone takes the cheaper route, since its change
        // need not move anything.
        const bool thumbnails = object == m_controller.data() && qstrcmp(property.name(), "thumbnails") == 0;
        connect(object, property.notifySignal(), this, thumbnails ? arrived : slot);
    }
}

void TrayScene::setBuilder(Builder builder)
{
    m_builder = std::move(builder);
    scheduleLayout();
}

void TrayScene::scheduleLayout()
{
    // Clearing the flag even when a pass is already pending turns a pass queued for thumbnails
    // into a full one.
    m_onlyThumbnailsChanged = false;
    askForPass();
}

void TrayScene::thumbnailsArrived()
{
    // Worked out before askForPass, which sets m_layoutPending. With no pass pending this one is
    // for thumbnails alone; with a full pass pending the result is false, so the full pass is not
    // downgraded.
    const bool only = !m_layoutPending || m_onlyThumbnailsChanged;
    askForPass();
    m_onlyThumbnailsChanged = only;
}

void TrayScene::askForPass()
{
    if (m_layoutPending)
        return;
    m_layoutPending = true;
    // The queued call tests m_layoutPending again because beforePaint or layoutNow may have done
    // the pass meanwhile; it then does nothing. The exchange hands the flag to this pass and
    // resets it for the next.
    QMetaObject::invokeMethod(this, [self = QPointer<TrayScene>(this)] {
        if (self && self->m_layoutPending)
            self->layoutPass(std::exchange(self->m_onlyThumbnailsChanged, false));
    }, Qt::QueuedConnection);
}

void TrayScene::beforePaint()
{
    UI_ASSERT_MAIN_THREAD();
    // Thumbnails made by now are drawn in this paint, not in a second one
    // after it: their news may still be waiting behind the paint.
    if (m_controller)
        m_controller->landFinishedThumbnails();
    if (m_layoutPending)
        layoutPass(std::exchange(m_onlyThumbnailsChanged, false));
}

void TrayScene::layoutNow()
{
    // A forced pass counts as a full one. The queued call that may still be waiting finds
    // m_layoutPending cleared by layoutPass and skips.
    m_onlyThumbnailsChanged = false;
    layoutPass(false);
}

void TrayScene::layoutPass(bool onlyThumbnailsChanged)
{
    UI_ASSERT_MAIN_THREAD();
    // Cleared before the builder runs, so a change reported during the pass asks for another pass
    // instead of being lost.
    m_layoutPending = false;
    m_keptAsked.clear();
    // The thumbnails this pass asks for are the ones the scene draws. The
    // tray is hidden most of the day: it keeps them through the quiet
    // release, so that it is drawn whole the moment it shows.
    std::vector<ThumbnailAsk> askedBefore = std::exchange(m_thumbnailsAsked, {});
    if (m_controller)
        m_controller->beginThumbnailPass(this, ThumbnailDemand::WhenHidden::keep);
    // The builder calls thumbnail() and keepWidget(), which fill m_thumbnailsAsked and
    // m_keptAsked; both were emptied above so that they describe this pass alone. The thumbnail
    // pass is opened before it and closed right after.
    TrayElement next = m_builder ? m_builder(QSizeF(size())) : TrayElement{};
    if (m_controller)
        m_controller->endThumbnailPass(this);
    // Drops widgets the builder did not ask for, and entries whose widget was destroyed elsewhere.
    // The widget is hidden at once, since deleteLater removes it only when control returns to the
    // event loop.
    for (auto it = m_kept.begin(); it != m_kept.end();) {
        if (m_keptAsked.contains(it.key()) && it.value()) {
            ++it;
            continue;
        }
        if (QWidget *w = it.value().data()) {
            w->hide();
            w->deleteLater();
        }
        it = m_kept.erase(it);
    }
    // A pass for thumbnails alone that moved nothing repaints only them.
    const bool settled = !m_transition && m_leaving.empty() && !m_crossFade;
    const bool onlyPictures = onlyThumbnailsChanged && settled && sameFrames(m_root, next);
    // Has to run while m_root is still the old tree and m_scrolls still holds the old offsets:
    // what leaves is placed by them.
    startTransition(m_root, next);
    m_root = std::move(next);

    // Scrollers keep their offsets by key; those gone from the tree go.
    placeScrolls(m_root, {});
    for (auto it = m_scrolls.begin(); it != m_scrolls.end();) {
        bool present = false;
        forEachElement(m_root, [&](const TrayElement &e) { present = present || (e.scroll && e.key == it->first); });
        if (present) {
            ++it;
            continue;
        }
        it->second.barTimer.cancel();
        if (it->second.animation)
            it->second.animation->stop();
        it = m_scrolls.erase(it);
    }
    publishSpots();
    placeWidgets();
    trayAccessibilityChanged(this);
    // m_transition is tested again because startTransition may just have begun an animation, which
    // needs the whole scene drawn.
    const std::optional<QRegion> changed =
        onlyPictures && !m_transition ? changedThumbnails(askedBefore) : std::nullopt;
    if (changed)
        update(*changed);
    else
        update();
    tellShown();
}

// Compares child counts before indexing, so both lists can be walked together. It ignores what an
// element paints; a pass asked for by anything but thumbnails repaints everything anyway.
bool TrayScene::sameFrames(const TrayElement &a, const TrayElement &b)
{
    if (a.key != b.key || a.frame != b.frame || a.opacity != b.opacity || a.children.size() != b.children.size()
        || a.hitShape.has_value() != b.hitShape.has_value() || a.scroll.has_value() != b.scroll.has_value())
        return false;
    for (std::size_t i = 0; i < a.children.size(); ++i) {
        if (!sameFrames(a.children[i], b.children[i]))
            return false;
    }
    return true;
}

std::optional<QRegion> TrayScene::changedThumbnails(const std::vector<ThumbnailAsk> &before) const
{
    // The frames whose picture is another now; none where the asks differ
    // in anything else (then the whole scene is drawn again).
    if (before.size() != m_thumbnailsAsked.size())
        return std::nullopt;
    // Changed pictures are located by frame, so a builder has to pass thumbnail() the exact frame
    // of the element that draws it. If no element matches, the whole scene is repainted.
    std::vector<QRectF> frames;
    for (std::size_t i = 0; i < before.size(); ++i) {
        const ThumbnailAsk &was = before[i];
        const ThumbnailAsk &now = m_thumbnailsAsked[i];
        if (was.capture != now.capture || was.frame != now.frame)
            return std::nullopt;
        if (was.image != now.image)
            frames.push_back(now.frame);
    }
    // Where each is drawn: the element of that frame, moved by the
    // scrolling around it and cut to its scroller.
    QRegion region;
    std::vector<bool> found(frames.size(), false);
    std::function<void(const TrayElement &, const Context &)> walk = [&](const TrayElement &e, const Context &c) {
        for (std::size_t i = 0; i < frames.size(); ++i) {
            if (e.frame != frames[i])
                continue;
            // Marked even when the element is scrolled out of view: it is accounted for but adds
            // nothing to the region.
            found[i] = true;
            const QRectF shown = visiblePart(e.frame.translated(c.shift), c.clip);
            // The aligned rectangle already covers partial pixels; one more on each side leaves
            // room for antialiased edges.
            if (!shown.isNull())
                region += shown.toAlignedRect().adjusted(-1, -1, 1, 1);
        }
        const Context inner = e.scroll ? inside(e, c) : c;
        for (const TrayElement &child : e.children)
            walk(child, inner);
    };
    walk(m_root, {});
    if (std::find(found.cbegin(), found.cend(), false) != found.cend())
        return std::nullopt;
    return region;
}

// Called from a builder, which must ask again in every pass to keep the widget. `make` runs on the
// first ask, or again if the widget was destroyed elsewhere, and must not return null. The scene
// becomes the parent.
QWidget *TrayScene::keepWidget(const QString &key, const std::function<QWidget *()> &make)
{
    m_keptAsked.insert(key);
    QPointer<QWidget> &kept = m_kept[key];
    if (!kept) {
        kept = make();
        kept->setParent(this);
    }
    return kept.data();
}

// Calls onShown when an element comes into view, not on each pass: a key seen last time is
// skipped, and one that scrolled away and returned is told again.
void TrayScene::tellShown()
{
    QSet<QString> shown;
    std::vector<std::function<void()>> calls;
    std::function<void(const TrayElement &, const Context &)> walk = [&](const TrayElement &e, const Context &c) {
        if (e.onShown && !visiblePart(e.frame.translated(c.shift), c.clip).isNull()
            && e.frame.translated(c.shift).intersects(QRectF(rect()))) {
            shown.insert(e.key);
            if (!m_shownKeys.contains(e.key))
                calls.push_back(e.onShown);
        }
        const Context inner = e.scroll ? inside(e, c) : c;
        for (const TrayElement &child : e.children)
            walk(child, inner);
    };
    walk(m_root, {});
    // The keys are stored and the walk is over before any callback runs, so a callback that
    // scrolls or lays out again neither disturbs the walk nor gets told twice for the same
    // appearance.
    m_shownKeys = std::move(shown);
    for (const auto &call : calls)
        call();
}

// Chooses between going on with a running cross-fade, starting one, jumping to the new layout, and
// moving to it. The two trees are compared by key.
void TrayScene::startTransition(const TrayElement &old, const TrayElement &now)
{
    QHash<QString, QRectF> oldFrames, newFrames;
    flatten(old, oldFrames);
    flatten(now, newFrames);
    if (m_crossFade && m_transition && !switchesContent()) {
        continueCrossFade(old, now);
        return;
    }
    if (m_transition)
        m_transition->stop();
    // Deleted now rather than left to DeleteWhenStopped, which defers it: m_transition has to read
    // null at once, as later tests take a non-null pointer for a running animation.
    delete m_transition.data();
    if (Motion::isAllowed() && !oldFrames.isEmpty() && switchesContent()) {
        startCrossFade(old, now);
        return;
    }
    if (!Motion::isAllowed() || oldFrames.isEmpty() || !animatesLayout()) {
        endTransition();
        return;
    }
    m_crossFade = false;
    // Movement starts from where things are drawn now, not from the old layout. If an element
    // going from x = 0 to 100 is interrupted halfway, it starts at 50. This reads the previous
    // m_from and m_progress, so both are replaced only further down.
    QHash<QString, QRectF> from;
    for (auto it = oldFrames.cbegin(); it != oldFrames.cend(); ++it)
        from.insert(it.key(), animatedFrame(it.key(), it.value()));
    // What comes fades in; its subtree comes with it and does not fade (or
    // scale) again on its own, so nothing reaches full opacity late.
    QSet<QString> entering;
    // Stops at the first new element on each branch, so only the top of an arriving subtree is
    // listed. Its children get its fade through the opacity paintElement hands down.
    std::function<void(const TrayElement &)> comes = [&](const TrayElement &e) {
        const bool stillComing = m_entering.contains(e.key) && m_progress < 1; // it goes on fading
        if (!oldFrames.contains(e.key) || stillComing) {
            entering.insert(e.key);
            return;
        }
        for (const TrayElement &child : e.children)
            comes(child);
    };
    comes(now);
    // What leaves fades where it stood; its subtree goes with it.
    std::vector<Ghost> leaving;
    m_leavingFrames.clear();
    // The context is followed through the old tree so that each ghost keeps the scroll shift and
    // clip it had. The walk stops at the topmost element that left, as its ghost carries the
    // subtree.
    std::function<void(const TrayElement &, const Context &)> gone = [&](const TrayElement &e, const Context &c) {
        if (!newFrames.contains(e.key)) {
            leaving.push_back(ghostOf(e, c));
            return;
        }
        const Context inner = e.scroll ? inside(e, c) : c;
        for (const TrayElement &child : e.children)
            gone(child, inner);
    };
    gone(old, {});
    m_from = std::move(from);
    m_entering = std::move(entering);
    m_leaving = std::move(leaving);
    m_progress = 0;

    auto *animation = new MotionAnimation(this);
    animation->setCurve(Motion::tray());
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_progress = v.toReal();
        // Child widgets are not drawn by paintEvent, so they are moved at each step to stay with
        // the painted elements.
        placeWidgets();
        update();
    });
    connect(animation, &QVariantAnimation::finished, this, [this] {
        endTransition();
        update();
    });
    m_transition = animation;
    animation->run(QAbstractAnimation::DeleteWhenStopped);
}

void TrayScene::endTransition()
{
    m_progress = 1;
    m_crossFade = false;
    m_fadeMs = 0;
    m_from.clear();
    m_entering.clear();
    m_leaving.clear();
    m_leavingFrames.clear();
}

// An element with no starting frame, such as one just entering, stands at its final place and does
// not travel.
QRectF TrayScene::animatedFrame(const QString &key, const QRectF &final) const
{
    if (m_progress >= 1)
        return final;
    const auto it = m_from.constFind(key);
    return it == m_from.cend() ? final : lerp(*it, final, m_progress);
}

// An ordinary transition fades in with the movement, while a cross-fade goes by elapsed time
// because its incoming part starts late.
qreal TrayScene::appearance(const QString &key) const
{
    if (m_progress >= 1 || !m_entering.contains(key))
        return 1;
    return m_crossFade ? CrossFade::coming(m_fadeMs) : m_progress;
}

// Gives the context for a scroller's children; `scroller.scroll` must be set. The viewport moves
// with outer scrolling but not with its own offset. With a frame from y = 100 to 300 and offset
// 30, a child at y = 150 is drawn at 120 and cut to 100..300. Nested shifts add up and nested
// clips intersect.
TrayScene::Context TrayScene::inside(const TrayElement &scroller, const Context &outer) const
{
    const auto it = m_scrolls.find(scroller.key);
    const qreal offset = it == m_scrolls.end() ? 0 : it->second.offset;
    Context c;
    const QRectF viewport = scroller.frame.translated(outer.shift);
    c.clip = outer.clip ? viewport.intersected(*outer.clip) : viewport;
    const Qt::Orientation axis = scroller.scroll->axis;
    c.shift = outer.shift + (axis == Qt::Vertical ? QPointF(0, -offset) : QPointF(-offset, 0));
    return c;
}

void TrayScene::placeScrolls(const TrayElement &e, const Context &c)
{
    if (e.scroll) {
        Scroll &s = m_scrolls[e.key];
        s.axis = e.scroll->axis;
        s.indicator = e.scroll->indicator;
        s.viewport = e.frame.translated(c.shift);
        // Starting from the viewport's own end keeps the overhang from going below zero when the
        // content is short. With a viewport ending at 300 and content at 420 the overhang is 120,
        // and a kept offset of 150 is pulled back to 120.
        qreal end = endAlong(e.frame, s.axis);
        for (const TrayElement &child : e.children)
            forEachElement(child, [&](const TrayElement &x) { end = std::max(end, endAlong(x.frame, s.axis)); });
        s.overhang = end - endAlong(e.frame, s.axis);
        s.offset = std::clamp<qreal>(s.offset, 0, s.overhang);
    }
    // Comes after the offset is clamped, because inside() reads it from m_scrolls to place nested
    // scrollers.
    const Context inner = e.scroll ? inside(e, c) : c;
    for (const TrayElement &child : e.children)
        placeScrolls(child, inner);
}

void TrayScene::publishSpots()
{
    QList<SpotReporter::Entry> entries;
    collectSpots(m_root, {}, entries);
    m_spots.update(entries);
}

void TrayScene::collectSpots(const TrayElement &e, const Context &c, QList<SpotReporter::Entry> &out) const
{
    // The layout's own frames, not where an animation has them yet.
    if (e.spot)
        out.append({e.key, *e.spot, visiblePart(e.frame.translated(c.shift), c.clip)});
    const Context inner = e.scroll ? inside(e, c) : c;
    for (const TrayElement &child : e.children)
        collectSpots(child, inner, out);
}

void TrayScene::placeWidgets()
{
    QSet<QWidget *> placed;
    placeWidgets(m_root, {}, placed);
    // Hides what the previous call placed and this one did not. A widget that has since moved to
    // another parent is left alone.
    for (QWidget *w : std::as_const(m_widgets)) {
        if (!placed.contains(w) && w->parentWidget() == this)
            w->hide();
    }
    m_widgets = placed;
}

void TrayScene::placeWidgets(const TrayElement &e, const Context &c, QSet<QWidget *> &placed)
{
    if (QWidget *w = e.widget.data()) {
        if (w->parentWidget() != this)
            w->setParent(this);
        const QRectF shown = animatedFrame(e.key, e.frame).translated(c.shift);
        // The widget gets its full rectangle, not one cut to the scroller; it is hidden only when
        // no part of it is left inside the clip.
        w->setGeometry(shown.toAlignedRect());
        w->setVisible(!visiblePart(shown, c.clip).isNull());
        placed.insert(w);
    }
    const Context inner = e.scroll ? inside(e, c) : c;
    for (const TrayElement &child : e.children)
        placeWidgets(child, inner, placed);
}

void TrayScene::paintEvent(QPaintEvent *)
{
    UI_ASSERT_MAIN_THREAD();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintElement(p, m_root, {}, 1);
    // Ghosts are drawn after the tree and so over it, and scroll bars over both.
    for (const Ghost &ghost : m_leaving)
        paintGhost(p, ghost.element, ghost.clip, leavingOpacity());
    for (const auto &[key, s] : m_scrolls) {
        if (!s.indicator || !s.barShown || s.overhang <= 0)
            continue;
        const qreal viewport = lengthAlong(s.viewport, s.axis);
        // The bar's share of the viewport is the viewport's share of the content, at least 24
        // long. For a viewport of 200 and overhang of 120 it is 200 * 200 / 320 = 125; at the full
        // offset it starts at 75 and ends exactly at 200.
        const qreal bar = std::max<qreal>(24, viewport * viewport / (viewport + s.overhang));
        const qreal at = (viewport - bar) * s.offset / s.overhang;
        const QRectF r = s.axis == Qt::Vertical
            ? QRectF(s.viewport.right() - 6, s.viewport.top() + at, 3, bar)
            : QRectF(s.viewport.left() + at, s.viewport.bottom() - 6, bar, 3);
        QColor c = Theme::foreground();
        c.setAlphaF(0.35);
        p.fillPath(continuousRoundedRect(r, 1.5), c);
    }
}

// `opacity` is the product of the parents' opacities. With `throughLayer` false the element is
// drawn directly even if its layer is active; its children take the default and still use their
// own layers.
void TrayScene::paintElement(QPainter &p, const TrayElement &e, const Context &c, qreal opacity,
                              bool throughLayer) const
{
    // QPainter's opacity is absolute, not cumulative, so the product is built here and handed
    // down: a parent at 0.5 with a child of 0.8 draws the child at 0.4. At zero the whole subtree
    // is skipped.
    const qreal alpha = opacity * e.opacity * appearance(e.key);
    if (alpha <= 0)
        return;
    const QRectF shown = animatedFrame(e.key, e.frame).translated(c.shift);
    if (throughLayer && e.layer && e.layer->active && e.layer->active()) {
        paintLayer(p, e, c, shown, opacity);
        return;
    }
    p.save();
    // Set before the scale below, so the scroller's edge does not shrink with an element scaling
    // in.
    if (c.clip)
        p.setClipRect(*c.clip, Qt::IntersectClip);
    if (e.scalesInAndOut && appearance(e.key) < 1)
        p.setTransform(insertTransform(e, shown, appearance(e.key)), true);
    p.setOpacity(alpha);
    if (e.paint) {
        const bool pressed = m_pressed == e.key && m_pressInside;
        e.paint(p, {shown, m_hovered == e.key, pressed});
    }
    const Context inner = e.scroll ? inside(e, c) : c;
    for (const TrayElement &child : e.children)
        paintElement(p, child, inner, alpha);
    // Restored after the children, so they are drawn under the same scale as their parent.
    p.restore();
}

QTransform TrayScene::insertTransform(const TrayElement &e, const QRectF &shown, qreal appearance)
{
    if (!e.scalesInAndOut || appearance >= 1)
        return {};
    // Runs from insertScale up to 1: with insertScale 0.8, half appeared gives 0.9. The
    // translations around the scale keep the anchor point fixed.
    const qreal s = e.insertScale + (1 - e.insertScale) * std::max<qreal>(0, appearance);
    const QPointF anchor = e.scalesFromTop ? QPointF(shown.center().x(), shown.top()) : shown.center();
    QTransform t;
    t.translate(anchor.x(), anchor.y());
    t.scale(s, s);
    t.translate(-anchor.x(), -anchor.y());
    return t;
}

// The first match in tree order wins. The pointer leads into m_root, so it must not be kept past
// the next layout pass.
const TrayElement *TrayScene::element(const QString &key) const
{
    const TrayElement *found = nullptr;
    forEachElement(m_root, [&](const TrayElement &e) {
        if (!found && e.key == key)
            found = &e;
    });
    return found;
}

// Gives the scrolling around the element, without the element's own if it is a scroller itself.
std::optional<TrayScene::Context> TrayScene::contextOf(const QString &key) const
{
    std::optional<Context> found;
    std::function<void(const TrayElement &, const Context &)> walk = [&](const TrayElement &e, const Context &c) {
        if (found)
            return;
        if (e.key == key) {
            found = c;
            return;
        }
        const Context inner = e.scroll ? inside(e, c) : c;
        for (const TrayElement &child : e.children)
            walk(child, inner);
    };
    walk(m_root, {});
    return found;
}

// The frame is not cut to the scroller, so it may lie outside the visible viewport.
std::optional<QRectF> TrayScene::shownFrame(const QString &key) const
{
    const TrayElement *e = element(key);
    const std::optional<Context> c = contextOf(key);
    if (!e || !c)
        return std::nullopt;
    return animatedFrame(key, e->frame).translated(c->shift);
}

QStringList TrayScene::accessibleKeys() const
{
    QStringList keys;
    forEachElement(m_root, [&](const TrayElement &e) {
        if (e.role != QAccessible::NoRole)
            keys.append(e.key);
    });
    return keys;
}

// Scrolling -----------------------------------------------------------------------

qreal TrayScene::scrollOffset(const QString &scroller) const
{
    const auto it = m_scrolls.find(scroller);
    return it == m_scrolls.end() ? 0 : it->second.offset;
}

void TrayScene::setScrollOffset(const QString &scroller, qreal offset)
{
    UI_ASSERT_MAIN_THREAD();
    const auto it = m_scrolls.find(scroller);
    if (it == m_scrolls.end())
        return;
    Scroll &s = it->second;
    // An offset that clamps to the present one ends here, so pushing against either end neither
    // shows the bar nor emits scrolledTo.
    const qreal clamped = std::clamp<qreal>(offset, 0, std::max<qreal>(0, s.overhang));
    if (clamped == s.offset)
        return;
    s.offset = clamped;
    scrolled(scroller);
}

// Follows up a changed offset without a layout pass: the tree stays as it is, and only what
// depends on the shift is worked out again.
void TrayScene::scrolled(const QString &scroller)
{
    Scroll &s = m_scrolls[scroller];
    if (s.indicator && m_controller) {
        s.barShown = true;
        // Each scroll restarts the wait, so the bar stays for scrollBarLinger after the last one.
        // The callback looks the scroller up by key again because a layout pass may have removed
        // it.
        s.barTimer.cancel();
        QPointer<TrayScene> self(this);
        s.barTimer = m_controller->model().platform().clock().schedule(scrollBarLinger, [self, scroller] {
            if (!self)
                return;
            const auto it = self->m_scrolls.find(scroller);
            if (it != self->m_scrolls.end())
                it->second.barShown = false;
            self->update();
        });
    }
    publishSpots();
    placeWidgets();
    update();
    tellShown();
    emit scrolledTo(scroller, s.offset);
}

bool TrayScene::isScrollBarShown(const QString &scroller) const
{
    const auto it = m_scrolls.find(scroller);
    return it != m_scrolls.end() && it->second.barShown;
}

void TrayScene::scrollTo(const QString &key, ScrollAlign align, bool animated)
{
    UI_ASSERT_MAIN_THREAD();
    // The element and the nearest scroller around it.
    const TrayElement *target = nullptr;
    const TrayElement *scroller = nullptr;
    std::function<void(const TrayElement &, const TrayElement *)> walk = [&](const TrayElement &e,
                                                                            const TrayElement *around) {
        if (target)
            return;
        if (e.key == key) {
            target = &e;
            scroller = around;
            return;
        }
        for (const TrayElement &child : e.children)
            walk(child, e.scroll ? &e : around);
    };
    walk(m_root, nullptr);
    if (!target || !scroller)
        return;
    const Qt::Orientation axis = scroller->scroll->axis;
    // Both are layout frames without any scroll shift, so their difference is the offset that
    // brings the target to the viewport's start. For a target at 400, 40 high, in a viewport at
    // 100, 200 high, that is 300; centring it gives 300 - (200 - 40) / 2 = 220. scrollToOffset
    // clamps the result.
    const qreal start = along(target->frame, axis) - along(scroller->frame, axis);
    const qreal viewport = lengthAlong(scroller->frame, axis);
    const qreal wanted =
        align == ScrollAlign::centre ? start - (viewport - lengthAlong(target->frame, axis)) / 2 : start;
    scrollToOffset(scroller->key, wanted, animated);
}

void TrayScene::scrollToOffset(const QString &scroller, qreal wanted, bool animated)
{
    UI_ASSERT_MAIN_THREAD();
    const auto found = m_scrolls.find(scroller);
    if (found == m_scrolls.end())
        return;
    Scroll &s = found->second;
    const qreal to = std::clamp<qreal>(wanted, 0, std::max<qreal>(0, s.overhang));
    // An earlier animation has to stop first, or both would go on writing the same offset.
    if (s.animation)
        s.animation->stop();
    if (!animated || !Motion::isAllowed()) {
        setScrollOffset(scroller, to);
        return;
    }
    auto *animation = new QVariantAnimation(this);
    animation->setDuration(150);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setStartValue(s.offset);
    animation->setEndValue(to);
    const QString name = scroller;
    // Steps go through setScrollOffset by name, which clamps to the overhang of that moment and
    // does nothing if the scroller is gone.
    connect(animation, &QVariantAnimation::valueChanged, this,
            [this, name](const QVariant &v) { setScrollOffset(name, v.toReal()); });
    s.animation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}
