/*
 * Paints the card and turns mouse events into hover, drag and button reports. Painting and hit
 * testing both take their rectangles from geometryNow(), computed afresh from the view's width,
 * the drag flag and the review flag, so they agree at any moment. A press on the thumbnail stores
 * the down point, a long enough move starts the drag from it, and a release forgets it. Hover and
 * drag changes go through stateChanged(), which repaints and, without translucency, reshapes the
 * window.
 */
#include "menubar/copiedmessageview.h"

#include "app/animations.h"
#include "platform/outgoingdrag.h"
#include "ui/material.h"
#include "ui/motion.h"
#include "ui/theme.h"

#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace {

QPainterPath rounded(const QRectF &r, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    return path;
}

// Multiplies the colour's own alpha instead of replacing it: a colour at 0.8 scaled by 0.45 ends
// at 0.36.
QColor withAlpha(QColor c, qreal alpha)
{
    c.setAlphaF(float(c.alphaF() * alpha));
    return c;
}

// `midY` is the middle of the text line, while QPainter wants the baseline. With a height of 16
// and an ascent of 12, a middle of 72 gives a baseline of 72 - 8 + 12 = 76.
void drawText(QPainter &p, qreal x, qreal midY, const QString &text, const QFont &font, const QColor &color)
{
    const QFontMetricsF m(font);
    p.setFont(font);
    p.setPen(color);
    p.drawText(QPointF(x, midY - m.height() / 2 + m.ascent()), text);
}

// Blocks until the drag has ended. setMimeData() hands `data` to the QDrag, so the caller must not
// delete it. Copy is the one action offered, which keeps a drop target from asking for a move of
// the file.
void runQDrag(QWidget *source, QMimeData *data, const QPixmap &image, QPoint hotSpot)
{
    auto *drag = new QDrag(source);
    drag->setMimeData(data);
    drag->setPixmap(image);
    drag->setHotSpot(hotSpot);
    OutgoingDrag::begin(data);
    // The X11 backend owns the QDrag from here and deletes it once a drop's
    // data can no longer be asked for: a file manager asks for it after the
    // drop, when this has returned.
    drag->exec(Qt::CopyAction, Qt::CopyAction);
}

} // namespace

// A zero or negative scale becomes 1, so the size of the drag image is always worked out from a
// positive one.
CopiedMessageView::CopiedMessageView(QImage image, double scale, QUrl fileUrl, bool showsReview,
                                     QWidget *parent)
    : QWidget(parent)
    , m_image(std::move(image))
    , m_scale(scale > 0 ? scale : 1)
    , m_fileUrl(std::move(fileUrl))
    , m_showsReview(showsReview)
{
    // Without tracking Qt sends moves only while a button is down, and the hover state would not
    // follow a free pointer.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover, false);
    m_runDrag = [this](QMimeData *data, const QPixmap &pixmap, QPoint hotSpot) {
        runQDrag(this, data, pixmap, hotSpot);
    };
}

QSize CopiedMessageView::sizeHint() const
{
    return QSize(CopiedMessageLayout::fittingWidth(m_showsReview), int(CopiedMessageLayout::viewHeight));
}

QString CopiedMessageView::hint() const
{
    return CopiedMessageLayout::hintText(CopiedMessageLayout::hintFor(m_isDragging, m_pictureHovered));
}

CopiedMessageLayout::Geometry CopiedMessageView::geometryNow() const
{
    return CopiedMessageLayout::compute(width(), m_isDragging, m_showsReview);
}

void CopiedMessageView::stateChanged()
{
    update();
    QWidget *w = window();
    if (m_translucent || w == this)
        return;
    // The mask is in the window's coordinates, the card in the view's, hence the shift by the
    // view's place in the window.
    const QRectF card = geometryNow().card.translated(mapTo(w, QPoint(0, 0)));
    w->setMask(QRegion(rounded(card, 14).toFillPolygon().toPolygon()));
}

// Works out both hover flags from one point and reports only when one of them changes. The cursor
// is set before the early returns, since a press may have left the closed hand there while the
// flags stayed the same.
void CopiedMessageView::updateHover(QPointF p)
{
    const auto g = geometryNow();
    const bool inCard = g.card.contains(p);
    // During a drag the slot counts as plain card, so the picture does not grow under the pointer.
    const bool onPicture = !m_isDragging && g.slot.contains(p);
    bool picture = false;
    if (onPicture) {
        setCursor(Qt::OpenHandCursor);
        if (m_isHovered == inCard && m_pictureHovered)
            return;
        picture = true;
    } else {
        // Outside the card the cursor is whatever the window below sets.
        if (inCard)
            setCursor(Qt::ArrowCursor);
        if (m_isHovered == inCard && !m_pictureHovered)
            return;
    }
    m_isHovered = inCard;
    m_pictureHovered = picture;
    stateChanged();
    if (onHoverChange)
        onHoverChange();
    // Reached only after a change, so further points outside the card do not report the same
    // departure again.
    if (!inCard && onPointerLeft)
        onPointerLeft();
}

