// The notch tray's open row.
#include "tray/views/batchblock.h"
#include "tray/views/batchtile.h"
#include "tray/views/capturecell.h"
#include "tray/views/compactmeasures.h"
#include "tray/views/linestack.h"
#include "tray/views/trayscene.h"

#include "tray/controller/traycontroller.h"
#include "tray/controller/trayplacement.h"
#include "ui/boardicon.h"
#include "ui/monodigits.h"
#include "ui/theme.h"

#include <QLocale>
#include <QPainter>

#include <algorithm>

namespace {

// The divider between groups: white at 0.16.
const QColor notchDividerColor(255, 255, 255, 41);

// The frame comes from the caller's stack and may still be shifted afterwards, so the paint
// closure captures just the text and takes its position from s.frame.
TrayElement countHandle(int count, const QRectF &frame)
{
    TrayElement e;
    e.key = QStringLiteral("notch/handle");
    e.frame = frame;
    const QString text = QLocale().toString(count);
    e.paint = [text](QPainter &p, const TrayPaintState &s) {
        const QFont font = Theme::font(12, QFont::DemiBold);
        const QFontMetricsF m(font);
        const qreal w = MonoDigits::width(text, font);
        p.setPen(Theme::foreground());
        // Half of ascent minus descent below the centre puts the text's middle on it: with ascent
        // 11 and descent 3 the baseline sits 4 lower.
        MonoDigits::draw(p, QPointF(s.frame.center().x() - w / 2, s.frame.center().y() + (m.ascent() - m.descent()) / 2),
                         text, font);
    };
    e.spot = TraySpot::handle();
    e.help = NotchTrayView::handleHelp(count);
    e.accessibleName = e.help;
    e.role = QAccessible::StaticText;
    return e;
}

TrayElement notchExpandButton(TrayScene &scene, const QRectF &frame)
{
    TrayElement e;
    e.key = QStringLiteral("notch/expand");
    e.frame = frame;
    e.paint = [](QPainter &p, const TrayPaintState &s) {
        const BoardIcon icon{BoardGlyph::expand, 14, 1.4};
        icon.paint(p, s.frame.center() - QPointF(7, 7), Theme::secondary());
    };
    // The click can come after the scene is gone; the QPointer then reads null and the click does
    // nothing.
    QPointer<TrayScene> sceneRef(&scene);
    e.onClick = [sceneRef] {
        if (sceneRef)
            sceneRef->controller().toggleMinimised();
    };
    e.help = QObject::tr("Show the full tray (Ctrl+Alt+M)");
    e.accessibleName = QObject::tr("Show the full tray");
    e.role = QAccessible::Button;
    return e;
}

} // namespace

// The row starts 4 below the bar's bottom. Without a screen it is 36, which is the fallback height
// of 32 in notchSize() plus the same 4.
qreal NotchTrayView::topPadding(const TrayController &controller)
{
    const std::optional<PlatformDisplay> screen = controller.trayScreen();
    return screen ? TrayPlacement::notchZone(*screen).barBottom + 4 : 36;
}

// The height is the bar's bottom, not the zone rectangle's own height, so the folded outline
// reaches down as far as the bar that topPadding() measures from.
QSizeF NotchTrayView::notchSize(const TrayController &controller)
{
    const std::optional<PlatformDisplay> screen = controller.trayScreen();
    if (!screen)
        return {200, 32};
    const NotchZone zone = TrayPlacement::notchZone(*screen);
    return {zone.rect.width(), zone.barBottom};
}

QString NotchTrayView::handleHelp(int shownCount)
{
    return QObject::tr("Tray, %1 captures; drag to dock it on another edge").arg(shownCount);
}

