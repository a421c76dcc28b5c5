/*
 * Turns a batch into the elements a compact tray shows for it: a tile with its count badge, or a
 * chip by which the whole batch is dragged. BatchTile::make() asks the controller for the shown
 * captures, the drag and the preview, takes the picture from the scene and hangs the CountBadge on
 * the tile as a child. Counts and drag state are read while an element is built and captured by
 * its paint function, so a change shows only once the element is made again; the frame comes from
 * the paint state. The tile's handlers run later and therefore hold the scene through a QPointer.
 */
#include "tray/views/batchtile.h"

#include "tray/controller/traycontroller.h"
#include "tray/views/traycomponents.h"
#include "tray/views/trayscene.h"
#include "ui/boardicon.h"
#include "ui/theme.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>

#include <algorithm>

namespace {

// `alpha` is a fraction from 0 to 1, rounded to Qt's 0 to 255: 0.08 gives 20, 0.16 gives 41.
QColor white(qreal alpha) { return QColor(255, 255, 255, qRound(alpha * 255)); }

QFont badgeFont() { return Theme::font(9, QFont::DemiBold); }
QFont tileChipFont() { return Theme::font(10, QFont::DemiBold); }

const QColor &badgeFill()
{
    static const QColor c(0x3A, 0x3D, 0x45);
    return c;
}

// A capsule: fully rounded ends.
QPainterPath capsule(const QRectF &r)
{
    QPainterPath path;
    // Half the shorter side, so a 14 × 14 frame becomes a circle of radius 7 and a wider one keeps
    // straight edges above and below.
    const qreal radius = std::min(r.width(), r.height()) / 2;
    path.addRoundedRect(r, radius, radius);
    return path;
}

} // namespace

// Count badge ---------------------------------------------------------------------------

QSizeF CountBadge::size(int count)
{
    // Measures the text make() will draw, with the same font and locale; if the two differed, the
    // number could outgrow its capsule. The 6 points are 3 on either side: text 5 wide gives 11
    // and is raised to 14, text 20 wide gives 26.
    const qreal text = QFontMetricsF(badgeFont()).horizontalAdvance(QLocale().toString(count));
    return QSizeF(std::max(minSide, text + 6), minSide);
}

TrayElement CountBadge::make(QString key, QPointF topLeft, int count)
{
    TrayElement e;
    e.key = std::move(key);
    e.frame = QRectF(topLeft, size(count));
    e.takesInput = false;
    const QString text = QLocale().toString(count);
    e.paint = [text](QPainter &p, const TrayPaintState &s) {
        // The rim: a capsule stroked 3 wide along the fill's edge, half of it
        // left showing outside.
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Theme::tileChrome(), 2 * rim));
        p.setBrush(Qt::NoBrush);
        p.drawPath(capsule(s.frame));
        p.restore();
        // Filled after the stroke, so that the fill covers the inner half of the rim. The other
        // way round, the rim would eat 1.5 points into the badge on each side.
        p.fillPath(capsule(s.frame), badgeFill());
        p.setFont(badgeFont());
        p.setPen(Theme::foreground());
        p.drawText(s.frame, Qt::AlignCenter, text);
    };
    return e;
}

// Handle chip ---------------------------------------------------------------------------

QString BatchHandleChip::key(const QUuid &batch)
{
    return QStringLiteral("chip/") + trayIdText(batch);
}

// Follows isDraggedWhole(), as the tile does, so chip and tile change together when the whole
// batch is picked up.
qreal BatchHandleChip::fillOpacity(const TrayController &controller, const QUuid &batch)
{
    return BatchTile::isDraggedWhole(controller, batch) ? 0.16 : 0.08;
}

