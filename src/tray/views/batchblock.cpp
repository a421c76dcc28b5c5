/*
 * Builds the element tree for a batch in the tray's list, and the dashed placeholder for a batch
 * without captures. BatchBlock::make() stacks header, folded strip and drop hint by moving a
 * running `y` down, while height() adds up the same parts from the same constants, so a change to
 * one needs the same change in the other. Whether the batch is the drop target, and of which kind,
 * is read from the controller in both. The paint closures run later than make(), so they capture
 * by value what they need.
 */
#include "tray/views/batchblock.h"

#include "tray/controller/traycontroller.h"
#include "tray/views/batchheader.h"
#include "tray/views/capturecell.h"
#include "tray/views/traycomponents.h"
#include "tray/views/trayscene.h"
#include "ui/theme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {

QFont hintFont() { return Theme::font(12, QFont::DemiBold); }

qreal lineHeight(const QFont &f) { return std::ceil(QFontMetricsF(f).height()); }

} // namespace

// In a horizontal layout up to five captures get five places and six or more get four, which
// leaves room for the chip. Otherwise the count plays no part: the extent less 77 is divided into
// steps of 41, so 240 gives 3 (163 / 41 rounded down), 241 gives 4, and very small or large
// extents end at 1 or 5.
int BatchBlock::columns(const TrayLayout &layout, double cardExtent, int count)
{
    // The strip's side list is 236 wide inside: five tiles and a chip do not
    // fit, so a chip takes the fifth tile's place.
    if (isHorizontal(layout.edge))
        return count <= 5 ? 5 : 4;
    const int n = int(std::floor((cardExtent - 24 - 22 - 31) / 41));
    return std::clamp(n, 1, 5);
}

// No kind counts as a merge, as in make(): both show the key cap, so the line must be as tall as
// the taller of cap and text. The result includes the gap above the line, which make() takes off
// again.
qreal BatchBlock::hintHeight(std::optional<TrayDropKind> kind)
{
    qreal line = lineHeight(hintFont());
    if (!kind || *kind == TrayDropKind::merge)
        line = std::max(line, TrayComponents::keyCapSize(QStringLiteral("⌥")).height());
    return hintTop + line;
}

bool BatchBlock::isMergeTarget(const TrayController &controller, const QUuid &batch)
{
    return controller.mergeTarget() == batch;
}

// Has to match what make() lays out. With a text line of 16 and no taller key cap, a target gains
// 2 + 16 + 8 = 26; the last 8 stay empty below the hint.
qreal BatchBlock::height(const TrayController &controller, const Batch &batch, bool folded)
{
    qreal h = BatchHeader::height;
    if (folded)
        h += stripTop + FoldedStrip::tileHeight;
    if (isMergeTarget(controller, batch.id))
        h += hintHeight(controller.dropKind()) + targetBottom;
    return h;
}

QString BatchBlock::key(const QUuid &batch)
{
    return QStringLiteral("batch/") + batch.toString(QUuid::WithoutBraces);
}

TrayElement BatchBlock::make(TrayScene &scene, const Batch &batch, bool folded, qreal left, qreal top, qreal width)
{
    TrayController &c = scene.controller();
    const bool target = isMergeTarget(c, batch.id);
    TrayElement block;
    block.key = key(batch.id);
    // Only the block's own frame grows, so the content does not shift when a drag arrives: left 10
    // and width 200 become a frame from 4 to 216, while the children still use 10 and 200.
    const qreal out = target ? targetOutset : 0;
    block.frame = QRectF(left - out, top, width + 2 * out, height(c, batch, folded));
    block.spot = TraySpot::batch(batch.id);
    if (target) {
        block.paint = [](QPainter &p, const TrayPaintState &s) {
            p.fillPath(continuousRoundedRect(s.frame, 10), QColor(255, 255, 255, qRound(0.08 * 255)));
            p.setPen(QPen(Theme::foreground(), 2));
            p.setBrush(Qt::NoBrush);
            // The 2 wide pen is centred on its path, so an inset of 1 keeps the outline inside the
            // filled shape, with the radius smaller by the same 1.
            p.drawPath(continuousRoundedRect(s.frame.adjusted(1, 1, -1, -1), 9));
        };
    } else if (!folded) {
        // The pinned header's band, across the card over the list's margins.
        block.paint = [](QPainter &p, const TrayPaintState &s) {
            // An open batch that is no target is as tall as its header alone, so filling the
            // block's frame colours just the header's row.
            QColor band = Theme::tileChrome();
            band.setAlphaF(0.96);
            p.fillRect(s.frame.adjusted(-BatchHeader::outset, 0, BatchHeader::outset, 0), band);
        };
    }

    block.children.push_back(BatchHeader::make(scene, batch, left, top, width));
    qreal y = top + BatchHeader::height;
    if (folded) {
        QList<QUuid> ids = c.tiles(batch);
        std::reverse(ids.begin(), ids.end());
        // Counted from the full list; the strip gets every id along with the number of columns.
        const int shown = columns(c.layout(), c.cardExtent(), int(ids.size()));
        y += stripTop;
        block.children.push_back(
            FoldedStrip::make(scene, block.key + QStringLiteral("/strip"), ids, shown, QPointF(left, y)));
        y += FoldedStrip::tileHeight;
    }
    if (target) {
        const std::optional<TrayDropKind> kind = c.dropKind();
        const qreal rowH = hintHeight(kind) - hintTop;
        // Indented by 22 on the left only: left 10 and width 200 give a row from 32 to 210. A cap
        // 18 wide then puts the words at 56, with 154 left for them.
        const QRectF row(left + 22, y + hintTop, std::max<qreal>(0, width - 22), rowH);
        qreal x = row.left();
        const QString title = c.title(batch);
        QString words;
        if (kind == TrayDropKind::move) {
            words = QObject::tr("Move to ") + title;
        } else if (kind == TrayDropKind::askMerge) {
            words = QObject::tr("Merge into ") + title + QStringLiteral("…");
        } else {
            TrayElement cap = TrayComponents::keyCap(block.key + QStringLiteral("/hint/key"),
                                                     QPointF(x, row.center().y() - TrayComponents::keyCapSize(QStringLiteral("⌥")).height() / 2),
                                                     QStringLiteral("⌥"));
            cap.takesInput = false;
            x = cap.frame.right() + 6;
            block.children.push_back(std::move(cap));
            words = QObject::tr("Merge into ") + title;
        }
        TrayElement hint;
        hint.key = block.key + QStringLiteral("/hint");
        hint.frame = QRectF(x, row.top(), std::max<qreal>(0, row.right() - x), rowH);
        hint.takesInput = false;
        // The full words, even where the painted line is elided.
        hint.accessibleName = words;
        hint.role = QAccessible::StaticText;
        hint.paint = [words](QPainter &p, const TrayPaintState &s) {
            p.setFont(hintFont());
            p.setPen(Theme::foreground());
            p.drawText(s.frame, Qt::AlignLeft | Qt::AlignVCenter,
                       QFontMetricsF(hintFont()).elidedText(words, Qt::ElideRight, s.frame.width() + 0.5));
        };
        block.children.push_back(std::move(hint));
    }
    return block;
}

