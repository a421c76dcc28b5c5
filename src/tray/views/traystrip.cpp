/*
 * Lays a horizontal strip out as a tree of elements, column by column from left to right: header,
 * current batch, side list, selection. make() takes one snapshot of the controller through
 * columnsOf, walks an x position across the frame and lets the add functions append their children
 * to the strip, all in the frame's own coordinates. naturalWidth reads the same snapshot and adds
 * up the same parts, so the two have to change together. Element keys are fixed strings or are
 * built from an id, and the scene's hover, scroll offset and kept widgets are looked up by them.
 * The toast and the sheet layer go in last, after every column.
 */
#include "tray/views/traystrip.h"

#include "app/appmodel.h"
#include "tray/controller/traycontroller.h"
#include "tray/views/batchblock.h"
#include "tray/views/batchheader.h"
#include "tray/views/linestack.h"
#include "tray/views/capturecell.h"
#include "tray/views/quickshots.h"
#include "tray/views/traycardparts.h"
#include "tray/views/traycomponents.h"
#include "tray/views/trayscene.h"
#include "tray/views/traysheets.h"
#include "ui/monodigits.h"
#include "ui/theme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {

// Side of the square header buttons and height of the count handle; the rows and columns in
// addHeader are all stepped from it.
constexpr qreal kButton = 28;

// A line down the strip's full height. The theme colour is read at each paint and not captured, so
// a repaint picks up a changed theme.
TrayElement dividerAt(QString key, qreal x, const QRectF &strip)
{
    TrayElement e;
    e.key = std::move(key);
    e.frame = QRectF(x, strip.top(), TrayStripView::divider, strip.height());
    e.takesInput = false;
    e.paint = [](QPainter &p, const TrayPaintState &s) { p.fillRect(s.frame, Theme::divider()); };
    return e;
}

// One line of text, monospaced digits, vertically centred in its frame.
TrayElement line(QString key, const QRectF &frame, QString words, QFont font, QColor color, bool centred = false)
{
    TrayElement e;
    e.key = std::move(key);
    e.frame = frame;
    e.takesInput = false;
    // Copied before the next statement moves `words` into the lambda; in the other order the
    // accessible name would be taken from a moved-from string.
    e.accessibleName = words;
    e.paint = [words = std::move(words), font = std::move(font), color, centred](QPainter &p, const TrayPaintState &s) {
        const QFontMetricsF m(font);
        const qreal w = MonoDigits::width(words, font);
        // The width comes from MonoDigits because the drawing does too. Centred text wider than
        // the frame starts left of it and is clipped evenly at both ends.
        const qreal x = centred ? s.frame.center().x() - w / 2 : s.frame.left();
        p.save();
        // Intersecting keeps whatever clip is already on the painter, such as one set by an
        // enclosing scroll area; replacing it would let the text show outside.
        p.setClipRect(s.frame, Qt::IntersectClip);
        p.setPen(color);
        // The y is the baseline. With an ascent of 12 and a descent of 4 it lies 4 below the
        // centre, so the text reaches 8 above and 8 below it.
        MonoDigits::draw(p, QPointF(x, s.frame.center().y() + (m.ascent() - m.descent()) / 2), words, font);
        p.restore();
    };
    return e;
}

// What the strip shows, read once per layout so that the width sums and the columns agree on which
// parts exist.
struct Columns
{
    std::optional<Batch> current;
    QList<Batch> others;
    QList<QUuid> tiles; // the current batch's, newest first
    // Set when the controller reports the current batch as started but empty; a placeholder then
    // takes the first place in the row.
    bool emptySlot = false;
    // Whether the side list and the selection column exist; each adds a divider and a fixed width.
    bool side = false;
    bool selection = false;
};

