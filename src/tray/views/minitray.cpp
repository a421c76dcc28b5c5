/*
 * Builds the minimised bar as one tree of tray elements placed along a single axis by LineStack.
 * The expand button and the current batch's chip stay put, and what follows them goes into a
 * scroller. Thumbnails get room for their whole run, but elements only near the visible stretch,
 * found from the scene's scroll offset. The sizes handed to LineStack must stay in step with
 * MiniTrayView::length(), which works out the same bar from numbers alone. Count texts are
 * captured when an element is made, so a new count shows only once the element is made again.
 */
#include "tray/views/batchblock.h"
#include "tray/views/batchtile.h"
#include "tray/views/capturecell.h"
#include "tray/views/compactmeasures.h"
#include "tray/views/hoursleft.h"
#include "tray/views/linestack.h"
#include "tray/views/quickshots.h"
#include "tray/views/trayscene.h"

#include "app/appmodel.h"
#include "platform/platform.h"
#include "tray/controller/traycontroller.h"
#include "ui/boardicon.h"
#include "ui/theme.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>

#include <algorithm>

namespace {

TrayElement miniExpandButton(TrayScene &scene, const QRectF &frame)
{
    TrayController &c = scene.controller();
    const int count = c.shownCount();
    TrayElement e;
    e.key = QStringLiteral("mini/expand");
    e.frame = frame;
    const QString text = QLocale().toString(count);
    e.paint = [text](QPainter &p, const TrayPaintState &s) {
        // A 32-point square in the middle of the button: the 14-point icon at its top, a gap of 4,
        // then a text line of 14 that ends at its bottom (18 + 14 is 32). The text box reaches 8
        // further on either side to give long counts room.
        const QRectF label(s.frame.center() - QPointF(16, 16), QSizeF(32, 32));
        const BoardIcon icon{BoardGlyph::expand, 14, 1.4};
        icon.paint(p, QPointF(label.center().x() - 7, label.top()), Theme::secondary());
        p.setFont(Theme::font(12, QFont::DemiBold));
        p.setPen(Theme::foreground());
        p.drawText(QRectF(label.left() - 8, label.top() + 18, label.width() + 16, 14), Qt::AlignCenter, text);
    };
    // Should the click handler outlive the scene, the QPointer turns null and the click does
    // nothing.
    QPointer<TrayScene> sceneRef(&scene);
    e.onClick = [sceneRef] {
        if (sceneRef)
            sceneRef->controller().toggleMinimised();
    };
    e.spot = TraySpot::handle();
    e.help = QObject::tr("Show the full tray (Ctrl+Alt+M); drag to dock it on another edge");
    e.accessibleName = MiniTrayView::expandLabel(count);
    e.role = QAccessible::Button;
    return e;
}

} // namespace

// The extent along the bar, 22 or 44, is the tile size that length() counts with, so the two must
// change together.
QSizeF MiniTrayView::tileSize(bool vertical)
{
    return vertical ? QSizeF(32, 22) : QSizeF(44, 30);
}

QString MiniTrayView::expandLabel(int shownCount)
{
    return QObject::tr("Show the full tray, %1 captures").arg(shownCount);
}

