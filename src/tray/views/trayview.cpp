/*
 * Builds the element tree of the tray for the layout the controller reports: a notch row, a mini
 * bar, a full card or a bottom strip. Each pass runs through build(), which first refreshes the
 * shared list layout if something changed, then places the card and hands its frame to the builder
 * for that content. For the full card, header, list, messages and footer are separate elements
 * whose frames are all in the view's own coordinates. Scrolling reuses the last list layout and
 * only rebuilds the rows near the viewport. Requests to scroll arrive from the controller, are
 * handled on a later event loop turn and force a layout before they look up a row.
 */
#include "tray/views/trayview.h"

#include "app/appmodel.h"
#include "menubar/copiedmessage.h"
#include "tray/controller/trayplacement.h"
#include "tray/controller/traycontroller.h"
#include "tray/views/batchblock.h"
#include "tray/views/capturecell.h"
#include "tray/views/compactmeasures.h"
#include "tray/views/notchtraymotion.h"
#include "tray/views/quickshots.h"
#include "tray/views/traycardparts.h"
#include "tray/views/traycomponents.h"
#include "tray/views/traysheets.h"
#include "tray/views/traystrip.h"
#include "ui/material.h"
#include "ui/theme.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <vector>

namespace {

QFont handleFont() { return Theme::font(13, QFont::DemiBold); }
QFont countFont() { return Theme::font(12); }

// The text is drawn into the frame handed over at paint time, not the one stored here, so it stays
// with the element when that is moved after being built.
TrayElement textElement(QString key, const QRectF &frame, QString words, QFont font, QColor color,
                        Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    TrayElement e;
    e.key = std::move(key);
    e.frame = frame;
    e.paint = [words = std::move(words), font = std::move(font), color, align](QPainter &p, const TrayPaintState &s) {
        p.setFont(font);
        p.setPen(color);
        p.drawText(s.frame, int(align), words);
    };
    return e;
}

// Shown but not acting: the folded notch row takes no pointer and reports
// no spot.
void inert(TrayElement &e)
{
    e.takesInput = false;
    e.spot.reset();
    for (TrayElement &child : e.children)
        inert(child);
}

// A line one point high, with its top at `y`. It takes no input, so it doesn't catch the pointer
// over what it crosses.
TrayElement rule(QString key, qreal left, qreal y, qreal width)
{
    TrayElement e;
    e.key = std::move(key);
    e.frame = QRectF(left, y, width, 1);
    e.takesInput = false;
    e.paint = [](QPainter &p, const TrayPaintState &s) { p.fillRect(s.frame, Theme::divider()); };
    return e;
}

} // namespace

TrayView::TrayView(TrayController &controller, QWidget *parent) : TrayScene(controller, parent)
{
    m_notchMotion = new NotchTrayMotion(controller, this);
    connect(m_notchMotion, &NotchTrayMotion::progressChanged, this, qOverload<>(&QWidget::update));
    setBuilder([this](QSizeF size) { return build(size); });
    // Followed on the next turn, after the pass that lays out what arrived.
    connect(&controller, &TrayController::scrollTargetChanged, this, &TrayView::followScrollTarget,
            Qt::QueuedConnection);
    connect(&controller, &TrayController::scrollToSectionChanged, this, &TrayView::followScrollSection,
            Qt::QueuedConnection);
    // Rows come and go as the list scrolls, and an open batch's header stays
    // pinned at its top; the compact trays' thumbnails come and go too.
    connect(this, &TrayScene::scrolledTo, this, [this](const QString &scroller) {
        // layoutNow() rather than scheduleLayout(): the latter would set m_fresh and lay the whole
        // list out again on each scroll step. This way build() keeps m_list and just picks other
        // rows from it.
        if (scroller == listKey || scroller == MiniTrayView::scrollKey || scroller == NotchTrayView::scrollKey
            || scroller == TrayStripView::rowKey)
            layoutNow();
    });
}

TrayView::Content TrayView::contentFor(const TrayLayout &layout)
{
    // The top edge is tested before `mini`, so a minimised tray at the top is still the notch and
    // never the mini bar.
    if (layout.edge == TrayEdge::top)
        return Content::notch;
    if (layout.mini)
        return Content::mini;
    // Reached only when not minimised and not at the top: the bottom gives the strip, left and
    // right the card.
    return layout.edge == TrayEdge::bottom ? Content::strip : Content::card;
}

