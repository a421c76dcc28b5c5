/*
 * Builds the quick shots group as a tree of tray elements from what the controller holds at that
 * moment. QuickShotsGroup::make() lays out the header and, when the group is open and has shots, a
 * scrolling row of cells from QuickShotCell::make(). Its frame uses height(), which must follow
 * the same open and empty conditions. Clicks and menus look at the controller again when they run,
 * while texts, frames and selection marks stay as they were when built.
 */
#include "tray/views/quickshots.h"

#include "app/appmodel.h"
#include "platform/platform.h"
#include "tray/controller/traycontroller.h"
#include "tray/views/capturecell.h"
#include "tray/views/hoursleft.h"
#include "tray/views/traycomponents.h"
#include "tray/views/trayscene.h"
#include "ui/boardicon.h"
#include "ui/monodigits.h"
#include "ui/theme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {

QFont countFont() { return Theme::font(13, QFont::Medium); }
QFont expiryFont() { return Theme::font(12); }
QFont cellFont() { return Theme::font(11); }

constexpr qreal kTimerSize = 15;
constexpr qreal kChevronSize = 14;

// One line of text drawn with monospaced digits, cut at the frame.
TrayElement monoText(QString key, const QRectF &frame, QString words, QFont font, QColor color)
{
    TrayElement e;
    e.key = std::move(key);
    e.frame = frame;
    e.takesInput = false;
    e.paint = [words = std::move(words), font = std::move(font), color](QPainter &p, const TrayPaintState &s) {
        const QFontMetricsF m(font);
        p.save();
        // Intersects with the clip already set on the painter, so a line inside a scrolled row is
        // not drawn outside that row.
        p.setClipRect(s.frame, Qt::IntersectClip);
        p.setPen(color);
        const qreal baseline = s.frame.center().y() + (m.ascent() - m.descent()) / 2;
        MonoDigits::draw(p, QPointF(s.frame.left(), baseline), words, font);
        p.restore();
    };
    return e;
}

// `text` whole when it fits `width`, else as much of its start as fits with
// "…" after it, measured with monospaced digits as the line is drawn.
QString elidedMono(const QString &text, const QFont &font, qreal width)
{
    if (MonoDigits::width(text, font) <= width)
        return text;
    const QString ellipsis = QStringLiteral("…");
    qsizetype cut = text.size();
    while (cut > 0) {
        --cut;
        // Whole characters only: a surrogate pair or a mark stays with its base.
        while (cut > 0 && (text.at(cut).isLowSurrogate() || text.at(cut).isMark()))
            --cut;
        QString shown = text.left(cut);
        // Drops spaces before the ellipsis: a cut after "Photos " gives "Photos…", not "Photos …".
        while (!shown.isEmpty() && shown.back().isSpace())
            shown.chop(1);
        if (MonoDigits::width(shown + ellipsis, font) <= width)
            return shown + ellipsis;
    }
    // The loop has also tried the ellipsis alone, so a text that gets here normally ends as an
    // empty line.
    return MonoDigits::width(ellipsis, font) <= width ? ellipsis : QString();
}

} // namespace

// The group ------------------------------------------------------------------------------

QString QuickShotsGroup::countText(int count)
{
    return count == 1 ? QObject::tr("1 quick shot") : QObject::tr("%1 quick shots").arg(count);
}

// Where the edge is horizontal the extent does not matter; elsewhere a card of exactly 220 still
// shows the expiry.
bool QuickShotsGroup::showsExpiry(const TrayLayout &layout, double cardExtent)
{
    return isHorizontal(layout.edge) || cardExtent >= expiryExtent;
}

// Decides by the card's edge and extent only. make() still measures the text and may leave it out.
QString QuickShotsGroup::expiryText(const TrayController &controller)
{
    const std::optional<QDateTime> expiry = controller.quickShotsExpiry();
    if (!expiry || !showsExpiry(controller.layout(), controller.cardExtent()))
        return {};
    return QObject::tr("Gone in ") + hoursLeftText(*expiry, controller.model().platform().clock());
}