// Splits the shown batches into the current one and the rest, keeping the controller's order for
// the rest.
Columns columnsOf(TrayController &c)
{
    Columns out;
    // Without a current batch this is empty and compares unequal to every id, so all shown batches
    // land in `others` and `current` stays unset.
    const std::optional<QUuid> currentID = c.model().tray().index.currentBatchID;
    for (const Batch &b : c.shownBatches()) {
        // Only the first batch with the current id is taken. A second one with that id would match
        // neither branch and so never appear in the side list as well.
        if (b.id == currentID && !out.current)
            out.current = b;
        else if (b.id != currentID)
            out.others.append(b);
    }
    if (out.current) {
        // Held in a named list because both reverse iterators must come from the same container;
        // two separate calls could return two lists.
        const QList<QUuid> shown = c.tiles(*out.current);
        out.tiles = QList<QUuid>(shown.crbegin(), shown.crend());
        out.emptySlot = c.isEmptyStartedBatch(*out.current);
    }
    // The same two sources addSide draws from, so the side column is never opened with nothing to
    // put in it.
    out.side = !out.others.isEmpty() || !c.shownQuickShots().isEmpty();
    out.selection = !c.selection().isEmpty();
    return out;
}

// The current batch's title row: the title (or the name field while it is
// renamed), its count and the "Current" tag, 8 points apart. Where the
// column cannot hold them all, the count goes first, then the tag, and last
// the title is cut, as in a batch's header.
struct TitleRow
{
    QString title;
    QString count;
    // The three widths are whole points, rounded up for the texts, and hold what each part would
    // need uncut.
    qreal titleWidth = 0; // the name field's while renaming
    qreal countWidth = 0;
    qreal tagWidth = 0;
    bool editing = false;

    // Width with every part shown: 60 for the title, 20 for the count and 50 for the tag give 60 +
    // 8 + 20 + 8 + 50 = 146.
    [[nodiscard]] qreal width() const { return titleWidth + 8 + countWidth + 8 + tagWidth; }
};

// These two fonts serve both measuring in titleRowOf and drawing in addCurrent. A different font
// in either place would cut the text or leave a gap.
QFont stripTitleFont() { return Theme::font(13, QFont::DemiBold); }
QFont stripCountFont() { return Theme::font(12); }

// Measures each part the way it is later drawn: the title with plain metrics, since drawText
// paints it, and the count with MonoDigits, since line() does. `shown` is the number of tiles in
// the row.
TitleRow titleRowOf(const TrayController &c, const Batch &b, int shown)
{
    TitleRow row;
    row.editing = c.editingBatchID() == b.id;
    row.title = c.title(b);
    row.count = BatchHeader::countText(shown);
    row.titleWidth = row.editing ? BatchNameField::width
                                 : std::ceil(QFontMetricsF(stripTitleFont()).horizontalAdvance(row.title));
    row.countWidth = std::ceil(MonoDigits::width(row.count, stripCountFont()));
    row.tagWidth = TrayComponents::currentTagSize().width();
    return row;
}

