/*
 * Holds the drawing data of the icon set and paints an icon from it. `elements` picks the source:
 * arrow heads are built from their style, the picker from a rotated group, and the rest come from
 * a table built once. `paint` turns that list into two paths, stroking the outlines first and then
 * filling the solid parts. Both the table and the name list are indexed by the case's numeric
 * value, so a change to the enum must be carried through here.
 */
#include "review/chrome/reviewicon.h"

#include <QPainter>
#include <QPen>

#include <array>

namespace {

using E = IconElement;

// The fixed icons in case order after `head`; the picker is built apart.
const std::vector<E> &fixedElements(ReviewIcon::Icon::Case c)
{
    // Built on the first call and kept, so the returned references stay valid. The entries for
    // `head` and `picker` stay empty, and `elements` must handle those two before it comes here.
    static const std::array<std::vector<E>, ReviewIcon::Icon::caseCount> table = [] {
        std::array<std::vector<E>, ReviewIcon::Icon::caseCount> t;
        using I = ReviewIcon::Icon;
        t[I::back] = {E::pathData(QStringLiteral("M10 3.5L5.5 8 10 12.5"))};
        t[I::forward] = {E::pathData(QStringLiteral("M6 3.5L10.5 8 6 12.5"))};
        t[I::chevronDown] = {E::pathData(QStringLiteral("M3.5 6L8 10.5 12.5 6"))};
        t[I::trash] = {E::pathData(QStringLiteral("M2.8 4.3h10.4M6.3 4.3V2.8h3.4v1.5M4.2 4.3l.6 9h6.4l.6-9"))};
        t[I::save] = {E::pathData(QStringLiteral("M8 2.5v7.5M4.8 7l3.2 3.2L11.2 7M3 12.8h10"))};
        // The back sheet is an open path. It starts on the front sheet's top edge at y 5.3 and
        // ends on its left edge at x 5.3, so no line crosses the front sheet.
        t[I::copy] = {E::roundRect(5.3, 5.3, 8.2, 8.2, 1.6),
                      E::pathData(QStringLiteral("M10.7 5.3V3.9c0-.9-.7-1.6-1.6-1.6H3.9c-.9 0-1.6.7-1.6 "
                                                 "1.6v5.2c0 .9.7 1.6 1.6 1.6h1.4"))};
        t[I::copyReturn] = {E::pathData(QStringLiteral("M13 3.5v5H4M6.5 6L4 8.5 6.5 11"))};
        t[I::select] = {E::pathData(QStringLiteral("M3.5 2.5l9 5-4 1.2-1.7 3.8z"))};
        t[I::arrow] = {E::pathData(QStringLiteral("M3 13L13 3M7.5 3H13v5.5"))};
        t[I::rect] = {E::roundRect(2.5, 3.5, 11, 9, 1.5)};
        t[I::ellipse] = {E::ellipse(8, 8, 5.8, 4.6)};
        t[I::text] = {E::pathData(QStringLiteral("M1.8 12.5L5.2 3.5l3.4 9M3.1 9.3h4.2")),
                      E::pathData(QStringLiteral("M10.2 8.2c.4-.6 1-.9 1.8-.9 1.2 0 1.9.7 1.9 1.8v3.4")),
                      E::pathData(QStringLiteral("M13.9 10H12c-1.3 0-2.1.6-2.1 1.3s.6 1.3 1.5 1.3c1.3 0 2.5-.8 "
                                                 "2.5-2.1"))};
        t[I::highlighter] = {E::pathData(QStringLiteral("M10.4 2.6l3 3-5.6 5.6H4.8V8.2z")),
                             E::pathData(QStringLiteral("M8.6 4.4l3 3")), E::pathData(QStringLiteral("M2.5 13.5h6"))};
        // The one table entry with a filled element; its bar is drawn by the second pass of
        // `paint`.
        t[I::hide] = {E::pathData(QStringLiteral("M2.5 3.5h11M2.5 12.5h7")), E::fillRect(2.5, 6.4, 11, 3.2, 1)};
        t[I::step] = {E::ellipse(8, 8, 5.6, 5.6), E::pathData(QStringLiteral("M7 6.2l1.4-1v5.6"))};
        t[I::crop] = {E::pathData(QStringLiteral("M4.5 1.5v10h10M1.5 4.5h10v10"))};
        t[I::line] = {E::ellipse(3.5, 12.5, 1.4, 1.4), E::ellipse(12.5, 3.5, 1.4, 1.4),
                      E::pathData(QStringLiteral("M4.5 11.5l7-7"))};
        t[I::path] = {E::pathData(QStringLiteral("M1.8 12l3.4-5 3.3 3.5 3.2-5.3")),
                      E::pathData(QStringLiteral("M9.8 4.4h2.6v2.6"))};
        // Arc flags may run into the next number: "0 0114 4" reads as angle 0, flags 0 and 1, then
        // the end point 14, 4.
        t[I::callout] = {E::pathData(QStringLiteral("M3.5 2.5h9A1.5 1.5 0 0114 4v5a1.5 1.5 0 01-1.5 1.5H8L5 "
                                                    "13.3v-2.8H3.5A1.5 1.5 0 012 9V4a1.5 1.5 0 011.5-1.5z"))};
        t[I::magnifier] = {E::ellipse(7, 7, 4.4, 4.4), E::pathData(QStringLiteral("M10.3 10.3l3.5 3.5"))};
        t[I::ruler] = {E::roundRect(1.5, 5, 13, 6, 1.2),
                       E::pathData(QStringLiteral("M4.5 5v2.4M7 5v1.6M9.5 5v2.4M12 5v1.6"))};
        t[I::undo] = {E::pathData(QStringLiteral("M5.5 4L2.5 7l3 3M2.8 7H10a3.5 3.5 0 010 7H8"))};
        t[I::redo] = {E::pathData(QStringLiteral("M10.5 4l3 3-3 3M13.2 7H6a3.5 3.5 0 000 7h2"))};
        return t;
    }();
    return table[c];
}

QString headData(ArrowHead h)
{
    switch (h) {
    case ArrowHead::none: return QStringLiteral("M2 8h11");
    case ArrowHead::classic: return QStringLiteral("M2 8h5.6M13 8L6.6 4.4 7.8 8 6.6 11.6z");
    case ArrowHead::open: return QStringLiteral("M2 8h10.4M8 4.5L13 8 8 11.5");
    case ArrowHead::triangle: return QStringLiteral("M2 8h4M13 8L6 4v8z");
    // Only the shaft. `elements` adds the circle, whose left edge at 10 - 2.6 = 7.4 overlaps the
    // shaft's end at 8, so the two join without a gap.
    case ArrowHead::dot: return QStringLiteral("M2 8h6");
    case ArrowHead::bar: return QStringLiteral("M2 8h11M13 4v8");
    }
    return {};
}

} // namespace