Qt::Alignment TrayView::anchor(TrayEdge edge, std::optional<TrayCorner> corner)
{
    // Only the side edges use the corner. Without one the card is centred vertically; at the top
    // and bottom edges this value is ignored.
    const Qt::Alignment vertical = !corner                       ? Qt::AlignVCenter
                                 : *corner == TrayCorner::top ? Qt::AlignTop
                                                              : Qt::AlignBottom;
    switch (edge) {
    case TrayEdge::left:
        return Qt::AlignLeft | vertical;
    case TrayEdge::right:
        return Qt::AlignRight | vertical;
    case TrayEdge::top:
        return Qt::AlignTop | Qt::AlignHCenter;
    case TrayEdge::bottom:
        // Leaves the switch for the return below, which also keeps a value outside the enum from
        // running off the end of the function.
        break;
    }
    return Qt::AlignBottom | Qt::AlignHCenter;
}

QMarginsF TrayView::shadowRoom()
{
    const TrayPlacement::Insets in = TrayPlacement::shadowInsets;
    return QMarginsF(in.left, in.top, in.right, in.bottom);
}

void TrayView::setRoomAroundCard(const QMarginsF &room)
{
    // An unchanged room returns early, so a caller may set it repeatedly without causing a layout
    // each time.
    if (room == m_room)
        return;
    m_room = room;
    scheduleLayout();
}

// The card keeps its given size and is only positioned, even if it is larger than the room.
// Example: a 400 by 800 view with 20 on every side leaves 20 to 380 across; a 300 by 600 card on
// the right edge without a corner gets x = 380 - 300 = 80 and y = 400 - 300 = 100.
QRectF TrayView::cardFrame(QSizeF view, const TrayLayout &layout, QSizeF card, const QMarginsF &in)
{
    const QRectF room = QRectF(QPointF(), view).marginsRemoved(in);
    const Qt::Alignment a = anchor(layout.edge, layout.corner);
    const qreal x = a & Qt::AlignLeft ? room.left()
                  : a & Qt::AlignRight ? room.right() - card.width()
                                       : room.center().x() - card.width() / 2;
    const qreal y = a & Qt::AlignTop ? room.top()
                  : a & Qt::AlignBottom ? room.bottom() - card.height()
                                        : room.center().y() - card.height() / 2;
    return QRectF(QPointF(x, y), card);
}

QString TrayView::selectionText(int count, qreal room)
{
    const QString full = QObject::tr("%1 selected").arg(count);
    // Measured in the font the footer draws with; another font here would let the text be cut off
    // or shortened too early. An exact fit still counts as fitting.
    return QFontMetricsF(countFont()).horizontalAdvance(full) <= room ? full : QString::number(count);
}

void TrayView::scheduleLayout()
{
    // Marked before the base class is called, so whatever pass it leads to already finds the flag
    // set.
    m_fresh = true;
    TrayScene::scheduleLayout();
}

