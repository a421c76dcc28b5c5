// The scene's switch of content (a cross-fade), what leaves, and elements
// drawn through an image.
#include "tray/views/trayscene.h"

#include "ui/motion.h"

#include <QImage>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>

namespace {

// A slow start and a full-speed end, for what leaves. The curve is built on the first call and
// shared from then on, as it is read for each painted frame.
const QEasingCurve &easeIn()
{
    static const QEasingCurve c = TimingCurve{{0.42, 0}, {1, 1}, 0}.easing();
    return c;
}

const QEasingCurve &easeOut()
{
    static const QEasingCurve c = TimingCurve{{0, 0}, {0.58, 1}, 0}.easing();
    return c;
}

// Every key with its parent's key.
void parentsOf(const TrayElement &e, const QString &parent, QHash<QString, QString> &out)
{
    // The root goes in with a null parent. A key met twice keeps the parent met last, so keys have
    // to be unique within a tree.
    out.insert(e.key, parent);
    for (const TrayElement &child : e.children)
        parentsOf(child, e.key, out);
}

bool holds(const QHash<QString, QString> &parents, const QString &key, const QString &parent)
{
    // False for an unknown key and also for a known key under another parent. An element moved
    // from list A to list B therefore counts twice: it leaves A and comes in under B.
    const auto it = parents.constFind(key);
    return it != parents.cend() && *it == parent;
}

// What comes: the topmost elements of `now` that are new where they stand;
// their children come with them.
QSet<QString> comingIn(const TrayElement &old, const TrayElement &now)
{
    QHash<QString, QString> before;
    parentsOf(old, {}, before);
    QSet<QString> entering;
    std::function<void(const TrayElement &, const QString &)> comes = [&](const TrayElement &e, const QString &parent) {
        if (!holds(before, e.key, parent)) {
            entering.insert(e.key);
            return;
        }
        for (const TrayElement &child : e.children)
            comes(child, e.key);
    };
    comes(now, {});
    return entering;
}

} // namespace

qreal TrayScene::CrossFade::leaving(qreal ms)
{
    // 1 at the start and 0 from outMs on; the clamp holds it there while the rest of the fade
    // runs.
    return 1 - easeIn().valueForProgress(std::clamp(ms / outMs, 0.0, 1.0));
}

qreal TrayScene::CrossFade::coming(qreal ms)
{
    // Stays 0 until delayMs and reaches 1 at delayMs + inMs.
    return easeOut().valueForProgress(std::clamp((ms - delayMs) / inMs, 0.0, 1.0));
}

void TrayScene::continueCrossFade(const TrayElement &old, const TrayElement &now)
{
    // Adds to the fade already running: its clock, its ghosts and its animation stay as they are,
    // so the newcomers appear at the opacity the fade has reached.
    m_entering.unite(comingIn(old, now));
}

void TrayScene::startCrossFade(const TrayElement &old, const TrayElement &now)
{
    QHash<QString, QString> after;
    parentsOf(now, {}, after);
    QSet<QString> entering = comingIn(old, now);

    std::vector<Ghost> leaving;
    // Emptied before the walk, because ghostOf() fills it with the places of all that leaves. The
    // walk in turn comes before m_from and m_progress are reset, since those places are taken
    // through animatedFrame().
    m_leavingFrames.clear();
    std::function<void(const TrayElement &, const QString &, const Context &)> goes =
        [&](const TrayElement &e, const QString &parent, const Context &c) {
            // Only the topmost leaving element becomes a ghost; its children are painted with it,
            // so the walk stops here.
            if (!holds(after, e.key, parent)) {
                leaving.push_back(ghostOf(e, c));
                return;
            }
            const Context inner = e.scroll ? inside(e, c) : c;
            for (const TrayElement &child : e.children)
                goes(child, e.key, inner);
        };
    goes(old, {}, {});

    // What stays jumps to its new place.
    m_from.clear();
    m_entering = std::move(entering);
    m_leaving = std::move(leaving);
    // Has to be below 1, or leavingOpacity() answers 0 and the ghosts vanish at once. The
    // animation below moves m_fadeMs only.
    m_progress = 0;
    m_crossFade = true;
    m_fadeMs = 0;

    auto *animation = new QVariantAnimation(this);
    animation->setDuration(CrossFade::totalMs);
    animation->setStartValue(0.0);
    // The value runs from 0 to totalMs over totalMs, so m_fadeMs is elapsed time; the easing is
    // applied later, in leaving() and coming().
    animation->setEndValue(qreal(CrossFade::totalMs));
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_fadeMs = v.toReal();
        update();
    });
    connect(animation, &QVariantAnimation::finished, this, [this] {
        endTransition();
        update();
    });
    m_transition = animation;
    Motion::run(animation, QAbstractAnimation::DeleteWhenStopped);
}

