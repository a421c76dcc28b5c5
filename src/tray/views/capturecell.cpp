/*
 * Builds the elements for single captures: the large cell with picture, info line and discard
 * button, the small thumbnail, and the strip that stands for a folded batch. Sizes come from
 * static functions that the builders call too, so a layout worked out beforehand matches what is
 * drawn. CaptureCell::make() reads the record, selection, hover and drop slot once and adds
 * children to suit; a change in any of them needs a new cell. Clicks, hovers and menus go back to
 * the controller through the scene, which the handlers hold by QPointer because they can outlive
 * it.
 */
#include "tray/views/capturecell.h"

#include "model/shorttime.h"
#include "tray/controller/traycontroller.h"
#include "tray/views/traycomponents.h"
#include "tray/views/trayscene.h"
#include "ui/theme.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QTimeZone>

#include <cmath>

namespace {

// Takes the colour by value, so the theme's own stays as it is. The alpha replaces the colour's
// former one; it does not multiply it.
QColor withAlpha(QColor c, qreal alpha)
{
    c.setAlphaF(alpha);
    return c;
}

QFont infoFont(QFont::Weight weight = QFont::Normal) { return Theme::font(12, weight); }
QFont tagFont() { return Theme::font(12, QFont::Medium); }
QFont cellChipFont() { return Theme::font(11, QFont::DemiBold); }

} // namespace

QString trayShortTime(const QDateTime &t)
{
    // Locale and time zone are looked up on each call. The cell's spoken name and its info line
    // both come through here, so they give the same time.
    return ShortTime::text(t, QLocale(), QTimeZone::systemTimeZone());
}

// Sets the tile's click, double click and accessible action, replacing whatever was there. The
// modifiers are asked of the scene when the click happens; the accessible action passes none, so
// it acts as a plain click even while a key is held.
void addTileClicks(TrayElement &tile, TrayScene &scene, const QUuid &capture)
{
    QPointer<TrayScene> sceneRef(&scene);
    tile.onClick = [sceneRef, capture] {
        if (sceneRef)
            sceneRef->controller().click(capture, sceneRef->clickModifiers());
    };
    tile.onDoubleClick = [sceneRef, capture] {
        if (sceneRef)
            sceneRef->controller().openReview(capture);
    };
    tile.accessibleAction = [sceneRef, capture] {
        if (sceneRef)
            sceneRef->controller().click(capture, Qt::NoModifier);
    };
}

// Takes the tile's single hover handler, so it cannot be combined with another one:
// StripThumb::make() sets its own and does not call this. Only entering is reported, leaving is
// ignored.
void expectReviewOnHover(TrayElement &tile, TrayScene &scene, const QUuid &capture)
{
    QPointer<TrayScene> sceneRef(&scene);
    tile.onHover = [sceneRef, capture](bool inside) {
        if (sceneRef && inside)
            sceneRef->controller().expectReview(capture);
    };
}

// Status tags -------------------------------------------------------------------------

StatusTag::Look StatusTag::look(CaptureStatus status)
{
    // There is no default, so a compiler can warn when a status lacks its case. A new capture
    // leaves the switch and shares the return below it.
    switch (status.value()) {
    case CaptureStatus::annotated:
        return {QObject::tr("Annotated"), BoardGlyph::pen, Theme::secondary()};
    case CaptureStatus::saved:
        return {QObject::tr("Saved"), BoardGlyph::check, Theme::tertiary()};
    case CaptureStatus::changed:
        return {QObject::tr("Changed since save"), BoardGlyph::pen, Theme::secondary()};
    case CaptureStatus::new_:
        break;
    }
    return {QObject::tr("New"), BoardGlyph::dot, Theme::foreground()};
}

QSizeF StatusTag::size(CaptureStatus status)
{
    const QFontMetricsF m(tagFont());
    // 12 for the glyph, 5 for the gap, then the text: a text 40 wide makes 57. The height is at
    // least the glyph's and rounded up to a whole point.
    return QSizeF(12 + 5 + m.horizontalAdvance(look(status).text), std::ceil(std::max<qreal>(12, m.height())));
}