void CopiedMessageView::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF p = event->position();
    // Hover follows the pointer only while the left button is up; with it held, a move can only
    // lead to a drag.
    if (!(event->buttons() & Qt::LeftButton)) {
        updateHover(p);
        return;
    }
    // No down point means the press began off the thumbnail, and such a press never turns into a
    // drag.
    if (m_reviewPressed || !m_downPoint || m_isDragging)
        return;
    // The distance is a straight line from the press: 3 points to the right is not yet a drag, 3
    // right and 4 down is 5 and starts one.
    if (QLineF(*m_downPoint, p).length() > CopiedMessageLayout::dragThreshold)
        beginDrag();
}

void CopiedMessageView::leaveEvent(QEvent *)
{
    // While a drag runs the pointer is expected to leave; beginDrag() asks for its position once
    // the drag is over.
    if (m_isDragging)
        return;
    // X tells a leave also when the window's input region changes under a
    // pointer that has not moved (the card starts taking the mouse once it
    // sees the pointer on it): where the pointer is decides.
    const std::optional<QPointF> p = pointerNow ? pointerNow() : std::nullopt;
    // (-1, -1) lies outside the card, so it stands for a pointer that is gone or unknown and
    // clears both flags.
    updateHover(p && geometryNow().card.contains(*p) ? *p : QPointF(-1, -1));
}

void CopiedMessageView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPointF p = event->position();
    const auto g = geometryNow();
    // The slot is tested first. A press here only arms the drag; the button is armed separately,
    // so one press cannot do both.
    if (g.slot.contains(p)) {
        m_downPoint = p;
        setCursor(Qt::ClosedHandCursor);
    } else if (m_showsReview && !m_isDragging && g.review && g.review->contains(p)) {
        m_reviewPressed = true;
        update();
    }
}

void CopiedMessageView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_downPoint.reset();
    if (!m_reviewPressed)
        return;
    // Disarmed before the hit test, so the button is drawn released even when the pointer was
    // moved off it, which cancels the click. The hook runs last, and no member is read after it.
    m_reviewPressed = false;
    update();
    const auto g = geometryNow();
    if (g.review && g.review->contains(event->position()) && onReview)
        onReview();
}

QPixmap CopiedMessageView::dragImage(qreal dpr) const
{
    const QSize size = CopiedMessageLayout::dragImageSize(m_image.size(), m_scale);
    // The pixmap is sized in device pixels but drawn in points: 110 × 72 at a ratio of 2 is 220 ×
    // 144 pixels, and the coordinates below stay the same.
    QPixmap pixmap(size * dpr);
    pixmap.setDevicePixelRatio(dpr);
    // A new pixmap has undefined contents, which would show in the corners that the rounded clip
    // leaves out.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF r(QPointF(0, 0), QSizeF(size));
    p.save();
    p.setClipPath(rounded(r, 7));
    p.drawImage(r, m_image);
    p.restore();
    p.setPen(QPen(QColor(0, 0, 0, 64), 1));
    p.setBrush(Qt::NoBrush);
    // A 1-point line is centred on its path; moving the path in by half a point, and the radius
    // from 7 to 6.5, keeps the whole line inside the image.
    p.drawPath(rounded(r.adjusted(0.5, 0.5, -0.5, -0.5), 6.5));
    return pixmap;
}

// Needs m_downPoint to be set, which mouseMoveEvent() checks. Returns only after the drag has
// ended.
void CopiedMessageView::beginDrag()
{
    const QPointF down = *m_downPoint;
    // Taken before m_isDragging is set: the layout depends on that flag, and the hot spot must
    // refer to the thumbnail as it was when pressed.
    const auto g = geometryNow();
    const QPixmap pixmap = dragImage(devicePixelRatioF());
    const QSize size = CopiedMessageLayout::dragImageSize(m_image.size(), m_scale);
    const QPoint hotSpot = CopiedMessageLayout::dragHotSpot(down, g.slot, size).toPoint();

    m_isDragging = true;
    m_pictureHovered = false;
    stateChanged();
    if (onHoverChange)
        onHoverChange();

    auto *data = new QMimeData;
    data->setUrls({m_fileUrl});
    // The runner may run an event loop in which the view gets deleted; after that no member may be
    // touched.
    QPointer<CopiedMessageView> self(this);
    m_runDrag(data, pixmap, hotSpot);
    if (!self)
        return;
    m_isDragging = false;
    // The drag takes the button's release, so mouseReleaseEvent() may not have cleared this, and a
    // later move could start another drag from the old point.
    m_downPoint.reset();
    stateChanged();
    // Leave events were ignored during the drag, so the hover flags are brought up to date before
    // the end is reported.
    if (isWindow() || window()) {
        if (pointerNow) {
            if (const auto p = pointerNow())
                updateHover(*p);
        }
    }
    if (onDragEnded)
        onDragEnded();
}