// The header column: the count handle and the three buttons, in a column
// (regular) or a two-by-two grid (compact), hanging 10 points from the top.
void addHeader(TrayScene &scene, TrayElement &strip, const QRectF &frame, bool compact)
{
    TrayController &c = scene.controller();
    const QString count = QString::number(c.shownCount());
    TrayElement handle;
    handle.key = QStringLiteral("strip/handle");
    // Only the size counts here; the origin is a placeholder until the frame is moved below. The
    // narrower compact handle stays inside its 28-point column.
    handle.frame = QRectF(0, 0, compact ? 22 : 36, kButton);
    handle.spot = TraySpot::handle();
    handle.help = QObject::tr("Drag to dock the tray on another edge");
    handle.accessibleName = QObject::tr("Tray") + QLatin1Char(' ') + count;
    handle.role = QAccessible::StaticText;
    // The count is captured as text, so the number painted is the one from when the strip was
    // built; a new count needs a new build.
    handle.paint = [count](QPainter &p, const TrayPaintState &s) {
        const QFont font = Theme::font(13, QFont::DemiBold);
        const QFontMetricsF m(font);
        p.setPen(Theme::foreground());
        MonoDigits::draw(p,
                         QPointF(s.frame.center().x() - MonoDigits::width(count, font) / 2,
                                 s.frame.center().y() + (m.ascent() - m.descent()) / 2),
                         count, font);
    };

    const qreal mid = frame.center().x();
    const qreal top = frame.top() + 10;
    // Each item centred on its own column's middle.
    const auto at = [](qreal centreX, qreal y, qreal width) { return QPointF(centreX - width / 2, y); };
    QPointF handleAt, pinAt, minimiseAt, menuAt;
    // From the frame's top, the compact rows start at 10 and 44 and end at 72. The single column
    // starts its items at 10, 46, 82 and 118 and ends at 146, which is the height it needs.
    if (compact) {
        // Two 28-point columns side by side about the middle, rows 6 apart.
        const qreal left = mid - kButton / 2, right = mid + kButton / 2;
        handleAt = at(left, top, handle.frame.width());
        pinAt = at(right, top, kButton);
        minimiseAt = at(left, top + kButton + 6, kButton);
        menuAt = at(right, top + kButton + 6, kButton);
    } else {
        handleAt = at(mid, top, handle.frame.width());
        pinAt = at(mid, top + (kButton + 8), kButton);
        minimiseAt = at(mid, top + 2 * (kButton + 8), kButton);
        menuAt = at(mid, top + 3 * (kButton + 8), kButton);
    }
    // Has to come before the handle is moved into the children, after which the local element no
    // longer holds it.
    handle.frame.moveTopLeft(handleAt);
    strip.children.push_back(std::move(handle));
    strip.children.push_back(KeepOnTopButton::make(scene, QStringLiteral("strip/pin"), pinAt, kButton));
    strip.children.push_back(TrayMinimiseButton::make(scene, QStringLiteral("strip/minimise"), minimiseAt, kButton));
    strip.children.push_back(TrayMenuButton::make(scene, QStringLiteral("strip/menu"), menuAt, kButton));
}