TrayElement MiniTrayView::make(TrayScene &scene, bool vertical, QSizeF available)
{
    TrayController &c = scene.controller();
    const TrayMiniContent content = c.miniContent();
    const QSizeF tile = tileSize(vertical);

    TrayElement bar;
    bar.key = QStringLiteral("mini");

    LineStack outer(vertical, padding, spacing, thickness / 2);
    bar.children.push_back(miniExpandButton(scene, outer.next(QSizeF(40, 40))));
    if (content.current && content.tiles > 0)
        bar.children.push_back(BatchHandleChip::make(c, *content.current, content.tiles, outer.next(QSizeF(32, 18))));

    // The rest scrolls when the panel is shorter than the content.
    const qreal scrollStart = outer.isEmpty() ? padding : outer.end() + spacing;
    // A second stack takes over where the fixed part ends. Its start already holds the gap, since
    // a LineStack puts no spacing before its first frame: in a horizontal bar with a chip, 84 + 6
    // is 90.
    LineStack inner(vertical, scrollStart, spacing, thickness / 2);
    std::vector<TrayElement> items;
    // The current batch's thumbnails: a run laid out in full, built only
    // where the scroller shows it.
    QList<QUuid> thumbs;
    QRectF firstThumb;
    bool dimmed = false;
    if (content.current) {
        if (c.isEmptyStartedBatch(*content.current))
            items.push_back(EmptyBatchSlot::make(QStringLiteral("mini/empty"), inner.next(tile), true));
        else if (content.tiles == 0)
            inner.next(tile); // the placement's length keeps a tile for it either way
        dimmed = BatchTile::isDraggedWhole(c, content.current->id);
        thumbs = BatchTile::shown(c, *content.current);
        if (!thumbs.isEmpty())
            firstThumb = inner.nextRun(tile, thumbs.size());
    }
    // Taken before the dividers and older batches are added, so the thumbnails go in after an
    // empty batch's slot, if there is one, and ahead of the quick shots.
    const qsizetype thumbsAt = qsizetype(items.size());
    // One point along the bar and 24 across it; length() adds 1 for each divider.
    const QSizeF line = vertical ? QSizeF(24, 1) : QSizeF(1, 24);
    if (content.quick > 0) {
        items.push_back(lineDivider(QStringLiteral("mini/divider-quick"), inner.next(line), Theme::divider()));
        items.push_back(MiniQuickShots::make(c, QStringLiteral("mini/quick"), inner.next(QSizeF(30, 30)),
                                             content.quick));
    }
    if (!content.older.isEmpty()) {
        items.push_back(lineDivider(QStringLiteral("mini/divider-older"), inner.next(line), Theme::divider()));
        for (const Batch &b : content.older)
            items.push_back(BatchTile::make(scene, b, inner.next(tile)));
    }

    const qreal end = inner.isEmpty() ? outer.end() : inner.end();
    // Room kept for a tile without an element lengthens the bar through `end` but needs no
    // scroller.
    if (!items.empty() || !thumbs.isEmpty()) {
        const qreal room = (vertical ? available.height() : available.width()) - padding;
        // The visible part stops at the end of the content or 6 short of the available space,
        // whichever comes first. The outer max keeps the scroller from a negative length when the
        // fixed part already fills the room.
        const qreal viewEnd = std::max(scrollStart, std::min(inner.end(), room));
        const qreal offset = scene.scrollOffset(scrollKey);
        const qreal along = vertical ? tile.height() : tile.width();
        const qreal firstAt = vertical ? firstThumb.top() : firstThumb.left();
        // Frames are in unscrolled positions, so the offset is added to the window instead. With
        // 100 horizontal tiles from 90, a step of 50 and a view ending at 300, offset 0 builds
        // tiles 0 to 6 (window -30 to 420) and offset 1000 builds 17 to 26 (window 970 to 1420).
        const auto [first, last] = runIn(firstAt, along, inner.step(tile), thumbs.size(),
                                         scrollStart + offset - buildMargin, viewEnd + offset + buildMargin);
        std::vector<TrayElement> built;
        for (qsizetype i = first; i < last; ++i) {
            const qreal d = qreal(i) * inner.step(tile);
            TrayElement thumb =
                StripThumb::make(scene, thumbs.at(i), firstThumb.translated(vertical ? QPointF(0, d) : QPointF(d, 0)));
            thumb.opacity = dimmed ? 0.45 : 1;
            thumb.scalesInAndOut = true;
            built.push_back(std::move(thumb));
        }
        TrayElement scroller;
        scroller.key = scrollKey;
        scroller.frame = vertical ? QRectF(0, scrollStart, thickness, viewEnd - scrollStart)
                                  : QRectF(scrollStart, 0, viewEnd - scrollStart, thickness);
        scroller.scroll = TrayScrollSpec{vertical ? Qt::Vertical : Qt::Horizontal, false};
        fillScroller(scroller, items, built, thumbsAt);
        // Keeps the scroll range the same whichever thumbnails happen to be built at this offset.
        scroller.children.push_back(scrollExtent(scrollKey + QStringLiteral("/content"),
                                                 vertical ? QRectF(0, scrollStart, thickness, inner.end() - scrollStart)
                                                          : QRectF(scrollStart, 0, inner.end() - scrollStart, thickness)));
        bar.children.push_back(std::move(scroller));
    }
    // The bar reports its full length even when the content does not fit; only the scroller inside
    // it is cut to the room.
    const qreal length = end + padding;
    bar.frame = vertical ? QRectF(0, 0, thickness, length) : QRectF(0, 0, length, thickness);
    return bar;
}

// Quick shots tile ----------------------------------------------------------------------

QString MiniQuickShots::countText(int count)
{
    return QuickShotsGroup::countText(count);
}

QString MiniQuickShots::accessibleLabel(int count)
{
    return countText(count);
}

QString MiniQuickShots::helpText(const TrayController &controller, int count)
{
    const std::optional<QDateTime> expiry = controller.quickShotsExpiry();
    if (!expiry)
        return countText(count);
    // An expiry already past still reads as 1 h, the least hoursLeftText() gives.
    return countText(count) + QObject::tr(", gone in ")
        + hoursLeftText(*expiry, controller.model().platform().clock());
}

TrayElement MiniQuickShots::make(const TrayController &controller, QString key, const QRectF &frame, int count)
{
    TrayElement e;
    e.key = std::move(key);
    e.frame = frame;
    const QString text = QLocale().toString(count);
    e.paint = [text](QPainter &p, const TrayPaintState &s) {
        const QFont font = Theme::font(10);
        const qreal textH = QFontMetricsF(font).height();
        const BoardIcon icon{BoardGlyph::timer, 12, 1.4};
        // Centres icon, 1-point gap and text as one block: with text 13 high the block is 26, so
        // it starts 2 below the top of a 30-point tile.
        const qreal top = s.frame.center().y() - (icon.size + 1 + textH) / 2;
        icon.paint(p, QPointF(s.frame.center().x() - icon.size / 2, top), Theme::secondary());
        p.setFont(font);
        p.setPen(Theme::tertiary());
        p.drawText(QRectF(s.frame.left() - 4, top + icon.size + 1, s.frame.width() + 8, textH), Qt::AlignCenter,
                   text);
    };
    e.help = helpText(controller, count);
    e.accessibleName = accessibleLabel(count);
    e.role = QAccessible::StaticText;
    return e;
}