// Runs on every layout pass, also those caused by scrolling alone. The flags animatesLayout() and
// switchesContent() report are set here, so they describe the latest pass.
TrayElement TrayView::build(QSizeF size)
{
    TrayController &c = controller();
    TrayElement root;
    root.key = QStringLiteral("tray");
    root.frame = QRectF(QPointF(), size);

    // The exchange stands left of the || so that it runs on the first pass too. The other way
    // round, short-circuiting would leave m_fresh set and the second pass would count as a change.
    const bool fresh = std::exchange(m_fresh, false) || !m_built;
    // Reset on each pass, so a pass that only follows scrolling doesn't repeat the animation of an
    // earlier change.
    m_animate = false;
    if (fresh) {
        // A new shape of content: the panel is placed again (not for the first).
        const TrayLayoutKey key = c.layoutKey();
        // Queued because this is still inside a layout pass, and placing the panel may change the
        // very size being laid out. The call is dropped if the view goes first, and the guarded
        // pointer covers the controller going first.
        if (m_layoutKey && *m_layoutKey != key) {
            QPointer<TrayController> controller(&c);
            QMetaObject::invokeMethod(this, [controller] {
                if (controller)
                    controller->relayout();
            }, Qt::QueuedConnection);
        }
        m_layoutKey = key;

        // Only a change of what the list shows moves and fades.
        TrayListLayout next = TrayListLayout::make(c, &m_listCache);
        // Compared before m_list is replaced, since it needs the old rows. The first pass has
        // nothing to compare with and doesn't animate.
        m_animate = m_built && !TrayListLayout::sameVisibleCaptures(next, m_list);
        m_list = std::move(next);
    } else if (m_list.cellWidth != CaptureCell::width(c.layout(), c.cardExtent())) {
        // The cell width can change without scheduleLayout(), and row positions laid out for the
        // old width would then be wrong. m_animate stays false here, so the rows take their new
        // places at once.
        m_list = TrayListLayout::make(c, &m_listCache);
    }
    m_built = true;

    const TrayLayout layout = c.layout();
    const Content content = contentFor(layout);
    // Compared with the content of the previous pass, so it is true for just the one pass that
    // changes it. On the first pass m_content is empty and nothing counts as a switch.
    m_switching = m_content && *m_content != content;
    m_content = content;
    // Only list() counts rows, so the other contents report 0 rather than the count from an
    // earlier card.
    m_builtRows = 0;
    if (content != Content::card)
        m_listShown = false; // the list scrolls to the newest again when it shows again
    const Size cs = c.cardSize();
    // Without a usable size the root is returned with no children; the bookkeeping above has
    // already been done for this pass.
    if (cs.width <= 0 || cs.height <= 0)
        return root;
    const QRectF card = cardFrame(size, layout, QSizeF(cs.width, cs.height), m_room);
    // The notch brings its own backdrop, so it goes straight under the root without the material
    // surface that the other three contents share.
    if (content == Content::notch) {
        root.children.push_back(notch(card));
        return root;
    }
    TrayElement surface;
    surface.key = QStringLiteral("card");
    surface.frame = card;
    const qreal radius = layout.mini ? miniRadius : cardRadius;
    surface.paint = [radius](QPainter &p, const TrayPaintState &s) {
        // Without a compositor the window is cut to the card: no shadow.
        const MaterialBackground background{ThemeMaterial::tray(), radius, CopiedMessageController::compositing()};
        background.paint(p, s.frame);
    };
    addContent(surface, card, layout);
    root.children.push_back(std::move(surface));
    return root;
}

void TrayView::addContent(TrayElement &surface, const QRectF &card, const TrayLayout &layout)
{
    switch (contentFor(layout)) {
    case Content::mini: {
        // Along the side edges it runs down, at the bottom across.
        TrayElement bar = MiniTrayView::make(*this, layout.edge != TrayEdge::bottom, card.size());
        // The mini bar is laid out from its own origin and then moved to the card's corner. The
        // card and the strip get the card's frame and need no move.
        translateElement(bar, card.topLeft());
        surface.children.push_back(std::move(bar));
        return;
    }
    case Content::card:
        addCard(surface, card);
        return;
    case Content::strip:
        surface.children.push_back(TrayStripView::make(*this, card));
        return;
    // build() returns before it gets here for the notch; the case keeps the switch complete.
    case Content::notch:
        return;
    }
}

// The row is a child of the backdrop, and both read the same progress when they paint. The fold
// can therefore advance through repaints alone, without a new layout for each step.
TrayElement TrayView::notch(const QRectF &panel)
{
    TrayController &c = controller();
    const QPointer<NotchTrayMotion> motion(m_notchMotion);
    // If the motion object is gone the progress reads as 1, the fully unfolded state.
    auto progress = [motion] { return motion ? motion->progress() : 1.0; };

    TrayElement backdrop;
    backdrop.key = QStringLiteral("notch/backdrop");
    backdrop.frame = panel;
    backdrop.takesInput = false;
    const QSizeF notchSize = NotchTrayView::notchSize(c);
    backdrop.paint = [notchSize, progress](QPainter &p, const TrayPaintState &s) {
        NotchTrayView::paintBackdrop(p, s.frame, notchSize, progress());
    };

    TrayElement row = NotchTrayView::make(*this, panel.width());
    translateElement(row, panel.topLeft());
    // Unfolding or folded, the row is drawn faded, scaled and blurred from
    // an image of it; open and still, as it is.
    row.layer = TrayLayer{[motion] { return motion && (motion->isMoving() || motion->progress() < 1); },
                          [progress](QPainter &p, const QImage &image, const QRectF &frame) {
                              NotchTrayView::paintRow(p, frame, image, progress());
                          }};
    // The row stays in the tree while the notch is folded, so that it can still be painted on the
    // way in; only its input and spots are taken away.
    if (!c.notchShown())
        inert(row);
    backdrop.children.push_back(std::move(row));
    return backdrop;
}