void CopiedMessageView::drawThumbnail(QPainter &p, const CopiedMessageLayout::Geometry &g) const
{
    const QRectF slot = g.slot;
    // While the picture is out with the pointer, a dashed outline marks its empty place.
    if (m_isDragging) {
        QPen pen(withAlpha(Theme::foreground(), 0.45), 1);
        pen.setDashPattern({3, 3});
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawPath(rounded(slot.adjusted(0.5, 0.5, -0.5, -0.5), 4.5));
        return;
    }
    QRectF picture = slot;
    qreal radius = 5;
    if (m_pictureHovered) {
        const QPointF c = slot.center();
        // 0.54 is half of 1.08, so the picture grows by 8% around its centre: a 40-point side
        // becomes 43.2.
        picture = QRectF(c.x() - slot.width() * 0.54, c.y() - slot.height() * 0.54, slot.width() * 1.08,
                         slot.height() * 1.08);
        radius = 6.5;
        if (m_translucent)
            paintShadow(p, picture, radius, ThemeShadow{6, 14, 0.45});
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawPath(rounded(picture, radius));
    }
    p.save();
    p.setClipPath(rounded(picture, radius));
    // The backing shows through transparent parts of the capture and fills the slot when there is
    // no image.
    p.fillRect(picture, Theme::foreground());
    if (!m_image.isNull()) {
        // The larger ratio makes the image cover the slot, and the clip cuts the rest. A 200 × 100
        // image in a 40 × 40 slot takes max(0.2, 0.4), is drawn 80 × 40 and loses 20 points on
        // either side.
        const qreal f = std::max(picture.width() / m_image.width(), picture.height() / m_image.height());
        const QSizeF drawn(m_image.width() * f, m_image.height() * f);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(picture.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn), m_image);
    }
    p.restore();
    p.setBrush(Qt::NoBrush);
    if (m_pictureHovered) {
        p.setPen(QPen(Theme::foreground(), 2));
        // One point outwards is half the pen's width, so the ring surrounds the picture without
        // covering its edge.
        p.drawPath(rounded(picture.adjusted(-1, -1, 1, 1), 7.5));
    } else {
        p.setPen(QPen(QColor(255, 255, 255, int(255 * 0.3)), 0.5));
        p.drawPath(rounded(picture.adjusted(-0.25, -0.25, 0.25, 0.25), 5.25));
    }
}

void CopiedMessageView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const auto g = geometryNow();

    // 1, 2: the card, its shadow (only where the desktop shows through) and edge.
    if (m_translucent) {
        paintShadow(p, g.card, 14, ThemeShadow{10, 34, 0.38});
    } else {
        // Without a compositor nothing can show through, so every pixel needs an opaque colour;
        // the mask from stateChanged() cuts off what lies beyond the card.
        p.fillRect(rect(), Qt::black);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::glass());
    p.drawPath(rounded(g.card, 14));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 255, 255, int(255 * 0.16)), 0.5));
    p.drawPath(rounded(g.card.adjusted(0.25, 0.25, -0.25, -0.25), 13.75));

    // 3: the thumbnail.
    drawThumbnail(p, g);

    // 4: the check mark.
    const QPointF c = g.check.topLeft();
    QPen check(Theme::foreground(), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(check);
    p.setBrush(Qt::NoBrush);
    const QPointF mark[] = {c + QPointF(3, 8.5), c + QPointF(6.2, 11.5), c + QPointF(13, 4.5)};
    p.drawPolyline(mark, 3);

    // 5, 6: "Copied" and the hint.
    const qreal midY = g.card.center().y();
    drawText(p, g.titleX, midY, QStringLiteral("Copied"), Theme::font(13, QFont::DemiBold), Theme::foreground());
    drawText(p, g.hintX, midY, hint(), Theme::font(13, QFont::Medium), Theme::tertiary());

    // 7: "Review".
    if (g.review) {
        p.setPen(Qt::NoPen);
        // Moves with the button held do not touch the flag, so the pressed look stays until
        // release.
        p.setBrush(m_reviewPressed ? Theme::edge() : Theme::control());
        p.drawPath(rounded(*g.review, 7));
        const QFont font = Theme::font(12, QFont::Medium);
        p.setFont(font);
        p.setPen(Theme::foreground());
        p.drawText(*g.review, Qt::AlignCenter, QStringLiteral("Review"));
    }
}