TrayElement StatusTag::make(QString key, QPointF topLeft, CaptureStatus status)
{
    TrayElement e;
    e.key = std::move(key);
    e.frame = QRectF(topLeft, size(status));
    const Look l = look(status);
    e.paint = [l](QPainter &p, const TrayPaintState &s) {
        const BoardIcon icon{l.glyph, 12, 1.5};
        icon.paint(p, QPointF(s.frame.left(), s.frame.center().y() - 6), l.color);
        p.setFont(tagFont());
        p.setPen(l.color);
        // The 17 is the glyph and gap counted in size(); change both together, or the text runs
        // past the frame or leaves a hole.
        p.drawText(s.frame.adjusted(17, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, l.text);
    };
    e.accessibleName = l.text;
    return e;
}

// The discard button -------------------------------------------------------------------

TrayElement TileTrash::make(QString key, QPointF topLeft, const QUuid &capture, std::function<void()> action)
{
    TrayElement e;
    e.key = std::move(key);
    // The frame is the whole spot, while the painted button is smaller by `margin` on each side.
    e.frame = QRectF(topLeft, QSizeF(spot, spot));
    e.paint = [](QPainter &p, const TrayPaintState &s) {
        const QRectF b = s.frame.marginsRemoved(QMarginsF(margin, margin, margin, margin));
        // The shadow: black at 0.3, 2 down, softened by a few wider passes.
        for (int i = 3; i >= 1; --i)
            p.fillPath(continuousRoundedRect(b.translated(0, 2).adjusted(-i, -i, i, i), 7 + i),
                       QColor(0, 0, 0, qRound(0.3 * 255 / 4)));
        p.fillPath(continuousRoundedRect(b, 7), withAlpha(Theme::tileChrome(), 0.82));
        p.setPen(QPen(QColor(255, 255, 255, qRound(0.2 * 255)), 0.5));
        p.setBrush(Qt::NoBrush);
        // Moved in by half the 0.5 pen, so the hairline stays inside the fill; the radius follows,
        // 7 - 0.25 = 6.75.
        p.drawPath(continuousRoundedRect(b.adjusted(0.25, 0.25, -0.25, -0.25), 6.75));
        const BoardIcon icon{BoardGlyph::trash, 14, 1.5};
        icon.paint(p, b.center() - QPointF(7, 7), Theme::foreground());
    };
    // Runs as given, with no check here: the caller's function has to see for itself whether what
    // it uses still exists.
    e.onClick = std::move(action);
    e.help = QObject::tr("Discard");
    e.accessibleName = QObject::tr("Discard capture");
    e.role = QAccessible::Button;
    e.spot = TraySpot::trash(capture);
    return e;
}

// Capture cells ------------------------------------------------------------------------

qreal CaptureCell::width(const TrayLayout &layout, double cardExtent)
{
    // Along a horizontal edge the width is fixed; otherwise it follows the card, less 24 points: a
    // card of 240 gives 216.
    return isHorizontal(layout.edge) ? 264 : cardExtent - 24;
}

qreal CaptureCell::thumbnailHeight(const std::optional<CaptureRecord> &record, qreal width)
{
    // The pointer is used only during this call, so pointing into the caller's optional is enough.
    return thumbnailHeight(record ? &*record : nullptr, width);
}

qreal CaptureCell::height(const CaptureRecord *record, qreal width)
{
    return thumbnailHeight(record, width) + spacing + infoHeight();
}

qreal CaptureCell::thumbnailHeight(const CaptureRecord *record, qreal width)
{
    // A missing record or a width below 1 gets the full height, which also keeps the division
    // below away from zero.
    if (!record || record->pixelWidth < 1)
        return maxThumbnailHeight;
    // std::round: halves away from zero.
    const qreal h = std::round(qreal(record->pixelHeight) * width / qreal(record->pixelWidth));
    // Keeps the picture's proportions up to the limit: 1600 × 1000 pixels in a cell 264 wide gives
    // 165, unless maxThumbnailHeight is less. A tall picture stops at the limit.
    return std::min(h, maxThumbnailHeight);
}

bool CaptureCell::showsStatusTag(const TrayLayout &layout, double cardExtent)
{
    // On a vertical edge the tag needs a card of at least 240; narrower ones leave the whole info
    // line to source and time.
    return isHorizontal(layout.edge) || cardExtent >= 240;
}

qreal CaptureCell::infoHeight()
{
    // Measured on the first call and kept for the rest of the run, so height(), size() and make()
    // always add the same amount.
    static const qreal h = std::ceil(std::max<qreal>(12, QFontMetricsF(infoFont()).height()));
    return h;
}

QSizeF CaptureCell::size(const TrayController &controller, const QUuid &capture)
{
    const qreal w = width(controller.layout(), controller.cardExtent());
    // The same sum as the frame in make(). If one changes, the other must follow, or cells overlap
    // or drift apart.
    return QSizeF(w, thumbnailHeight(controller.record(capture), w) + spacing + infoHeight());
}

QString CaptureCell::key(const QUuid &capture)
{
    return QStringLiteral("cell/") + trayIdText(capture);
}

QRectF CaptureCell::dropMarker(const QRectF &cell, bool shownBefore)
{
    // The bar is 3 high and its middle lies 7 points from the cell: from 8.5 to 5.5 above the top,
    // or from 5.5 to 8.5 below the bottom. With cells 14 apart, "after this one" and "before the
    // next" fall on the same line.
    return shownBefore ? QRectF(cell.left(), cell.top() - 8.5, cell.width(), 3)
                       : QRectF(cell.left(), cell.bottom() + 5.5, cell.width(), 3);
}

TrayElement CaptureCell::make(TrayScene &scene, const QUuid &capture, QPointF topLeft)
{
    TrayController &c = scene.controller();
    const TrayLayout layout = c.layout();
    const double extent = c.cardExtent();
    // May be empty. The cell is built all the same: full picture height, status "New" and no info
    // line.
    const std::optional<CaptureRecord> record = c.record(capture);
    const qreal w = width(layout, extent);
    const qreal thumbH = thumbnailHeight(record, w);
    const bool selected = c.selection().contains(capture);

    TrayElement cell;
    cell.key = key(capture);
    cell.frame = QRectF(topLeft, QSizeF(w, thumbH + spacing + infoHeight()));
    cell.tracksHover = true;
    cell.spot = TraySpot::capture(capture);
    addTileClicks(cell, scene, capture);
    expectReviewOnHover(cell, scene, capture);
    QPointer<TrayScene> sceneRef(&scene);
    // Only quick shots get a menu. Its items are made when it is asked for, and there are none if
    // the scene is gone by then.
    if (c.isQuickShot(capture)) {
        cell.menu = [sceneRef, capture] {
            return sceneRef ? QuickShotCommands::items(sceneRef->controller(), {capture}) : QList<PopupMenu::Item>();
        };
    }
    cell.onShown = [sceneRef, capture] {
        if (sceneRef)
            sceneRef->controller().markSeen(capture);
    };

    // Accessibility: one element for the whole cell.
    const CaptureStatus status = record ? record->status : CaptureStatus(CaptureStatus::new_);
    // Source, time and status, leaving out what is unknown; without a record the name is just
    // "New". The status is spoken even where the card is too narrow for its tag.
    QStringList words;
    if (record && record->sourceApp)
        words << *record->sourceApp;
    if (record)
        words << trayShortTime(record->takenAt);
    words << StatusTag::look(status).text;
    cell.accessibleName = words.join(QStringLiteral(", "));
    cell.role = QAccessible::Button;
    if (selected)
        cell.state.selected = true;

    // The thumbnail, its ring and the discard button.
    const QRectF thumbFrame(topLeft, QSizeF(w, thumbH));
    TrayElement thumb =
        TrayComponents::captureThumb(cell.key + QStringLiteral("/thumb"), thumbFrame,
                                     scene.thumbnail(capture, thumbFrame, false), radius, false);
    // The handlers sit on the cell, so the picture must not take the input meant for it.
    thumb.takesInput = false;
    TrayComponents::addSelectionRing(thumb, selected, c.isActive(), radius);
    cell.children.push_back(std::move(thumb));
    if (selected || scene.hoveredKey() == cell.key) {
        QPointer<TrayController> controller(&c);
        // Added after the picture and placed at its top right corner. It keeps its own input, so
        // that a press there discards the capture instead of selecting it.
        cell.children.push_back(TileTrash::make(cell.key + QStringLiteral("/trash"),
                                                QPointF(thumbFrame.right() - TileTrash::spot, thumbFrame.top()), capture,
                                                [controller, capture] {
                                                    if (controller)
                                                        controller->discard({capture});
                                                }));
    }

    // The info line: source, time, and the status tag at the trailing end.
    const QRectF info(topLeft.x(), thumbFrame.bottom() + spacing, w, infoHeight());
    // The right limit for source and time: the line's end, or 8 points before the tag. With the
    // end at 264 and a tag 57 wide, the tag starts at 207 and the text stops at 199.
    qreal textRight = info.right();
    if (showsStatusTag(layout, extent)) {
        const QSizeF tag = StatusTag::size(status);
        TrayElement t = StatusTag::make(cell.key + QStringLiteral("/tag"),
                                        QPointF(info.right() - tag.width(), info.center().y() - tag.height() / 2), status);
        t.takesInput = false;
        textRight = t.frame.left() - 8;
        cell.children.push_back(std::move(t));
    }
    if (record) {
        TrayElement line;
        line.key = cell.key + QStringLiteral("/info");
        // A tag wider than the line would make this negative; the width then stays at 0.
        line.frame = QRectF(info.left(), info.top(), std::max<qreal>(0, textRight - info.left()), info.height());
        line.takesInput = false;
        const QString app = record->sourceApp.value_or(QString());
        const QString time = trayShortTime(record->takenAt);
        line.paint = [app, time](QPainter &p, const TrayPaintState &s) {
            p.save();
            p.setClipRect(s.frame, Qt::IntersectClip);
            qreal x = s.frame.left();
            if (!app.isEmpty()) {
                const QFontMetricsF m(infoFont(QFont::Medium));
                // The source has first claim and is shortened only when it exceeds the whole line.
                // The time gets what is left, perhaps nothing, and the clip above cuts off what
                // does not fit.
                const QString shown = m.elidedText(app, Qt::ElideRight, s.frame.width());
                p.setFont(infoFont(QFont::Medium));
                p.setPen(Theme::foreground());
                p.drawText(QRectF(x, s.frame.top(), s.frame.width(), s.frame.height()), Qt::AlignLeft | Qt::AlignVCenter,
                           shown);
                x += m.horizontalAdvance(shown) + 6;
            }
            p.setFont(infoFont());
            p.setPen(Theme::tertiary());
            p.drawText(QRectF(x, s.frame.top(), std::max<qreal>(0, s.frame.right() - x), s.frame.height()),
                       Qt::AlignLeft | Qt::AlignVCenter, time);
            p.restore();
        };
        cell.children.push_back(std::move(line));
    }

    // The drop marker, into the gap before or after the cell.
    if (const auto &slot = c.dropSlot(); slot && slot->id == capture) {
        TrayElement marker;
        marker.key = cell.key + QStringLiteral("/drop");
        // Lies outside the cell's own frame, though it is the cell's child.
        marker.frame = dropMarker(cell.frame, slot->shownBefore);
        marker.takesInput = false;
        marker.paint = [](QPainter &p, const TrayPaintState &s) {
            p.fillPath(continuousRoundedRect(s.frame, s.frame.height() / 2), Theme::accent());
        };
        cell.children.push_back(std::move(marker));
    }
    return cell;
}

// Small thumbnails ---------------------------------------------------------------------

QString StripThumb::key(const QUuid &capture)
{
    return QStringLiteral("thumb/") + trayIdText(capture);
}

TrayElement StripThumb::make(TrayScene &scene, const QUuid &capture, const QRectF &frame)
{
    TrayController &c = scene.controller();
    const bool selected = c.selection().contains(capture);
    const bool previewed = c.previewID() == capture;
    TrayElement tile = TrayComponents::captureThumb(key(capture), frame, scene.thumbnail(capture, frame, true), radius, true);
    // Selected and previewed tiles share one ring. A preview passes true for the third argument
    // even while the controller is not active; a mere selection follows isActive().
    TrayComponents::addInnerRing(tile, selected || previewed, c.isActive() || previewed, radius);
    tile.spot = TraySpot::capture(capture);
    addTileClicks(tile, scene, capture);
    QPointer<TrayScene> sceneRef(&scene);
    const QString k = tile.key;
    tile.onHover = [sceneRef, capture, k](bool inside) {
        if (!sceneRef)
            return;
        // The frame is looked up by key at the moment of the hover, since the tile may be shown
        // elsewhere by then than where it was built.
        emit sceneRef->thumbHovered(capture, inside ? sceneRef->shownFrame(k) : std::nullopt);
    };
    const std::optional<CaptureRecord> record = c.record(capture);
    tile.accessibleName = record && record->sourceApp ? *record->sourceApp : QObject::tr("Capture");
    tile.role = QAccessible::Button;
    if (selected)
        tile.state.selected = true;
    return tile;
}

// Folded batches -----------------------------------------------------------------------

QString FoldedStrip::chipText(int hidden)
{
    return QStringLiteral("+") + QLocale().toString(hidden);
}

qreal FoldedStrip::chipWidth(int hidden)
{
    // 12 points of padding, 6 on either side of the centred text, but never narrower than
    // minChipWidth.
    return std::max<qreal>(minChipWidth, QFontMetricsF(cellChipFont()).horizontalAdvance(chipText(hidden)) + 12);
}

qreal FoldedStrip::width(int count, int shown)
{
    // More tiles than captures cannot be shown, and a negative number counts as none. `count` must
    // not be negative itself, as std::clamp needs its limits in order.
    shown = std::clamp(shown, 0, count);
    qreal w = leading + shown * tileWidth + std::max(0, shown - 1) * gap;
    // The chip stands for the rest. Five captures with three shown take three tiles, two gaps, one
    // more gap and a "+2" chip; with none shown the chip follows `leading` directly, without a
    // gap.
    if (shown < count)
        w += (shown > 0 ? gap : 0) + chipWidth(count - shown);
    return w;
}

TrayElement FoldedStrip::make(TrayScene &scene, QString key, const QList<QUuid> &ids, int shown, QPointF topLeft)
{
    // The same clamp as in width(), and what keeps ids[i] below within the list.
    shown = std::clamp(shown, 0, int(ids.size()));
    TrayElement strip;
    strip.key = std::move(key);
    strip.frame = QRectF(topLeft, QSizeF(width(int(ids.size()), shown), tileHeight));
    qreal x = topLeft.x() + leading;
    for (int i = 0; i < shown; ++i) {
        strip.children.push_back(StripThumb::make(scene, ids[i], QRectF(x, topLeft.y(), tileWidth, tileHeight)));
        // Steps over the gap after the last tile too, so the chip starts where width() expects it;
        // with no tiles, x is still at `leading`.
        x += tileWidth + gap;
    }
    if (shown < ids.size()) {
        const int hidden = int(ids.size()) - shown;
        TrayElement chip;
        // Uses strip.key, because `key` was moved from above.
        chip.key = strip.key + QStringLiteral("/more");
        chip.frame = QRectF(x, topLeft.y(), chipWidth(hidden), tileHeight);
        chip.takesInput = false;
        const QString text = chipText(hidden);
        chip.paint = [text](QPainter &p, const TrayPaintState &s) {
            p.fillPath(continuousRoundedRect(s.frame, 4), QColor(255, 255, 255, qRound(0.08 * 255)));
            p.setFont(cellChipFont());
            p.setPen(Theme::tertiary());
            p.drawText(s.frame, Qt::AlignCenter, text);
        };
        chip.accessibleName = text;
        strip.children.push_back(std::move(chip));
    }
    return strip;
}

// Quick shots' menu ---------------------------------------------------------------------

QList<PopupMenu::Item> QuickShotCommands::items(TrayController &controller, const QList<QUuid> &ids)
{
    // The menu can stay open longer than the controller lives, so each action checks before it
    // acts.
    QPointer<TrayController> c(&controller);
    return {
        PopupMenu::Item::action(QObject::tr("Move to current batch"),
                                [c, ids] {
                                    // Moves the captures named when the menu was built, from the
                                    // list copied into the action.
                                    if (c)
                                        c->moveQuickShotsToCurrentBatch(ids);
                                }),
        PopupMenu::Item::separator(),
        PopupMenu::Item::action(QObject::tr("Clear all quick shots"),
                                [c] {
                                    // Ignores `ids` and asks for the shown quick shots when
                                    // chosen, so ones that arrived while the menu was open are
                                    // discarded too.
                                    if (c)
                                        c->discard(c->shownQuickShots());
                                }),
    };
}