// The empty slot ----------------------------------------------------------------------------

QString EmptyBatchSlot::label()
{
    return QObject::tr("No captures yet. The next capture lands here.");
}

qreal EmptyBatchSlot::naturalHeight(bool compact)
{
    return compact ? compactGlyph : fullHeight;
}

// Scales with the box's width alone, so the box must be square. The path is inset by half the pen
// to keep the strokes inside: a box of 13 gives a pen of 1, arms of 3.9 and a plus 5.2 across.
void EmptyBatchSlot::paintViewfinder(QPainter &p, const QRectF &box, const QColor &color)
{
    const qreal s = box.width();
    const qreal arm = s * 0.3;
    const qreal w = std::max<qreal>(1, s / 13);
    QPainterPath path;
    const QRectF r = box.adjusted(w / 2, w / 2, -w / 2, -w / 2);
    // The corners.
    path.moveTo(r.left(), r.top() + arm);
    path.lineTo(r.topLeft());
    path.lineTo(r.left() + arm, r.top());
    path.moveTo(r.right() - arm, r.top());
    path.lineTo(r.topRight());
    path.lineTo(r.right(), r.top() + arm);
    path.moveTo(r.right(), r.bottom() - arm);
    path.lineTo(r.bottomRight());
    path.lineTo(r.right() - arm, r.bottom());
    path.moveTo(r.left() + arm, r.bottom());
    path.lineTo(r.bottomLeft());
    path.lineTo(r.left(), r.bottom() - arm);
    // The plus.
    const QPointF c = box.center();
    path.moveTo(c.x() - s * 0.2, c.y());
    path.lineTo(c.x() + s * 0.2, c.y());
    path.moveTo(c.x(), c.y() - s * 0.2);
    path.lineTo(c.x(), c.y() + s * 0.2);
    // The caller's pen and brush come back afterwards.
    p.save();
    p.setPen(QPen(color, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.restore();
}

TrayElement EmptyBatchSlot::make(QString key, const QRectF &frame, bool compact)
{
    TrayElement e;
    e.key = std::move(key);
    // The full form ignores the height it is given and is 84 tall.
    e.frame = compact ? frame : QRectF(frame.topLeft(), QSizeF(frame.width(), fullHeight));
    e.accessibleName = label();
    e.role = QAccessible::StaticText;
    e.paint = [compact](QPainter &p, const TrayPaintState &s) {
        QPen dash(QColor(255, 255, 255, qRound(0.24 * 255)), 1.5);
        // Qt measures dashes in pen widths, so dividing by 1.5 gives dashes of 5 points and gaps
        // of 4.
        dash.setDashPattern({5 / 1.5, 4 / 1.5});
        p.setPen(dash);
        p.setBrush(Qt::NoBrush);
        p.drawPath(continuousRoundedRect(s.frame.adjusted(0.75, 0.75, -0.75, -0.75), 7.25));
        const qreal g = compact ? compactGlyph : fullGlyph;
        const QFont font = Theme::font(12, QFont::Medium);
        const qreal textH = compact ? 0 : std::ceil(QFontMetricsF(font).height());
        // Glyph and words are centred as one group: with text 15 high that is 18 + 4 + 15 = 37,
        // starting 23.5 below the top of a frame of 84. The compact form centres the glyph alone.
        const qreal total = g + (compact ? 0 : 4 + textH);
        const qreal top = s.frame.center().y() - total / 2;
        paintViewfinder(p, QRectF(s.frame.center().x() - g / 2, top, g, g), Theme::tertiary());
        if (!compact) {
            p.setFont(font);
            p.setPen(Theme::secondary());
            p.drawText(QRectF(s.frame.left(), top + g + 4, s.frame.width(), textH), Qt::AlignCenter,
                       QObject::tr("Next capture lands here"));
        }
    };
    return e;
}