void TrayView::addCard(TrayElement &card, const QRectF &frame)
{
    TrayController &c = controller();
    const qreal width = c.cardExtent();
    // The parts are laid out to the controller's card extent, measured from the frame's left edge;
    // only the height comes from the frame.
    const QRectF f(frame.topLeft(), QSizeF(width, frame.height()));
    addHeader(card, QRectF(f.left(), f.top(), f.width(), headerHeight));
    const bool footer = !c.selection().isEmpty();
    // The footer exists only while something is selected, and the list gives up exactly its
    // height. On a very low card the list's height stops at 0 instead of turning negative.
    const qreal listBottom = footer ? f.bottom() - footerHeight : f.bottom();
    const QRectF listFrame(f.left(), f.top() + headerHeight, f.width(), std::max<qreal>(0, listBottom - f.top() - headerHeight));
    // The pill and the toast lie over the list's bottom; meanwhile the list
    // scrolls on until its end clears them.
    std::vector<TrayElement> over = messages(listFrame);
    qreal covered = 0;
    // The highest message decides. A toast 40 high whose bottom is 12 above the list's end has its
    // top 52 above it, so it covers 52 + 8 = 60. Messages have to be built before the list for
    // this, but are added after it so that they lie on top.
    for (const TrayElement &m : over)
        covered = std::max(covered, listFrame.bottom() - m.frame.top() + messageSpacing);
    card.children.push_back(list(listFrame, covered));
    for (TrayElement &m : over)
        card.children.push_back(std::move(m));
    if (footer)
        addFooter(card, QRectF(f.left(), listBottom, f.width(), footerHeight));

    // Added last, so its dimming lies over the header, list, messages and footer alike.
    if (const std::optional<TraySheet> &sheet = c.sheet())
        card.children.push_back(TraySheetView::layer(*this, *sheet, QStringLiteral("card/sheet-dim"), f, cardRadius, true));
}