qreal TrayScene::leavingOpacity() const
{
    if (m_progress >= 1)
        return 0;
    return m_crossFade ? CrossFade::leaving(m_fadeMs) : 1 - m_progress;
}

TrayScene::Ghost TrayScene::ghostOf(const TrayElement &e, const Context &c)
{
    std::function<void(const TrayElement &, const Context &)> note = [&](const TrayElement &x, const Context &at) {
        // The scroll shift is worked into the stored frame, so paintGhost() needs only the clip
        // and no longer depends on the live scroll offset.
        m_leavingFrames.insert(x.key, animatedFrame(x.key, x.frame).translated(at.shift));
        const Context inner = x.scroll ? inside(x, at) : at;
        for (const TrayElement &child : x.children)
            note(child, inner);
    };
    note(e, c);
    return Ghost{e, c.clip};
}

void TrayScene::paintGhost(QPainter &p, const TrayElement &e, std::optional<QRectF> clip, qreal opacity) const
{
    const qreal alpha = opacity * e.opacity;
    if (alpha <= 0)
        return;
    const QRectF frame = m_leavingFrames.value(e.key, e.frame);
    if (e.paint) {
        p.save();
        if (clip)
            p.setClipRect(*clip, Qt::IntersectClip);
        p.setOpacity(alpha);
        e.paint(p, {frame, false, false});
        p.restore();
    }
    // Narrows the clip for the children only; the scroller itself was painted under the outer one.
    if (e.scroll)
        clip = clip ? frame.intersected(*clip) : frame;
    for (const TrayElement &child : e.children)
        paintGhost(p, child, clip, alpha);
}

void TrayScene::paintLayer(QPainter &p, const TrayElement &e, const Context &c, const QRectF &shown,
                           qreal opacity) const
{
    // The image is sized in device pixels: 100 by 40 points at a ratio of 2 give 200 by 80.
    const QSize pixels = (shown.size() * devicePixelRatioF()).toSize();
    if (pixels.isEmpty())
        return;
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatioF());
    image.fill(Qt::transparent);
    {
        QPainter layer(&image);
        layer.setRenderHint(QPainter::Antialiasing);
        layer.translate(-shown.topLeft());
        // Painted at full opacity here and faded once as a whole below. Fading each part by itself
        // would let overlapping parts show through one another.
        paintElement(layer, e, c, 1, false);
    }
    p.save();
    p.setOpacity(opacity);
    e.layer->draw(p, image, shown);
    p.restore();
}

qreal TrayScene::shownOpacity(const QString &key) const
{
    std::optional<qreal> found;
    std::function<void(const TrayElement &, qreal)> walk = [&](const TrayElement &e, qreal opacity) {
        if (found)
            return;
        // Opacities multiply down the tree: 0.5 on a parent and 0.8 on its child give 0.4. The
        // live tree is searched first, so a key that both stays and leaves answers for its live
        // element; a key found nowhere gives 0.
        const qreal alpha = opacity * e.opacity * appearance(e.key);
        if (e.key == key) {
            found = alpha;
            return;
        }
        for (const TrayElement &child : e.children)
            walk(child, alpha);
    };
    walk(m_root, 1);
    if (found)
        return *found;
    std::function<void(const TrayElement &, qreal)> ghost = [&](const TrayElement &e, qreal opacity) {
        if (found)
            return;
        const qreal alpha = opacity * e.opacity;
        if (e.key == key) {
            found = alpha;
            return;
        }
        for (const TrayElement &child : e.children)
            ghost(child, alpha);
    };
    for (const Ghost &g : m_leaving)
        ghost(g.element, leavingOpacity());
    return found.value_or(0);
}
