/*
 * Paints the places a tray can dock as labelled rounded shapes over one display, and cuts the
 * window to those shapes when there is no compositor. The panel's showOn fits the window to the
 * display, passes the view the visible frame moved to the window's origin, sets the lit target and
 * then reshapes the window if needed. Painting and the mask both take their shapes from the static
 * targets(), so what is drawn and what is cut agree. The view's setters compare before they store,
 * so a repeated call with the same display and target costs no repaint.
 */
#include "tray/panel/docktargets.h"

#include "menubar/copiedmessage.h"
#include "platform/displays.h"
#include "tray/panel/clickthrough.h"
#include "ui/mainthread.h"
#include "ui/ownwindows.h"
#include "ui/theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QRegion>

#include <cmath>

namespace {

constexpr double kRadius = 10;
constexpr double kNotchRadius = 14;

QColor alpha(QColor c, qreal a)
{
    c.setAlphaF(a);
    return c;
}

// Without a compositor nothing shows through: the colour as it would look
// over the dark ink.
QColor over(const QColor &c, bool compositing)
{
    // With a compositor the alpha is kept and the desktop shows through. Otherwise each channel is
    // mixed by hand: white at 0.07 over an ink channel of 0.1 gives 0.07 + 0.093 = 0.163, and the
    // result is opaque.
    if (compositing)
        return c;
    const QColor ink = Theme::ink();
    const qreal a = c.alphaF();
    return QColor::fromRgbF(float(c.redF() * a + ink.redF() * (1 - a)), float(c.greenF() * a + ink.greenF() * (1 - a)),
                            float(c.blueF() * a + ink.blueF() * (1 - a)));
}

QRectF qt(const Rect &r) { return QRectF(r.minX(), r.minY(), r.width(), r.height()); }

} // namespace

QString DockTargetsView::label(DockTarget target)
{
    // The four corners share one label. There is no default case, so a compiler can warn when a
    // new target is left out; a value outside the cases gets a null string.
    switch (target) {
    case DockTarget::topLeft:
    case DockTarget::topRight:
    case DockTarget::bottomLeft:
    case DockTarget::bottomRight:
        return tr("Mini");
    case DockTarget::left:
        return tr("Left");
    case DockTarget::right:
        return tr("Right");
    case DockTarget::bottom:
        return tr("Bottom · horizontal");
    case DockTarget::notch:
        return tr("Notch");
    }
    return {};
}

QList<DockTargetsView::Target> DockTargetsView::targets(const Rect &visible)
{
    const DockTarget::Zones zones = DockTarget::zones(visible, inset, 0.0);
    QList<Target> out;
    for (DockTarget::Value t : DockTarget::allCases) {
        const Rect &r = zones[t];
        const QRectF zone = qt(r);
        // The shape stays empty here because it depends on the target; the label's centre starts
        // as the zone's middle, and only the notch moves it.
        Target target{t, r, {}, label(t), zone.center()};
        if (t == DockTarget::notch) {
            // Rounded only below: the top corners lie above the zone and are cut.
            const QRectF tall(zone.left(), zone.top() - kNotchRadius, zone.width(), zone.height() + kNotchRadius);
            QPainterPath clip;
            clip.addRect(zone);
            target.shape = continuousRoundedRect(tall, kNotchRadius).intersected(clip);
            // The label sits 20 above the lower edge, or in the middle of a zone less than 40
            // high: a height of 60 gives 20, a height of 30 gives 15.
            target.labelCentre.setY(zone.bottom() - std::min(zone.height() / 2, 20.0));
        } else {
            target.shape = continuousRoundedRect(zone, kRadius);
        }
        out.append(target);
    }
    return out;
}