TrayElement BatchHandleChip::make(const TrayController &controller, const Batch &batch, int count,
                                  const QRectF &frame)
{
    TrayElement e;
    e.key = key(batch.id);
    e.frame = frame;
    const qreal fill = fillOpacity(controller, batch.id);
    const QString text = QLocale().toString(count);
    e.paint = [fill, text](QPainter &p, const TrayPaintState &s) {
        p.fillPath(continuousRoundedRect(s.frame, 5), white(fill));
        const QFont font = tileChipFont();
        const qreal textWidth = QFontMetricsF(font).horizontalAdvance(text);
        const BoardIcon icon{BoardGlyph::stack, 11, 1.4};
        // Glyph, gap and number are centred as one group: a number 12 wide makes 11 + 3 + 12 = 26,
        // so the glyph starts 13 left of the middle.
        const qreal width = icon.size + 3 + textWidth;
        const qreal left = s.frame.center().x() - width / 2;
        icon.paint(p, QPointF(left, s.frame.center().y() - icon.size / 2), Theme::foreground());
        p.setFont(font);
        p.setPen(Theme::foreground());
        // The spare point of width only leaves room at the right; left-aligned text does not move
        // with it.
        p.drawText(QRectF(left + icon.size + 3, s.frame.top(), textWidth + 1, s.frame.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, text);
    };
    e.spot = TraySpot::batchHandle(batch.id);
    e.help = QObject::tr("Drag the whole current batch");
    e.accessibleName = QObject::tr("Current batch, %1 captures").arg(count);
    e.accessibleHint = QObject::tr("Drag to take the whole batch out");
    e.role = QAccessible::Button;
    return e;
}

// Batch tile ----------------------------------------------------------------------------

QString BatchTile::key(const QUuid &batch)
{
    return QStringLiteral("tile/") + trayIdText(batch);
}

// Built on the tile's own key, so the badges of two batches get different keys as long as their
// tiles do.
QString BatchTile::badgeKey(const QUuid &batch)
{
    return key(batch) + QStringLiteral("/badge");
}

QList<QUuid> BatchTile::shown(const TrayController &controller, const Batch &batch)
{
    QList<QUuid> ids = controller.tiles(batch);
    // The controller lists the captures in the opposite order. `ids` is a list of its own here, so
    // turning it round leaves the controller's order alone.
    std::reverse(ids.begin(), ids.end());
    return ids;
}

std::optional<QUuid> BatchTile::face(const TrayController &controller, const Batch &batch)
{
    const QList<QUuid> ids = shown(controller, batch);
    // A batch with no shown captures has no face; first() on an empty list would be invalid.
    if (ids.isEmpty())
        return std::nullopt;
    return ids.first();
}

bool BatchTile::isDraggedWhole(const TrayController &controller, const QUuid &batch)
{
    const auto &drag = controller.drag();
    // The kind counts as well as the batch: a drag of another kind that names this batch does not
    // turn the tile into an outline.
    return drag && drag->kind == TrayDrag::Kind::batch && drag->batch == batch;
}

QString BatchTile::helpText(const QString &title, int count)
{
    // One capture has a text of its own; zero takes the plural. A title "A" with one capture reads
    // "A, 1 capture; drag for the whole batch".
    const QString captures = count == 1 ? QObject::tr("1 capture") : QObject::tr("%1 captures").arg(count);
    return title + QStringLiteral(", ") + captures + QObject::tr("; drag for the whole batch");
}

QString BatchTile::accessibleLabel(const QString &title, int count)
{
    // Always the plural, as the tile's spoken label has always read.
    return title + QStringLiteral(", ") + QObject::tr("%1 captures").arg(count);
}

TrayElement BatchTile::make(TrayScene &scene, const Batch &batch, const QRectF &frame)
{
    TrayController &c = scene.controller();
    const QList<QUuid> ids = shown(c, batch);
    // The same choice as face(), made from the list already at hand, since the count below needs
    // that list too.
    const std::optional<QUuid> faceID = ids.isEmpty() ? std::nullopt : std::optional<QUuid>(ids.first());
    const bool dragged = isDraggedWhole(c, batch.id);

    TrayElement tile;
    // Key and frame are the same in both branches, so the outline stands exactly where the tile
    // was, without picture or badge.
    if (dragged) {
        tile.key = key(batch.id);
        tile.frame = frame;
        tile.paint = [](QPainter &p, const TrayPaintState &s) {
            p.save();
            p.setRenderHint(QPainter::Antialiasing);
            QPen pen(white(0.24), 1.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
            pen.setMiterLimit(10);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            // The stroke is 1.5 wide and centred on its path. Moving the path in by 0.75 puts the
            // stroke's outer edge on the frame, and the radius shrinks alike, from 6 to 5.25.
            p.drawPath(continuousRoundedRect(s.frame.adjusted(0.75, 0.75, -0.75, -0.75), radius - 0.75));
            p.restore();
        };
    } else {
        // An empty batch passes a null image on, and the tile is still built with a count of 0.
        const QImage image = faceID ? scene.thumbnail(*faceID, frame, true) : QImage();
        tile = TrayComponents::captureThumb(key(batch.id), frame, image, radius, true);
        const bool target = c.mergeTarget() == batch.id;
        // The check of faceID keeps an empty batch from ever counting as previewed.
        const bool previewed = faceID && c.previewID() == faceID;
        TrayComponents::addInnerRing(tile, target || previewed, true, radius);
        const QSizeF badge = CountBadge::size(int(ids.size()));
        // Anchors the badge by its bottom right corner, 4 points beyond the tile's, so wide
        // numbers grow to the left. With the tile's right edge at 60, a badge 14 wide runs from 50
        // to 64.
        const QPointF badgeAt(frame.right() + badgeOverhang - badge.width(),
                              frame.bottom() + badgeOverhang - badge.height());
        tile.children.push_back(CountBadge::make(badgeKey(batch.id), badgeAt, int(ids.size())));
    }

    tile.spot = TraySpot::batchTile(batch.id);
    QPointer<TrayScene> sceneRef(&scene);
    if (faceID) {
        const QUuid face = *faceID;
        const QString k = tile.key;
        tile.onDoubleClick = [sceneRef, face] {
            if (sceneRef)
                sceneRef->controller().openReview(face);
        };
        // Entering sends the frame the scene shows for this key at that moment, not the one from
        // building; leaving sends no frame. The key is copied because `tile` itself is gone once
        // make() has returned.
        tile.onHover = [sceneRef, face, k](bool inside) {
            if (sceneRef)
                emit sceneRef->thumbHovered(face, inside ? sceneRef->shownFrame(k) : std::nullopt);
        };
    } else {
        // Nothing to preview; the tile still shows its help.
        tile.tracksHover = true;
    }
    const QString title = c.title(batch);
    tile.help = helpText(title, int(ids.size()));
    tile.accessibleName = accessibleLabel(title, int(ids.size()));
    tile.role = QAccessible::Button;
    return tile;
}