std::vector<IconElement> ReviewIcon::elements(Icon icon)
{
    switch (icon.kind) {
    case Icon::head: {
        std::vector<E> list{E::pathData(headData(icon.headStyle))};
        if (icon.headStyle == ArrowHead::dot)
            list.push_back(E::ellipse(10, 8, 2.6, 2.6));
        return list;
    }
    case Icon::picker:
        // Described upright and then turned 45 degrees clockwise about (8, 8), which takes the tip
        // from (8, 14.6) to about (3.3, 12.7), at the lower left.
        return {E::rotated(45, {E::roundRect(6.3, 0.8, 3.4, 4.2, 1.5), E::pathData(QStringLiteral("M4.9 5.6h6.2")),
                                E::pathData(QStringLiteral("M6.9 5.6v6.6L8 14.6l1.1-2.4V5.6"))})};
    default:
        return fixedElements(icon.kind);
    }
}

QList<ReviewIcon::Icon> ReviewIcon::allDrawings()
{
    QList<Icon> all;
    for (ArrowHead h : ArrowHead::allCases())
        all.append(Icon::arrowHead(h));
    // Starts after `head`, which must stay the first case: its styles were added above, and a
    // plain `head` would repeat the one with style none.
    for (int c = Icon::head + 1; c < Icon::caseCount; ++c)
        all.append(Icon(Icon::Case(c)));
    return all;
}

QString ReviewIcon::name(Icon icon)
{
    // Indexed by case, so the order must match the enum exactly. A name left out in the middle
    // shifts the later ones, and the array's last entry becomes a null pointer.
    static const std::array<const char *, Icon::caseCount> names{
        "head", "back", "forward", "chevronDown", "trash", "save", "copy", "copyReturn", "select",
        "arrow", "rect", "ellipse", "text", "highlighter", "hide", "step", "crop", "line", "path",
        "callout", "magnifier", "ruler", "picker", "undo", "redo"};
    QString n = QString::fromLatin1(names[icon.kind]);
    if (icon.kind == Icon::head)
        n += u'.' + icon.headStyle.rawValue();
    return n;
}

void ReviewIcon::paint(QPainter &p, QPointF topLeft, const QColor &color) const
{
    const QRectF frame(topLeft, QSizeF(m_size, m_size));
    const std::vector<IconElement> list = elements(m_icon);
    // The caller's pen, brush and render hints come back at `restore`.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, m_lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    p.setPen(pen);
    // Without this a brush already set on the painter would fill the outlines, open ones included,
    // since Qt closes them implicitly for filling.
    p.setBrush(Qt::NoBrush);
    // The path is already scaled to the frame, so the pen width is not scaled with the grid: a 16
    // and a 32 point icon get the same stroke.
    p.drawPath(IconShape{list, false}.path(frame));
    // Empty unless the list holds a filled rectangle.
    const QPainterPath solid = IconShape{list, true}.path(frame);
    if (!solid.isEmpty())
        p.fillPath(solid, color);
    p.restore();
}
