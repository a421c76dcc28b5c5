/*
 * Supplies the building blocks shared by the tray's views: icon buttons, key caps, tags,
 * thumbnails and selection rings. Size functions measure with the same fonts and strings that the
 * paint functions draw, so callers can lay out before making an element. Painting works from the
 * frame passed in at paint time, not the one stored at creation. Rings are lists of strokes,
 * painted by paintRing and attached to a tile as child elements.
 */
#include "tray/views/traycomponents.h"

#include "ui/capturethumb.h"
#include "ui/keychips.h"
#include "ui/theme.h"

#include <QFontMetricsF>
#include <QPainter>

namespace TrayComponents {

namespace {

constexpr qreal kButtonRadius = 7;

// Works on its own copy of the colour and replaces whatever alpha that had.
QColor withAlpha(QColor c, qreal alpha)
{
    c.setAlphaF(alpha);
    return c;
}

QFont keyCapFont() { return Theme::font(12, QFont::DemiBold); }
QFont tagFont() { return Theme::font(11, QFont::DemiBold); }
QString tagText() { return QObject::tr("Current"); }

} // namespace

TrayElement iconButton(QString key, QPointF topLeft, BoardGlyph glyph, bool filled, qreal size, QString label,
                       std::function<void()> action)
{
    TrayElement e;
    e.key = std::move(key);
    e.frame = QRectF(topLeft, QSizeF(size, size));
    e.hitShape = continuousRoundedRect(e.frame, kButtonRadius);
    e.paint = [glyph, filled](QPainter &p, const TrayPaintState &s) {
        if (filled)
            p.fillPath(continuousRoundedRect(s.frame, kButtonRadius), Theme::control());
        const BoardIcon icon{glyph, 16, 1.4};
        icon.paint(p, s.frame.center() - QPointF(8, 8), Theme::secondary());
    };
    e.onClick = std::move(action);
    // The order matters: the label is copied here and moved from on the next line.
    e.help = label;
    e.accessibleName = std::move(label);
    e.role = QAccessible::Button;
    return e;
}

QSizeF keyCapSize(const QString &text)
{
    // Measures the display name, which is what gets drawn, and not the raw key text.
    const qreal width = QFontMetricsF(keyCapFont()).horizontalAdvance(keyDisplayName(text));
    const qreal height = QFontMetricsF(keyCapFont()).height();
    // A name 7 wide would need 17 and gets the minimum of 18; one 20 wide gets 30. The minimums
    // keep a single letter from making a sliver.
    return QSizeF(std::max<qreal>(18, width + 10), std::max<qreal>(18, height));
}

TrayElement keyCap(QString key, QPointF topLeft, const QString &text)
{
    TrayElement e;
    e.key = std::move(key);
    e.frame = QRectF(topLeft, keyCapSize(text));
    const QString shown = keyDisplayName(text);
    e.paint = [shown](QPainter &p, const TrayPaintState &s) {
        p.fillPath(continuousRoundedRect(s.frame, 5), QColor(255, 255, 255, qRound(0.13 * 255)));
        p.setFont(keyCapFont());
        p.setPen(Theme::foreground());
        p.drawText(s.frame, Qt::AlignCenter, shown);
    };
    e.accessibleName = shown;
    e.role = QAccessible::StaticText;
    return e;
}

QSizeF currentTagSize()
{
    // Leaves 6 on either side of the word, as the text is drawn centred.
    return QSizeF(QFontMetricsF(tagFont()).horizontalAdvance(tagText()) + 12, 18);
}

TrayElement currentTag(QString key, QPointF topLeft, QColor edge, QColor text)
{
    TrayElement e;
    e.key = std::move(key);
    e.frame = QRectF(topLeft, currentTagSize());
    e.paint = [edge, text](QPainter &p, const TrayPaintState &s) {
        p.setPen(QPen(edge, 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(continuousRoundedRect(s.frame.adjusted(0.5, 0.5, -0.5, -0.5), 4.5));
        p.setFont(tagFont());
        p.setPen(text);
        p.drawText(s.frame, Qt::AlignCenter, tagText());
    };
    e.accessibleName = tagText();
    e.role = QAccessible::StaticText;
    return e;
}

TrayElement captureThumb(QString key, const QRectF &frame, QImage image, qreal radius, bool fills)
{
    TrayElement e;
    e.key = std::move(key);
    e.frame = frame;
    // The image moves into the closure, which then holds it for as long as the element's paint
    // function exists.
    e.paint = [image = std::move(image), radius, fills](QPainter &p, const TrayPaintState &s) {
        CaptureThumb::paint(p, s.frame, radius, &image, fills);
    };
    return e;
}

// Two bands outside the tile, touching each other: the outer covers 4 to 2 from its edge, the
// inner 2 to 0. The radii grow by the same distances, so a tile radius of 8 gives 12 and 10 and
// the curves stay parallel. Only the outer band fades when inactive.
QList<RingStroke> selectionRing(const QRectF &tile, qreal radius, bool active)
{
    return {
        {tile.adjusted(-4, -4, 4, 4), radius + 4, 2, withAlpha(Theme::foreground(), active ? 1 : 0.45)},
        {tile.adjusted(-2, -2, 2, 2), radius + 2, 2, Theme::tileChrome()},
    };
}

QList<RingStroke> innerRing(const QRectF &tile, qreal radius, bool active)
{
    return {
        {tile, radius, 1.5, withAlpha(Theme::accent(), active ? 1 : 0.55)},
        {tile.adjusted(1.5, 1.5, -1.5, -1.5), std::max<qreal>(radius - 1.5, 0), 0.5, QColor(0, 0, 0, qRound(0.35 * 255))},
    };
}

void paintRing(QPainter &p, const QList<RingStroke> &strokes)
{
    p.save();
    p.setBrush(Qt::NoBrush);
    for (const RingStroke &s : strokes) {
        // Stroked inside the outline: the pen runs half a width in.
        const qreal half = s.width / 2;
        p.setPen(QPen(s.color, s.width));
        // A stroke 2 wide with radius 12 is drawn along a path 1 further in with radius 11, so its
        // outer side falls on the outline.
        p.drawPath(continuousRoundedRect(s.outline.adjusted(half, half, -half, -half), std::max<qreal>(s.radius - half, 0)));
    }
    p.restore();
}

namespace {

// Adds a ring over the tile as a child that takes no input. The tile's key and frame must be set
// before, since the ring's key and margins are derived from them here.
void addRing(TrayElement &tile, const QString &suffix, QRectF area,
             std::function<QList<RingStroke>(const QRectF &tile)> strokes)
{
    TrayElement ring;
    ring.key = tile.key + suffix;
    ring.frame = area;
    ring.takesInput = false;
    // How far the ring's area reaches beyond the tile on each side: 4 all round for the selection
    // ring, 0 for the inner one. Painting takes this off the current frame to find the tile again,
    // so the ring follows when the frame has moved.
    const QMarginsF grow(tile.frame.left() - area.left(), tile.frame.top() - area.top(),
                         area.right() - tile.frame.right(), area.bottom() - tile.frame.bottom());
    ring.paint = [grow, strokes = std::move(strokes)](QPainter &p, const TrayPaintState &s) {
        paintRing(p, strokes(s.frame.marginsRemoved(grow)));
    };
    tile.children.push_back(std::move(ring));
}

} // namespace

void addSelectionRing(TrayElement &tile, bool shown, bool active, qreal radius)
{
    if (!shown)
        return;
    // The 4 must match the reach of selectionRing's outer stroke, so that the child's frame covers
    // all it paints.
    addRing(tile, QStringLiteral("/selection-ring"), tile.frame.adjusted(-4, -4, 4, 4),
            [radius, active](const QRectF &t) { return selectionRing(t, radius, active); });
}

void addInnerRing(TrayElement &tile, bool shown, bool active, qreal radius)
{
    if (!shown)
        return;
    addRing(tile, QStringLiteral("/inner-ring"), tile.frame,
            [radius, active](const QRectF &t) { return innerRing(t, radius, active); });
}

} // namespace TrayComponents