// The current batch's column: its title row and the row of thumbnails.
void addCurrent(TrayScene &scene, TrayElement &strip, const QRectF &column, const Columns &cols, QSizeF thumb)
{
    TrayController &c = scene.controller();
    // Without a current batch the text fills the column, and neither a title row nor a thumbnail
    // row is made.
    if (!cols.current) {
        strip.children.push_back(line(QStringLiteral("strip/none"), QRectF(column.left(), column.top(), column.width(), column.height()),
                                      QObject::tr("No current batch"), Theme::font(12), Theme::tertiary()));
        return;
    }
    const Batch &b = *cols.current;
    const qreal rowTop = column.top();
    const qreal mid = rowTop + TrayStripView::titleHeight / 2;
    const TitleRow title = titleRowOf(c, b, int(cols.tiles.size()));
    // Beside the name field only the count and tag can give way.
    const int fit = BatchHeader::variant(column.width(), title.titleWidth, title.countWidth, title.tagWidth);
    // As used below, a `fit` of 1 shows title, count and tag, 2 drops the count, and 3 leaves the
    // title alone at the column's width. `x` moves right past each part that is placed, so a
    // dropped part leaves no gap.
    qreal x = column.left();
    if (title.editing) {
        const QRectF fieldFrame(x, mid - BatchNameField::height / 2, BatchNameField::width, BatchNameField::height);
        TrayElement field;
        field.key = QStringLiteral("strip/name");
        field.frame = fieldFrame;
        // The outer element only paints the field's surface. The real widget sits in the child, 6
        // points in from each side, and handles its own input.
        field.takesInput = false;
        field.paint = [](QPainter &p, const TrayPaintState &s) { BatchNameField::paintSurface(p, s.frame); };
        TrayElement input;
        input.key = QStringLiteral("strip/name/input");
        input.frame = fieldFrame.adjusted(6, 0, -6, 0);
        input.takesInput = false;
        const QUuid id = b.id;
        // The widget is asked for by key, with a function that can make it, so it can outlive one
        // build of the elements. The cast is unchecked, which means this key must never be used
        // for another kind of widget.
        auto *w = static_cast<BatchNameField *>(scene.keepWidget(input.key, [&c, id] { return new BatchNameField(c, id); }));
        // Set only when the text differs. Setting a line edit's text moves its cursor to the end
        // and drops its undo history, which would disturb typing if every rebuild did it.
        if (w->text() != c.editingName())
            w->setText(c.editingName());
        input.widget = w;
        field.children.push_back(std::move(input));
        x = fieldFrame.right() + 8;
        strip.children.push_back(std::move(field));
    } else {
        const QFont font = stripTitleFont();
        // At `fit` 3 the title gets the whole column and is elided to it when painted; otherwise
        // it has exactly its measured width.
        const qreal w = fit == 3 ? column.width() : title.titleWidth;
        TrayElement name;
        name.key = QStringLiteral("strip/title");
        name.frame = QRectF(x, rowTop, w, TrayStripView::titleHeight);
        name.takesInput = false;
        name.spot = TraySpot::headerName(b.id);
        name.accessibleName = title.title;
        name.role = QAccessible::StaticText;
        name.paint = [words = title.title, font](QPainter &p, const TrayPaintState &s) {
            p.setFont(font);
            p.setPen(Theme::foreground());
            // The extra half point keeps a title that just fits from being elided through rounding
            // in the metrics.
            p.drawText(s.frame, Qt::AlignLeft | Qt::AlignVCenter,
                       QFontMetricsF(font).elidedText(words, Qt::ElideRight, s.frame.width() + 0.5));
        };
        // Read before the element is moved away on the next line.
        x = name.frame.right() + 8;
        strip.children.push_back(std::move(name));
    }
    if (fit == 1) {
        TrayElement countLine = line(QStringLiteral("strip/count"), QRectF(x, rowTop, title.countWidth, TrayStripView::titleHeight),
                                     title.count, stripCountFont(), Theme::tertiary());
        countLine.role = QAccessible::StaticText;
        strip.children.push_back(std::move(countLine));
        x += title.countWidth + 8;
    }
    // With the count dropped, `x` still stands 8 after the title, so the tag closes up to it.
    if (fit != 3) {
        const QSizeF tag = TrayComponents::currentTagSize();
        TrayElement t = TrayComponents::currentTag(QStringLiteral("strip/tag"), QPointF(x, mid - tag.height() / 2),
                                                   QColor(255, 255, 255, qRound(0.28 * 255)), Theme::foreground());
        t.takesInput = false;
        strip.children.push_back(std::move(t));
    }

    // The thumbnails, newest first, in a row that scrolls sideways.
    TrayElement row;
    row.key = TrayStripView::rowKey;
    // The row is 8 higher than the thumbnails and they start 4 down, which leaves 4 clear above
    // and below: 84-point thumbnails sit in a 92-point row.
    row.frame = QRectF(column.left(), rowTop + TrayStripView::titleHeight + 8, column.width(), thumb.height() + 8);
    row.scroll = TrayScrollSpec{Qt::Horizontal, false};
    qreal tx = column.left();
    const qreal ty = row.frame.top() + 4;
    // The placeholder pushes `tx` one step on, so any real tiles, the content width and the range
    // below all start after it.
    if (cols.emptySlot) {
        row.children.push_back(EmptyBatchSlot::make(QStringLiteral("strip/empty"), QRectF(QPointF(tx, ty), thumb), true));
        tx += thumb.width() + TrayStripView::tileSpacing;
    }
    // Laid out in full, built only where the row shows them.
    const qreal step = thumb.width() + TrayStripView::tileSpacing;
    const qsizetype tiles = cols.tiles.size();
    // Tile positions stay unscrolled; the visible window moves instead. Scrolled by 300, the
    // window's left edge is the row's left plus 300, less the build margin. The result is used as
    // a half-open range, `last` excluded.
    const qreal offset = scene.scrollOffset(TrayStripView::rowKey);
    const auto [first, last] = runIn(tx, thumb.width(), step, tiles, row.frame.left() + offset - TrayStripView::buildMargin,
                                     row.frame.right() + offset + TrayStripView::buildMargin);
    // Placed by index in the whole list, not in the built part, so a tile keeps its position
    // whichever neighbours are built.
    for (qsizetype i = first; i < last; ++i)
        row.children.push_back(StripTile::make(scene, cols.tiles.at(i), QRectF(QPointF(tx + qreal(i) * step, ty), thumb)));
    // Unbuilt tiles add nothing to the row's extent, so this element states the full content
    // width. The last tile has no gap after it: three 134-point tiles measure 402 plus two
    // spacings.
    if (tiles > 0) {
        const qreal contentEnd = tx + qreal(tiles) * step - TrayStripView::tileSpacing;
        row.children.push_back(scrollExtent(TrayStripView::rowKey + QStringLiteral("/content"),
                                            QRectF(row.frame.left(), row.frame.top(), contentEnd - row.frame.left(),
                                                   row.frame.height())));
    }
    strip.children.push_back(std::move(row));
}