// Works in two passes. Everything is first placed from x = 0: the handles in `outer`, then the
// scrolling content in `inner`. Only when the visible width is known is the whole row shifted to
// the centre of the card. New elements must be placed before the shift and then moved by it, or
// they end up left of the rest.
TrayElement NotchTrayView::make(TrayScene &scene, qreal available)
{
    TrayController &c = scene.controller();
    const TrayMiniContent content = c.miniContent();
    const QSizeF tile(56, tileHeight);
    const qreal top = topPadding(c);
    const qreal middle = top + tileHeight / 2;
    const qreal cardWidth = std::min(available, width(content));

    TrayElement card;
    card.key = QStringLiteral("notch");
    std::vector<TrayElement> fixed;
    // Laid out from 0 first; shifted to centre the row in the card below.
    LineStack outer(false, 0, spacing, middle);
    fixed.push_back(countHandle(c.shownCount(), outer.next(QSizeF(20, tileHeight))));
    if (content.current && content.tiles > 0)
        fixed.push_back(BatchHandleChip::make(c, *content.current, content.tiles, outer.next(QSizeF(22, tileHeight))));

    // Still in unshifted coordinates: one spacing after the last handle, whether or not the batch
    // chip was added.
    const qreal scrollStart = outer.end() + spacing;
    LineStack inner(false, scrollStart, spacing, middle);
    std::vector<TrayElement> items;
    // The current batch's thumbnails: laid out in full, built only where the
    // scroller shows them.
    QList<QUuid> thumbs;
    QRectF firstThumb;
    bool dimmed = false;
    if (content.current) {
        if (c.isEmptyStartedBatch(*content.current))
            items.push_back(EmptyBatchSlot::make(QStringLiteral("notch/empty"), inner.next(tile), true));
        else if (content.tiles == 0)
            inner.next(tile); // the width rule keeps room for it either way
        dimmed = BatchTile::isDraggedWhole(c, content.current->id);
        thumbs = BatchTile::shown(c, *content.current);
        // Reserves room for all the thumbnails in one go but keeps just the first frame; the frame
        // of thumbnail i is worked out later as the first one moved by i steps.
        if (!thumbs.isEmpty())
            firstThumb = inner.nextRun(tile, thumbs.size());
    }
    // Taken before the quick shots and older batches are added, so it marks the thumbnails' place
    // among the items: 0 normally, 1 after an empty-batch slot. Adding an item above this line
    // moves that place.
    const qsizetype thumbsAt = qsizetype(items.size());
    if (content.quick > 0) {
        items.push_back(
            lineDivider(QStringLiteral("notch/divider-quick"), inner.next(QSizeF(1, 28)), notchDividerColor));
        items.push_back(MiniQuickShots::make(c, QStringLiteral("notch/quick"), inner.next(QSizeF(22, tileHeight)),
                                             content.quick));
    }
    if (!content.older.isEmpty()) {
        items.push_back(
            lineDivider(QStringLiteral("notch/divider-older"), inner.next(QSizeF(1, 28)), notchDividerColor));
        for (const Batch &b : content.older)
            items.push_back(BatchTile::make(scene, b, inner.next(tile)));
    }

    // The scroller takes what the card leaves after the handles, the
    // expand button and the padding.
    const qreal contentEnd = inner.isEmpty() ? outer.end() : inner.end();
    // scrollStart already covers the handles, and spacing + 16 is the expand button with its gap.
    // If scrollStart were 60, spacing 8 and leading 12, a 600 wide card would leave 600 - 24 - 84
    // = 492.
    const qreal room = cardWidth - 2 * leading - (scrollStart + spacing + 16);
    // Short content shrinks the view to its own width and long content is cut at the room. A
    // negative room, in a very narrow card, gives an empty view instead of one that ends before it
    // starts.
    const qreal viewEnd =
        inner.isEmpty() ? outer.end() : scrollStart + std::max<qreal>(0, std::min(contentEnd - scrollStart, room));
    const qreal rowWidth = viewEnd + spacing + 16;
    // Never less than the leading padding, even when the row is wider than the card allows.
    const qreal shift = std::max(leading, (cardWidth - rowWidth) / 2);
    const QRectF expandFrame(viewEnd + spacing, middle - tileHeight / 2, 16, tileHeight);

    // Shifts the element's own frame and nothing beneath it. The count handle and the expand
    // button paint from s.frame, so their drawing follows.
    auto moved = [shift](TrayElement e) {
        e.frame.translate(shift, 0);
        return e;
    };
    for (TrayElement &e : fixed)
        card.children.push_back(moved(std::move(e)));
    // thumbs is checked as well, because a batch that has only thumbnails leaves items empty.
    if (!items.empty() || !thumbs.isEmpty()) {
        const qreal offset = scene.scrollOffset(scrollKey);
        const qreal step = inner.step(tile);
        // The window is the visible span moved by the scroll offset and widened by buildMargin on
        // both sides, so that a small scroll finds its thumbnails already built. The result is
        // half-open: `last` itself is not built.
        const auto [first, last] = runIn(firstThumb.left(), tile.width(), step, thumbs.size(),
                                         scrollStart + offset - buildMargin, viewEnd + offset + buildMargin);
        std::vector<TrayElement> built;
        for (qsizetype i = first; i < last; ++i) {
            TrayElement thumb = StripThumb::make(scene, thumbs.at(i), firstThumb.translated(qreal(i) * step, 0));
            // Fades the thumbnails while their whole batch is being dragged.
            thumb.opacity = dimmed ? 0.45 : 1;
            thumb.scalesInAndOut = true;
            built.push_back(std::move(thumb));
        }
        TrayElement scroller;
        scroller.key = scrollKey;
        scroller.frame = QRectF(scrollStart, top, viewEnd - scrollStart, tileHeight);
        scroller.scroll = TrayScrollSpec{Qt::Horizontal, false};
        fillScroller(scroller, items, built, thumbsAt);
        // Spans the content's full width, since the built thumbnails alone would cover just the
        // part near the view.
        scroller.children.push_back(scrollExtent(scrollKey + QStringLiteral("/content"),
                                                 QRectF(scrollStart, top, contentEnd - scrollStart, tileHeight)));
        // Done after the children are added, as they too were laid out from 0.
        translateElement(scroller, QPointF(shift, 0));
        card.children.push_back(std::move(scroller));
    }
    card.children.push_back(moved(notchExpandButton(scene, expandFrame)));
    // Handles, button and padding may need more than cardWidth when little is available; the card
    // then grows to hold them.
    card.frame = QRectF(0, 0, std::max(cardWidth, rowWidth + 2 * leading), top + tileHeight + bottom);
    return card;
}