DockTargetsView::DockTargetsView(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

bool DockTargetsView::setLit(DockTarget lit)
{
    // The view starts with the right target lit, so lighting that one first returns false and
    // counts no redisplay.
    if (lit == m_lit)
        return false;
    m_lit = lit;
    ++m_redisplays;
    update();
    return true;
}

bool DockTargetsView::setVisibleFrame(const Rect &visible)
{
    // The frame must already be relative to the display's origin, since the targets are painted
    // from it without any further shift.
    if (visible == m_visible)
        return false;
    m_visible = visible;
    ++m_redisplays;
    update();
    return true;
}

QPainterPath DockTargetsView::outline() const
{
    QPainterPath all;
    for (const Target &t : targets(m_visible))
        all.addPath(t.shape);
    return all;
}

void DockTargetsView::paintEvent(QPaintEvent *)
{
    const bool compositing = CopiedMessageController::compositing();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    for (const Target &t : targets(m_visible)) {
        const bool lit = t.target == m_lit;
        p.save();
        // The clip holds for the fill and the stroke only; restore() drops it before the label is
        // drawn, so text wider than its shape is not cut.
        p.setClipPath(t.shape);
        p.fillPath(t.shape, over(lit ? alpha(Theme::accent(), 0.28) : alpha(Qt::white, 0.07), compositing));
        // Stroked on the outline and clipped to the shape: half the width shows, inside.
        p.setPen(QPen(over(lit ? Theme::accent() : alpha(Qt::white, 0.22), compositing), lit ? 4 : 2));
        p.setBrush(Qt::NoBrush);
        if (t.target == DockTarget::notch) {
            const QRectF zone = qt(t.zone);
            // The whole rounded rectangle is stroked here, not the cut shape: its top edge runs 14
            // above the zone and is clipped away, so no line crosses the zone's top. Stroking the
            // cut shape would draw one there.
            p.drawPath(continuousRoundedRect(zone.adjusted(0, -kNotchRadius, 0, 0), kNotchRadius));
        } else {
            p.drawPath(t.shape);
        }
        p.restore();

        const QFont font = Theme::font(12, lit ? QFont::DemiBold : QFont::Medium);
        const QFontMetricsF fm(font);
        // Measured with the font just chosen, since the lit label is heavier and so may be wider
        // than the unlit one.
        const QSizeF s(fm.horizontalAdvance(t.label), fm.height());
        p.setFont(font);
        p.setPen(lit ? Theme::foreground() : Theme::tertiary());
        p.drawText(QRectF(t.labelCentre - QPointF(s.width() / 2, s.height() / 2), s), Qt::AlignCenter, t.label);
    }
}

DockTargetsPanel::DockTargetsPanel()
    : QWidget(nullptr, kClickThroughWindowFlags)
{
    UI_ASSERT_MAIN_THREAD();
    setUpClickThroughWindow(this, QStringLiteral("Dock targets"));
    // The panel is the view's parent and deletes it. The view gets its size in showOn.
    m_targets = new DockTargetsView(this);
}

void DockTargetsPanel::showOn(const PlatformDisplay &display, DockTarget lit)
{
    UI_ASSERT_MAIN_THREAD();
    const QRect frame = display.frame.toQt().toRect();
    // Compared in whole pixels, as the window's geometry is, so a fractional frame does not cause
    // a resize on each call.
    if (geometry() != frame) {
        // The largest size allowed at the first show was that display's: a
        // display that is larger in logical pixels (a lower scale) needs its own.
        limitToScreen(this, frame);
        setGeometry(frame);
        // No layout or resize handler sizes the view, so it has to follow the window here.
        m_targets->setGeometry(rect());
    }
    const Rect visible = display.visibleFrame();
    // Moves the visible frame from global to window coordinates: on a display whose frame starts
    // at x 1920, a visible frame starting at 1920 with its top at 32 becomes (0, 32).
    const bool moved = m_targets->setVisibleFrame(Rect(visible.minX() - display.frame.minX(),
                                                  visible.minY() - display.frame.minY(), visible.width(),
                                                  visible.height()));
    // The result is not needed: lighting another target changes colours and font, not the shapes
    // the mask is made of.
    m_targets->setLit(lit);
    // The second condition covers a compositor that went away while the frame stayed the same: the
    // window has no mask yet and needs one.
    if (moved || (!CopiedMessageController::compositing() && mask().isEmpty()))
        applyShape();
    if (!isVisible())
        show();
}

void DockTargetsPanel::applyShape()
{
    if (CopiedMessageController::compositing()) {
        if (!mask().isEmpty())
            clearMask();
        return;
    }
    // Without a compositor the clear room between the targets would show
    // black: the window is cut to them.
    QRegion region;
    // The mask is the union of all target shapes. A region holds whole pixels, so each path is
    // flattened to a polygon and its points are rounded.
    for (const DockTargetsView::Target &t : DockTargetsView::targets(m_targets->visibleFrame()))
        region += QRegion(t.shape.toFillPolygon().toPolygon());
    setMask(region);
}