// The side list: the quick shots, then the other batches folded.
void addSide(TrayScene &scene, TrayElement &strip, const QRectF &frame, const Columns &cols)
{
    // Unlike the thumbnails, every block here is built, whether or not it is scrolled into view.
    // `y` runs down the content and may pass the frame's bottom.
    TrayController &c = scene.controller();
    TrayElement list;
    list.key = TrayStripView::sideKey;
    list.frame = frame;
    list.scroll = TrayScrollSpec{Qt::Vertical, true};
    const qreal left = frame.left() + TrayStripView::padding;
    const qreal width = frame.width() - 2 * TrayStripView::padding;
    qreal y = frame.top() + 10;
    if (!c.shownQuickShots().isEmpty()) {
        TrayElement group = QuickShotsGroup::make(scene, QPointF(left, y), width);
        // The group's height is known only once it is made, so `y` is read from its frame, before
        // it is moved into the list.
        y = group.frame.bottom() + 10;
        list.children.push_back(std::move(group));
    }
    for (const Batch &b : cols.others) {
        TrayElement block = BatchBlock::make(scene, b, true, left, y, width);
        // The flag must match the one given to make() above: with a different folded state the
        // next block would overlap this one or leave a hole.
        y += BatchBlock::height(c, b, true) + 10;
        list.children.push_back(std::move(block));
    }
    // The content's whole height, its last padding included: how far it scrolls.
    TrayElement content;
    content.key = TrayStripView::sideKey + QStringLiteral("/content");
    content.frame = QRectF(frame.left(), frame.top(), frame.width(), y - frame.top());
    content.takesInput = false;
    // Put first, so that it lies beneath the group and the blocks; its height is known only after
    // they have been laid out.
    list.children.insert(list.children.begin(), std::move(content));
    strip.children.push_back(std::move(list));
}

// The number of selected captures with the action buttons 6 below it. Both become children of the
// strip itself, not of the column element that make() adds just before.
void addSelection(TrayScene &scene, TrayElement &strip, const QRectF &frame)
{
    TrayController &c = scene.controller();
    const QRectF inner = frame.adjusted(TrayStripView::padding, TrayStripView::padding, -TrayStripView::padding,
                                        -TrayStripView::padding);
    const QFont font = Theme::font(12);
    const QString text = QObject::tr("%1 selected").arg(c.selection().size());
    TrayElement count = line(TrayStripView::selectionKey + QStringLiteral("/count"),
                             QRectF(inner.left(), inner.top(), inner.width(), std::ceil(QFontMetricsF(font).height())),
                             text, font, Theme::tertiary());
    count.role = QAccessible::StaticText;
    // Taken while `count` still holds its frame; the next line moves it away.
    const qreal buttonsTop = count.frame.bottom() + 6;
    strip.children.push_back(std::move(count));
    strip.children.push_back(TrayFooterButtons::make(scene, TrayStripView::selectionKey + QStringLiteral("/buttons"),
                                                     QPointF(inner.left(), buttonsTop)));
}

} // namespace

// Tiles ----------------------------------------------------------------------------------

QString StripTile::key(const QUuid &capture)
{
    // The tile's children extend this key with a suffix, and the hover test in make() compares
    // against it.
    return QStringLiteral("strip/tile/") + trayIdText(capture);
}