QString QuickShotsGroup::accessibleHint(bool open)
{
    return open ? QObject::tr("Closes the quick shots") : QObject::tr("Opens the quick shots");
}

// An open group without shots is as high as a folded one, because make() adds no row for it. With
// shots it is 36 + 10 + the cell's height + 4.
qreal QuickShotsGroup::height(const TrayController &controller)
{
    if (!controller.quickShotsOpen() || controller.shownQuickShots().isEmpty())
        return headerHeight;
    return headerHeight + rowTop + QuickShotCell::height() + rowBottom;
}

// The header fills from both ends: x moves right past the timer or thumbnail, `end` moves left
// past the chevron and the expiry, and the count gets what lies between. A new header item has to
// advance one of the two, or it will overlap the count.
TrayElement QuickShotsGroup::make(TrayScene &scene, QPointF topLeft, qreal width)
{
    TrayController &c = scene.controller();
    const QList<QUuid> shots = c.shownQuickShots();
    const bool open = c.quickShotsOpen();

    TrayElement group;
    group.key = key;
    group.frame = QRectF(topLeft, QSizeF(width, height(c)));
    group.takesInput = false;

    // The header: one button that folds the group, with the quick shots' menu.
    TrayElement header;
    header.key = key + QStringLiteral("/header");
    header.frame = QRectF(topLeft, QSizeF(width, headerHeight));
    header.hitShape = continuousRoundedRect(header.frame, headerRadius);
    // The closures may outlive the controller, so they hold a QPointer and do nothing, or offer an
    // empty menu, once it is gone.
    QPointer<TrayController> controller(&c);
    header.onClick = [controller] {
        // Asks for the state at the click instead of using the captured `open`, which may be out
        // of date by then.
        if (controller)
            controller->setQuickShotsOpen(!controller->quickShotsOpen());
    };
    header.menu = [controller] {
        // The shots are listed when the menu is asked for, so it acts on those shown then.
        return controller ? QuickShotCommands::items(*controller, controller->shownQuickShots())
                          : QList<PopupMenu::Item>();
    };
    header.accessibleName = countText(int(shots.size()));
    header.accessibleHint = accessibleHint(open);
    header.role = QAccessible::Button;
    header.paint = [](QPainter &p, const TrayPaintState &s) {
        p.fillPath(continuousRoundedRect(s.frame, headerRadius), QColor(255, 255, 255, qRound(0.06 * 255)));
    };

    const qreal mid = header.frame.center().y();
    // Folded, 5 gives the thumbnail the same gap at the left as above and below it: (36 - 26) / 2.
    // An open header starts with the small timer and uses 10, like the right side.
    qreal x = topLeft.x() + (open ? 10 : 5);
    const qreal right = header.frame.right() - 10;
    if (open) {
        TrayElement timer;
        timer.key = header.key + QStringLiteral("/timer");
        timer.frame = QRectF(x, mid - kTimerSize / 2, kTimerSize, kTimerSize);
        timer.takesInput = false;
        timer.paint = [](QPainter &p, const TrayPaintState &s) {
            BoardIcon{BoardGlyph::timer, kTimerSize, 1.4}.paint(p, s.frame.topLeft(), Theme::secondary());
        };
        header.children.push_back(std::move(timer));
        x += kTimerSize + spacing;
    } else if (!shots.isEmpty()) {
        // The newest quick shot stands for the group, and can be dragged or
        // selected like its cell.
        const QUuid newest = shots.last();
        const QRectF thumbFrame(x, mid - thumbHeight / 2, thumbWidth, thumbHeight);
        // Built with its own spot and clicks, so it stands for the newest capture rather than for
        // the header. With no shots this branch is skipped and the count starts at x.
        TrayElement thumb = TrayComponents::captureThumb(header.key + QStringLiteral("/thumb"), thumbFrame,
                                                         scene.thumbnail(newest, thumbFrame, true), 4, true);
        thumb.help = QObject::tr("Newest quick shot: drag it, or select and copy");
        thumb.spot = TraySpot::capture(newest);
        addTileClicks(thumb, scene, newest);
        header.children.push_back(std::move(thumb));
        x += thumbWidth + spacing;
    }

    TrayElement chevron;
    chevron.key = header.key + QStringLiteral("/chevron");
    chevron.frame = QRectF(right - kChevronSize, mid - kChevronSize / 2, kChevronSize, kChevronSize);
    chevron.takesInput = false;
    const BoardGlyph glyph = chevronGlyph(open);
    chevron.paint = [glyph](QPainter &p, const TrayPaintState &s) {
        BoardIcon{glyph, kChevronSize, 1.4}.paint(p, s.frame.topLeft(), Theme::tertiary());
    };
    qreal end = chevron.frame.left() - spacing;

    const QString count = countText(int(shots.size()));
    const QString expiry = expiryText(c);
    if (!expiry.isEmpty()) {
        // The count stays whole: where both do not fit (the strip's side
        // list), the expiry gives way, as it does in a narrow card.
        const qreal w = std::ceil(MonoDigits::width(expiry, expiryFont()));
        const qreal countW = QFontMetricsF(countFont()).horizontalAdvance(count);
        // In an open header 300 wide from 0, x is 34 and end is 267. A count of 100 and an expiry
        // of 80 need 34 + 100 + 9 + 80 = 223, so both fit; end then drops to 178 and leaves the
        // count 144.
        if (x + countW + spacing + w <= end) {
            header.children.push_back(monoText(header.key + QStringLiteral("/expiry"),
                                               QRectF(end - w, header.frame.top(), w, headerHeight), expiry,
                                               expiryFont(), Theme::tertiary()));
            end -= w + spacing;
        }
    }
    TrayElement countLine;
    countLine.key = header.key + QStringLiteral("/count");
    // Held at 0 for a header too narrow for its fixed items, where `end` falls left of x.
    countLine.frame = QRectF(x, header.frame.top(), std::max<qreal>(0, end - x), headerHeight);
    countLine.takesInput = false;
    countLine.paint = [count](QPainter &p, const TrayPaintState &s) {
        p.setFont(countFont());
        p.setPen(Theme::foreground());
        // The extra half point keeps a rounding difference from eliding a count that just fits.
        p.drawText(s.frame, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(countFont()).elidedText(count, Qt::ElideRight, s.frame.width() + 0.5));
    };
    header.children.push_back(std::move(countLine));
    header.children.push_back(std::move(chevron));
    group.children.push_back(std::move(header));

    if (open && !shots.isEmpty()) {
        TrayElement row;
        row.key = rowKey;
        // Starts right under the header and takes the rest of the height that height() reported,
        // so the three parts added here must stay the same as there.
        row.frame = QRectF(topLeft.x(), topLeft.y() + headerHeight, width, rowTop + QuickShotCell::height() + rowBottom);
        row.scroll = TrayScrollSpec{Qt::Horizontal, false};
        // The content's whole width, its trailing padding included: how far the row scrolls.
        TrayElement content;
        content.key = rowKey + QStringLiteral("/content");
        // Gaps lie between cells only, hence one fewer than the shots: three shots give 20 + 240 +
        // 24 = 284. The row is built only with at least one shot, so the gap count is never
        // negative.
        const qreal contentWidth = 2 * rowSide + shots.size() * QuickShotCell::width + (shots.size() - 1) * cellGap;
        content.frame = QRectF(row.frame.topLeft(), QSizeF(contentWidth, row.frame.height()));
        content.takesInput = false;
        row.children.push_back(std::move(content));
        qreal cx = topLeft.x() + rowSide;
        for (const QUuid &id : shots) {
            row.children.push_back(QuickShotCell::make(scene, id, QPointF(cx, row.frame.top() + rowTop)));
            cx += QuickShotCell::width + cellGap;
        }
        group.children.push_back(std::move(row));
    }
    return group;
}

