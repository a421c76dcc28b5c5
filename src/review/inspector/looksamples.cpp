/*
 * Paints the small pictures on the inspector's segments: a line in either look, a dash pattern,
 * and a shaft with its head. The look and head samples are designed on fixed grids and scaled by
 * the frame's width, while the dash sample keeps its pen width and only stretches its line. Each
 * paint method restores the painter's state when done.
 */
#include "review/inspector/looksamples.h"

#include "review/chrome/reviewsvgpath.h"

#include <QHash>
#include <QPainter>
#include <QPen>

#include <array>

void LookGlyph::paint(QPainter &painter, const QRectF &frame, const QColor &foreground) const
{
    // The design grid is 16 wide, and the width alone sets the scale, so the frame is expected to
    // be square.
    const qreal s = frame.width() / 16;
    const QLineF segment(frame.topLeft() + QPointF(3 * s, 12.5 * s), frame.topLeft() + QPointF(13 * s, 3.5 * s));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const auto stroke = [&](const QColor &colour, qreal width) {
        painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin));
        painter.drawLine(segment);
    };
    if (minimal) {
        stroke(foreground, 1.1 * s);
    } else {
        QColor edge(Qt::black);
        edge.setAlphaF(0.45f);
        // The dark edge goes first, since the foreground drawn over it leaves a rim of (4.6 - 3) /
        // 2 = 0.8 on either side.
        stroke(edge, 4.6 * s);
        stroke(foreground, 3 * s);
    }
    painter.restore();
}

QList<qreal> DashSample::penPattern(const QList<qreal> &points, qreal lineWidth)
{
    // Qt counts dashes in pen widths, not points: with a 1.6 pen, 4 and 3 become 2.5 and 1.875.
    QList<qreal> pattern;
    for (qreal v : points)
        pattern.append(v / lineWidth);
    // An odd pattern repeats with dashes and gaps swapped, as if written twice.
    if (pattern.size() % 2 == 1)
        pattern += pattern;
    return pattern;
}

void DashSample::paint(QPainter &painter, const QRectF &frame, const QColor &foreground) const
{
    constexpr qreal lineWidth = 1.6;
    QPen pen(foreground, lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    // No pattern and an empty one both leave the line solid.
    if (dash && !dash->isEmpty())
        pen.setDashPattern(penPattern(*dash, lineWidth));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(pen);
    const qreal y = frame.top() + frame.height() / 2;
    // The inset of 2 leaves room for the round caps, which reach 0.8 past the ends.
    painter.drawLine(QPointF(frame.left() + 2, y), QPointF(frame.right() - 2, y));
    painter.restore();
}

namespace {

// The classic head's outline, drawn large and turned onto the shaft: its tip
// at (180, 52) lands on (16.6, 5).
QTransform classicOutlineTransform()
{
    // QTransform applies the last call first: the tip moves to the origin, the outline turns and
    // halves around it, then the tip moves to its place.
    QTransform t;
    t.translate(16.6, 5);
    t.scale(0.5, 0.5);
    t.rotateRadians(0.5074125921153035);
    t.translate(-180, -52);
    return t;
}

QList<QList<HeadSample::Piece>> makePieces()
{
    using P = HeadSample::Piece;
    const QString classicOutline = QStringLiteral(
        "M178.1 55.5 L172.9 65.0 Q172.2 66.4 170.8 65.7 L170.8 65.7 Q169.4 64.9 170.1 62.0 L170.1 62.0 "
        "Q170.8 59.1 169.9 57.6 L169.9 57.6 Q169.1 56.1 166.2 55.1 L166.2 55.1 Q163.4 54.1 163.5 52.6 "
        "L163.5 52.6 Q163.6 51.0 165.2 51.1 L176.0 51.8 Q180.0 52.0 178.1 55.5 Z");
    // The table is indexed by enum value; a head without an entry here would draw nothing.
    QList<QList<P>> all(ArrowHead::caseCount);
    all[ArrowHead::none] = {P{QStringLiteral("M2 5H18"), false, true, 1.4, {}}};
    all[ArrowHead::classic] = {P{QStringLiteral("M2 5H10.8"), false, true, 1.6, {}},
                               P{classicOutline, true, false, 0, classicOutlineTransform()}};
    all[ArrowHead::open] = {P{QStringLiteral("M2 5H15M12 2.2L15.5 5 12 7.8"), false, true, 1.4, {}}};
    all[ArrowHead::triangle] = {P{QStringLiteral("M2 5H11M11 1.8L16.5 5 11 8.2z"), true, true, 1.4, {}}};
    all[ArrowHead::dot] = {P{QStringLiteral("M2 5H13M15 5m-2 0a2 2 0 104 0a2 2 0 10-4 0"), true, true, 1.4, {}}};
    all[ArrowHead::bar] = {P{QStringLiteral("M2 5H15M15.5 1.8v6.4"), false, true, 1.4, {}}};
    return all;
}

} // namespace

const QList<HeadSample::Piece> &HeadSample::pieces(ArrowHead head)
{
    // Built on first use and kept, so the returned reference stays valid.
    static const QList<QList<Piece>> table = makePieces();
    return table[head.index()];
}

void HeadSample::paint(QPainter &painter, const QRectF &frame, const QColor &foreground) const
{
    const qreal k = frame.width() / 18;
    QTransform view;
    // Mirroring comes before scaling, while the grid is still 18 wide: x becomes 18 - x, so a tip
    // at 16.6 lands on 1.4.
    if (mirrored)
        view = QTransform(-1, 0, 0, 1, 18, 0);
    view *= QTransform::fromScale(k, k);
    view *= QTransform::fromTranslate(frame.left(), frame.top());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (const Piece &piece : pieces(head)) {
        QPainterPath path = view.map(piece.transform.map(ReviewSVGPath::path(piece.pathData)));
        path.setFillRule(Qt::WindingFill);
        if (piece.fill)
            painter.fillPath(path, foreground);
        if (piece.stroke) {
            // The path is already scaled but the pen is not, so its width is multiplied by `k`
            // here.
            QPen pen(foreground, piece.lineWidth * k, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            pen.setMiterLimit(10);
            painter.strokePath(path, pen);
        }
    }
    painter.restore();
}