// A bar 3 wide, 3 points clear of the tile on either side. For a tile from 100 to 234 it covers 94
// to 97 before it, or 237 to 240 after it.
QRectF StripTile::dropMarker(const QRectF &tile, bool shownBefore)
{
    return shownBefore ? QRectF(tile.left() - 6, tile.top(), 3, tile.height())
                       : QRectF(tile.right() + 3, tile.top(), 3, tile.height());
}

// Builds one thumbnail from the controller's present state. Selection, hover and drop slot are
// read here and not at paint time, so a change in any of them shows after a rebuild.
TrayElement StripTile::make(TrayScene &scene, const QUuid &capture, const QRectF &frame)
{
    TrayController &c = scene.controller();
    const bool selected = c.selection().contains(capture);
    TrayElement tile = TrayComponents::captureThumb(key(capture), frame, scene.thumbnail(capture, frame, true), radius, true);
    TrayComponents::addSelectionRing(tile, selected, c.isActive(), radius);
    tile.spot = TraySpot::capture(capture);
    tile.tracksHover = true; // for the discard button; no hover preview here
    tile.scalesInAndOut = true;
    addTileClicks(tile, scene, capture);
    expectReviewOnHover(tile, scene, capture);
    // A capture may have no record, or a record without a source app; either way the accessible
    // name falls back to the general word.
    const std::optional<CaptureRecord> record = c.record(capture);
    tile.accessibleName = record && record->sourceApp ? *record->sourceApp : QObject::tr("Capture");
    tile.role = QAccessible::Button;
    if (selected)
        tile.state.selected = true;

    if (selected || scene.hoveredKey() == tile.key) {
        // The action is stored in the element and may run later, so it holds a guarded pointer and
        // does nothing once the controller is gone.
        QPointer<TrayController> controller(&c);
        // The drawn button 5 in from the corner; its spot reaches its margin beyond.
        const QPointF buttonTopRight(frame.right() - trashInset, frame.top() + trashInset);
        // The first point is the spot's top-left. For a tile ending at 234 with an inset of 5, the
        // drawn button ends at 229 and the spot ends one margin further right and begins one
        // margin higher.
        tile.children.push_back(TileTrash::make(tile.key + QStringLiteral("/trash"),
                                                buttonTopRight + QPointF(TileTrash::margin - TileTrash::spot,
                                                                         -TileTrash::margin),
                                                capture, [controller, capture] {
                                                    if (controller)
                                                        controller->discard({capture});
                                                }));
    }
    // Only the tile named by the drop slot carries a marker. Its frame lies outside the tile's
    // own.
    if (const auto &slot = c.dropSlot(); slot && slot->id == capture) {
        TrayElement marker;
        marker.key = tile.key + QStringLiteral("/drop");
        marker.frame = dropMarker(frame, slot->shownBefore);
        marker.takesInput = false;
        marker.paint = [](QPainter &p, const TrayPaintState &s) {
            p.fillPath(continuousRoundedRect(s.frame, s.frame.width() / 2), Theme::accent());
        };
        tile.children.push_back(std::move(marker));
    }
    return tile;
}

// The strip ------------------------------------------------------------------------------

qreal TrayStripView::titleRowWidth(const TrayController &controller)
{
    // Picks the current batch by the same test as columnsOf and counts the same tiles, so the
    // width matches the row addCurrent builds. It is 0 without a current batch, which leaves the
    // tiles to decide.
    const std::optional<QUuid> currentID = controller.model().tray().index.currentBatchID;
    for (const Batch &b : controller.shownBatches()) {
        if (b.id == currentID)
            return titleRowOf(controller, b, int(controller.tiles(b).size())).width();
    }
    return 0;
}

QSizeF TrayStripView::thumbnailSize(qreal height)
{
    // 56 points of the strip's height are kept for everything but the thumbnail, so the height
    // must exceed 56. The width keeps 134 to 84: a strip 140 high gives 134 by 84, one 110 high
    // gives 86 by 54.
    const qreal h = std::min<qreal>(height - 56, 84);
    // std::round: halves away from zero.
    return QSizeF(std::round(134 * h / 84), h);
}