// The cells ------------------------------------------------------------------------------

qreal QuickShotCell::height()
{
    // Measured on the first call and then kept, so the group's height and the cells' frames agree.
    // That call needs the application object to exist, as font metrics depend on it.
    static const qreal h = thumbHeight + spacing + std::ceil(QFontMetricsF(cellFont()).height());
    return h;
}

QString QuickShotCell::key(const QUuid &capture)
{
    return QStringLiteral("quick/") + trayIdText(capture);
}

QString QuickShotCell::infoText(const CaptureRecord *record)
{
    if (!record)
        return {};
    // Joining a list avoids a stray space when either the application or the time is missing.
    QStringList words;
    if (record->sourceApp && !record->sourceApp->isEmpty())
        words << *record->sourceApp;
    if (record->takenAt.isValid())
        words << trayShortTime(record->takenAt);
    return words.join(QLatin1Char(' '));
}

// Cut to the cell's 80 with the same font that make() draws it in; changing one font without the
// other would let the clip cut the text.
QString QuickShotCell::caption(const CaptureRecord *record)
{
    return elidedMono(infoText(record), cellFont(), width);
}

QList<QUuid> QuickShotCell::menuTargets(const TrayController &controller, const QUuid &capture)
{
    return controller.selection().contains(capture) ? controller.selectedInOrder() : QList<QUuid>{capture};
}