void TrayView::addHeader(TrayElement &card, const QRectF &frame)
{
    TrayController &c = controller();
    const bool wide = wideHeader(c.cardExtent());
    const qreal button = wide ? 28 : 24;
    const qreal spacing = wide ? 8 : 0;
    const qreal lead = wide ? 16 : 10;
    const qreal trail = wide ? 10 : 6;
    const qreal mid = frame.center().y();
    const bool held = c.reviewHolds();

    TrayElement header;
    header.key = QStringLiteral("card/header");
    header.frame = frame;

    // The dock handle: "Tray" and the count, never truncated.
    const QString count = QString::number(m_list.shownCount);
    const qreal trayW = QFontMetricsF(handleFont()).horizontalAdvance(QObject::tr("Tray"));
    const qreal countW = QFontMetricsF(countFont()).horizontalAdvance(count);
    const qreal gap = wide ? 8 : 6;
    TrayElement handle;
    handle.key = QStringLiteral("card/handle");
    // The width is rounded up, so that a fraction of a point can't cut off the last digit.
    handle.frame = QRectF(frame.left() + lead, mid - 14, std::ceil(trayW + gap + countW), 28);
    handle.spot = TraySpot::handle();
    if (!held)
        handle.help = QObject::tr("Drag to dock the tray on another edge");
    handle.accessibleName = QObject::tr("Tray") + QLatin1Char(' ') + count;
    handle.role = QAccessible::StaticText;
    const QString trayWord = QObject::tr("Tray");
    handle.paint = [trayWord, count, trayW, gap](QPainter &p, const TrayPaintState &s) {
        p.setFont(handleFont());
        p.setPen(Theme::foreground());
        p.drawText(s.frame, Qt::AlignLeft | Qt::AlignVCenter, trayWord);
        p.setFont(countFont());
        p.setPen(Theme::tertiary());
        p.drawText(s.frame.adjusted(trayW + gap, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, count);
    };
    header.children.push_back(std::move(handle));

    // Buttons are placed from the right edge inwards. In a wide header 300 across, the menu is at
    // 300 - 10 - 28 = 262, minimise at 262 - 36 = 226 and the pin at 190.
    qreal x = frame.right() - trail - button;
    const qreal top = mid - button / 2;
    TrayElement menu = TrayMenuButton::make(*this, QStringLiteral("card/menu"), QPointF(x, top), button);
    x -= spacing + button;
    // While a review holds the tray there is no minimise button. `x` isn't moved on either, so the
    // pin takes that place instead of leaving a gap.
    if (!held) {
        header.children.push_back(TrayMinimiseButton::make(*this, QStringLiteral("card/minimise"), QPointF(x, top), button));
        x -= spacing + button;
    }
    header.children.push_back(KeepOnTopButton::make(*this, QStringLiteral("card/pin"), QPointF(x, top), button));
    // The menu was made first for its position but is added last, so the children stand in order
    // from left to right.
    header.children.push_back(std::move(menu));
    header.children.push_back(rule(QStringLiteral("card/header/rule"), frame.left(), frame.bottom() - 1, frame.width()));
    card.children.push_back(std::move(header));
}

// Builds only the rows near the viewport, at their full content positions; `space` gives the
// scroller its true length. Children added later lie on top, hence the order: space, rows, open
// headers, pinned header.
TrayElement TrayView::list(const QRectF &frame, qreal covered)
{
    TrayController &c = controller();
    const qreal column = frame.width() - 2 * listInset;
    // Kept for followScrollTarget() and scrollToNewest(), which centre a row in this height.
    m_listHeight = frame.height();

    TrayElement scroller;
    scroller.key = listKey;
    scroller.frame = frame;
    scroller.scroll = TrayScrollSpec{Qt::Vertical, true};

    // Empty list space: a click there ends name editing. It also spans the
    // whole content, which is how far the list scrolls, and the room the
    // messages cover below it.
    TrayElement space;
    space.key = QStringLiteral("list/space");
    // Content 900 high with 60 covered makes this 960. A short list still fills the viewport, so
    // that clicks below its last row are caught too.
    space.frame = QRectF(frame.left(), frame.top(), frame.width(), std::max(m_list.height + covered, frame.height()));
    QPointer<TrayController> controller(&c);
    space.onClick = [controller] {
        if (controller)
            (void)controller->endNameEditing();
    };
    scroller.children.push_back(std::move(space));

    const qreal offset = scrollOffset(listKey);
    // The range excludes `last`. At offset 600 with a viewport 500 high, it asks for the rows
    // between 360 and 1340.
    const auto [first, last] = m_list.rowsIn(offset - buildMargin, offset + frame.height() + buildMargin);
    const qreal left = frame.left() + listInset;
    m_builtRows = 0;
    // Open batches' headers, added last: they lie over the cells scrolling
    // under them. Each stays where its row is but the one pinned below.
    std::vector<TrayElement> openHeads;
    for (int i = first; i < last; ++i) {
        const TrayListLayout::Row row = m_list.row(i);
        const TrayListLayout::Section &section = m_list.sections[size_t(row.section)];
        // Taken from the section, so a dragged batch dims as a whole: its header and its cells.
        const qreal opacity = section.dragged ? 0.45 : 1;
        const QPointF at(left, frame.top() + row.top);
        TrayElement e;
        switch (row.kind) {
        case TrayListLayout::Row::Kind::block: {
            const std::optional<Batch> batch = c.batchByID(row.id);
            // The layout may still name a batch the controller no longer has; such a row is
            // skipped and not counted.
            if (!batch)
                continue;
            e = BatchBlock::make(*this, *batch, !section.open, left, at.y(), column);
            break;
        }
        case TrayListLayout::Row::Kind::emptySlot:
            e = EmptyBatchSlot::make(QStringLiteral("empty/") + row.id.toString(QUuid::WithoutBraces),
                                     QRectF(at, QSizeF(column, row.height)), false);
            break;
        case TrayListLayout::Row::Kind::cell:
            e = CaptureCell::make(*this, row.id, at);
            e.scalesInAndOut = true;
            e.insertScale = cellInsertScale;
            e.scalesFromTop = true;
            break;
        case TrayListLayout::Row::Kind::quickShots:
            e = QuickShotsGroup::make(*this, at, column);
            break;
        }
        e.opacity = opacity;
        ++m_builtRows;
        // Only open headers are held back. The header of a folded batch has no cells to pass under
        // it and goes in with the other rows.
        if (row.kind == TrayListLayout::Row::Kind::block && section.open) {
            openHeads.push_back(std::move(e));
            continue;
        }
        scroller.children.push_back(std::move(e));
    }
    // The open batch whose section reaches the list's top keeps its header there.
    const TrayListLayout::Section *s = m_list.sectionAcross(offset);
    const std::optional<Batch> batch = s && s->open && s->batch ? c.batchByID(*s->batch) : std::nullopt;
    std::optional<TrayElement> pinned;
    if (batch) {
        // The header sticks to the viewport's top until its section runs out. For a section ending
        // at 500 with a header 40 high, offset 300 gives 300, while offset 480 gives 460: the
        // header is then pushed 20 above the top by what follows.
        const qreal y = std::min(offset, s->bottom - s->headHeight);
        const QString key = BatchBlock::key(batch->id);
        const auto built = std::find_if(openHeads.begin(), openHeads.end(),
                                        [&](const TrayElement &h) { return h.key == key; });
        // Reusing the built header keeps one element per key; a second one for the same batch
        // would share its key.
        if (built != openHeads.end()) {
            pinned = std::move(*built);
            openHeads.erase(built);
        } else {
            // In a long batch the header's own row can lie beyond the build margin and not have
            // been built. With its top at 100 and the offset at 900, rows start at 660, so it is
            // made here.
            pinned = BatchBlock::make(*this, *batch, false, left, frame.top() + s->top, column);
            pinned->opacity = s->dragged ? 0.45 : 1;
            ++m_builtRows;
        }
        const qreal dy = frame.top() + y - pinned->frame.top();
        // Frames are not relative to the parent, so moving the header means moving every
        // descendant and its hit shape by the same amount. Otherwise the parts would be drawn, or
        // react to clicks, at the old place.
        std::function<void(TrayElement &)> shift = [&](TrayElement &x) {
            x.frame.translate(0, dy);
            if (x.hitShape)
                x.hitShape->translate(0, dy);
            for (TrayElement &child : x.children)
                shift(child);
        };
        shift(*pinned);
    }
    for (TrayElement &head : openHeads)
        scroller.children.push_back(std::move(head));
    // The pinned header last, over the one that pushes it up.
    if (pinned)
        scroller.children.push_back(std::move(*pinned));

    // Happens once each time the card comes to show. The flag is set before the call is queued,
    // because scrollToNewest() lays out again and would otherwise queue itself anew. It is queued
    // since the list being built here isn't in the scene yet.
    if (!m_listShown) {
        m_listShown = true;
        QMetaObject::invokeMethod(this, [self = QPointer<TrayView>(this)] {
            if (self)
                self->scrollToNewest();
        }, Qt::QueuedConnection);
    }
    return scroller;
}

// Stacks upwards from 12 above the list's bottom: the toast first, then the pill. Either may be
// absent, and without a toast the pill takes the lowest place.
std::vector<TrayElement> TrayView::messages(const QRectF &listFrame)
{
    TrayController &c = controller();
    std::vector<TrayElement> out;
    qreal bottom = listFrame.bottom() - 12;
    if (const std::optional<TrayFeedback> &f = c.feedback()) {
        const qreal width = FeedbackToast::widthIn(listFrame.width());
        const FeedbackToast::Geometry g = FeedbackToast::geometry(*f, width);
        const QPointF at(listFrame.center().x() - g.size.width() / 2, bottom - g.size.height());
        // Keyed by the toast's id: a new toast is a new element.
        out.push_back(
            FeedbackToast::make(QStringLiteral("card/toast/") + f->id.toString(QUuid::WithoutBraces), at, *f, width, &c));
        // Moves the base line up past the toast, so that the pill ends messageSpacing above it.
        bottom = at.y() - messageSpacing;
    }
    if (const int n = int(c.newCaptures().size()); n > 0) {
        const qreal w = NewCapturePill::width(n);
        out.push_back(NewCapturePill::make(*this, QStringLiteral("card/pill"),
                                           QPointF(listFrame.center().x() - w / 2, bottom - NewCapturePill::height), n));
    }
    return out;
}

void TrayView::addFooter(TrayElement &card, const QRectF &frame)
{
    TrayController &c = controller();
    TrayElement footer;
    footer.key = QStringLiteral("card/footer");
    footer.frame = frame;
    footer.children.push_back(rule(QStringLiteral("card/footer/rule"), frame.left(), frame.top(), frame.width()));
    const qreal buttonsLeft = frame.right() - 10 - TrayFooterButtons::width;
    const int n = int(c.selection().size());
    // The count gets what is left between a margin of 16 on the left and a gap of 6 before the
    // buttons. On a narrow card this stops at 0, and selectionText() then falls back to the bare
    // number.
    const qreal room = std::max<qreal>(0, buttonsLeft - 6 - (frame.left() + 16));
    TrayElement count = textElement(QStringLiteral("card/footer/count"), QRectF(frame.left() + 16, frame.top(), room, frame.height()),
                                    selectionText(n, room), countFont(), Theme::tertiary());
    // Keeps the full wording even when only the number is drawn, for the tooltip and for
    // accessibility.
    count.help = QObject::tr("%1 selected").arg(n);
    count.accessibleName = count.help;
    count.role = QAccessible::StaticText;
    footer.children.push_back(std::move(count));
    footer.children.push_back(TrayFooterButtons::make(*this, QStringLiteral("card/footer/buttons"),
                                                      QPointF(buttonsLeft, frame.center().y() - TrayFooterButtons::button / 2)));
    card.children.push_back(std::move(footer));
}

// Scrolling ----------------------------------------------------------------------------------

void TrayView::followScrollTarget()
{
    TrayController &c = controller();
    const std::optional<QUuid> target = c.scrollTarget();
    // Clearing the target below can raise the change signal again; that call finds nothing to
    // follow and ends here.
    if (!target)
        return;
    // The target may have just arrived, so the list is laid out before its row is looked up.
    layoutNow();
    if (const std::optional<TrayListLayout::Row> row = m_list.cell(*target)) {
        // Centres the row: with its top at 900, a height of 100 and a viewport of 500, the offset
        // is 900 - 200 = 700.
        const qreal wanted = row->top - (m_listHeight - row->height) / 2;
        scrollToOffset(listKey, wanted, !c.drag().has_value());
    }
    // Cleared even if no cell was found, so a target that isn't in the list doesn't linger and
    // pull the list along later.
    c.setScrollTarget(std::nullopt);
}

void TrayView::followScrollSection()
{
    TrayController &c = controller();
    const std::optional<QString> id = c.scrollToSection();
    if (!id)
        return;
    layoutNow();
    // Unlike a single capture, a section is brought to the top of the viewport, with its header
    // first.
    if (const TrayListLayout::Section *s = m_list.section(*id))
        scrollToOffset(listKey, s->top, true);
    c.setScrollToSection(std::nullopt);
}

void TrayView::scrollToNewest()
{
    TrayController &c = controller();
    // Without a current batch this is empty and equals no batch's id, so the loop ends without
    // scrolling.
    const std::optional<QUuid> current = c.model().tray().index.currentBatchID;
    for (const Batch &b : c.shownBatches()) {
        if (b.id != current)
            continue;
        const QList<QUuid> tiles = c.tiles(b);
        // An empty current batch leaves the offset as it is; the check also has to come before
        // last(), which needs a non-empty list.
        if (tiles.isEmpty())
            return;
        layoutNow();
        // The last tile counts as the newest. It has no cell when the layout doesn't show it, and
        // then nothing scrolls.
        if (const std::optional<TrayListLayout::Row> row = m_list.cell(tiles.last()))
            scrollToOffset(listKey, row->top - (m_listHeight - row->height) / 2, false);
        return;
    }
}