qreal TrayStripView::naturalWidth(TrayController &controller)
{
    const Columns cols = columnsOf(controller);
    const qreal w = thumbnailSize(controller.cardExtent()).width();
    // At least one place, so a strip with no captures still has room for one thumbnail.
    const int items = std::max<int>(1, int(cols.tiles.size()) + (cols.emptySlot ? 1 : 0));
    // The current batch's column is as wide as its row of tiles, or as its
    // title row where that is wider (one capture under a long name).
    const qreal middle = std::max<qreal>(items * w + (items - 1) * tileSpacing, titleRowWidth(controller));
    // The reverse of make(): given a frame this wide, what is left after the fixed columns and the
    // two paddings is exactly `middle`, so neither the title row nor the tiles are cut.
    return headerWidth + divider + 2 * padding + middle + (cols.side ? divider + sideWidth : 0)
        + (cols.selection ? divider + selectionWidth : 0);
}

TrayElement TrayStripView::make(TrayScene &scene, const QRectF &frame)
{
    TrayController &c = scene.controller();
    const Columns cols = columnsOf(c);
    const qreal height = frame.height();
    const bool compact = isCompact(height);

    TrayElement strip;
    strip.key = key;
    strip.frame = frame;
    strip.takesInput = false;

    addHeader(scene, strip, QRectF(frame.left(), frame.top(), headerWidth, height), compact);
    qreal x = frame.left() + headerWidth;
    strip.children.push_back(dividerAt(QStringLiteral("strip/divider-header"), x, frame));
    x += divider;

    const qreal sideRoom = cols.side ? divider + sideWidth : 0;
    const qreal selectionRoom = cols.selection ? divider + selectionWidth : 0;
    // The header, side and selection columns keep their widths, so a narrow frame squeezes only
    // the current batch. Clamping at 0 prevents a negative width when even the fixed columns do
    // not fit.
    const qreal middle = std::max<qreal>(0, frame.right() - x - sideRoom - selectionRoom);
    // Padded on the left, right and top only; the column runs down to the strip's bottom edge.
    addCurrent(scene, strip, QRectF(x + padding, frame.top() + padding, std::max<qreal>(0, middle - 2 * padding), height - padding),
               cols, thumbnailSize(height));
    x += middle;
    if (cols.side) {
        strip.children.push_back(dividerAt(QStringLiteral("strip/divider-side"), x, frame));
        addSide(scene, strip, QRectF(x + divider, frame.top(), sideWidth, height), cols);
        x += divider + sideWidth;
    }
    if (cols.selection) {
        strip.children.push_back(dividerAt(QStringLiteral("strip/divider-selection"), x, frame));
        // An element for the column's whole area, added before its contents so that they come
        // above it.
        TrayElement column;
        column.key = selectionKey;
        column.frame = QRectF(x + divider, frame.top(), selectionWidth, height);
        column.takesInput = false;
        strip.children.push_back(std::move(column));
        addSelection(scene, strip, QRectF(x + divider, frame.top(), selectionWidth, height));
    }

    if (const std::optional<TrayFeedback> &f = c.feedback()) {
        const qreal width = FeedbackToast::widthIn(frame.width());
        // Measured first because the toast is placed by its bottom edge, `toastBottom` above the
        // strip's. The same width must go to make(), or the text could wrap to another height. It
        // is centred on the whole strip, not on the current batch's column.
        const FeedbackToast::Geometry g = FeedbackToast::geometry(*f, width);
        strip.children.push_back(FeedbackToast::make(QStringLiteral("strip/toast/") + trayIdText(f->id),
                                                     QPointF(frame.center().x() - g.size.width() / 2,
                                                             frame.bottom() - toastBottom - g.size.height()),
                                                     *f, width, &c));
    }
    // Added last so that the dimming covers the columns and any toast. The sheet stands in the
    // middle of the strip, cut to an outline of radius 16.
    if (const std::optional<TraySheet> &sheet = c.sheet())
        strip.children.push_back(TraySheetView::layer(scene, *sheet, QStringLiteral("strip/sheet-dim"), frame, 16, false));
    return strip;
}