TrayElement QuickShotCell::make(TrayScene &scene, const QUuid &capture, QPointF topLeft)
{
    TrayController &c = scene.controller();
    // Read once while building, for the ring and the state. The menu instead checks the selection
    // when it opens, through menuTargets().
    const bool selected = c.selection().contains(capture);
    // A capture without a record still gets a cell, with an empty caption and "Quick shot" as its
    // accessible name.
    const std::optional<CaptureRecord> record = c.record(capture);

    TrayElement cell;
    cell.key = key(capture);
    cell.frame = QRectF(topLeft, QSizeF(width, height()));
    cell.spot = TraySpot::capture(capture);
    addTileClicks(cell, scene, capture);
    QPointer<TrayController> controller(&c);
    cell.menu = [controller, capture] {
        return controller ? QuickShotCommands::items(*controller, menuTargets(*controller, capture))
                          : QList<PopupMenu::Item>();
    };
    // The pointer refers to the local optional, so it must not be kept in a closure; the text is
    // copied out here.
    const QString info = infoText(record ? &*record : nullptr);
    cell.accessibleName = info.isEmpty() ? QObject::tr("Quick shot") : info;
    cell.role = QAccessible::Button;
    if (selected)
        cell.state.selected = true;

    const QRectF thumbFrame(topLeft, QSizeF(width, thumbHeight));
    TrayElement thumb = TrayComponents::captureThumb(cell.key + QStringLiteral("/thumb"), thumbFrame,
                                                     scene.thumbnail(capture, thumbFrame, true), radius, true);
    // Leaves the input to the cell, which carries the spot, the clicks and the menu for its whole
    // area.
    thumb.takesInput = false;
    TrayComponents::addSelectionRing(thumb, selected, c.isActive(), radius);
    cell.children.push_back(std::move(thumb));
    // What remains of the height below the thumbnail and the spacing is the font's line height
    // rounded up, so the clip leaves room for a full line.
    cell.children.push_back(monoText(cell.key + QStringLiteral("/info"),
                                     QRectF(topLeft.x(), topLeft.y() + thumbHeight + spacing, width,
                                            height() - thumbHeight - spacing),
                                     caption(record ? &*record : nullptr), cellFont(), Theme::tertiary()));
    return cell;
}
