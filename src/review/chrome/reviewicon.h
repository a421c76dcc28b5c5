#pragma once

#include "model/marklook.h"
#include "review/chrome/iconshape.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QtGlobal>

#include <vector>

class QPainter;

// The review window's own icon set, each drawn from a few elements on a
// 16 × 16 grid: outlines stroked with round caps and joins, then the solid
// parts filled, both in one colour.
class ReviewIcon
{
public:
    // One icon: an arrow head of a given style, or one of 24 fixed pictures.
    struct Icon
    {
        enum Case : quint8 {
            head, back, forward, chevronDown, trash, save, copy, copyReturn, select, arrow, rect,
            ellipse, text, highlighter, hide, step, crop, line, path, callout, magnifier, ruler,
            picker, undo, redo
        };
        static constexpr int caseCount = 25;

        constexpr Icon(Case c) : kind(c) {} // NOLINT: a case is an icon
        [[nodiscard]] static constexpr Icon arrowHead(ArrowHead h)
        {
            Icon icon(head);
            icon.headStyle = h;
            return icon;
        }

        Case kind;
        ArrowHead headStyle = ArrowHead::none; // read only for `head`

        friend constexpr bool operator==(const Icon &a, const Icon &b)
        {
            return a.kind == b.kind && (a.kind != head || a.headStyle == b.headStyle);
        }
    };

    // `size` is the side of the square it fills, `lineWidth` the stroke width
    // in points, whatever the size.
    ReviewIcon(Icon icon, qreal size, qreal lineWidth) : m_icon(icon), m_size(size), m_lineWidth(lineWidth) {}

    [[nodiscard]] Icon icon() const { return m_icon; }
    [[nodiscard]] qreal size() const { return m_size; }
    [[nodiscard]] qreal lineWidth() const { return m_lineWidth; }

    // Draws the icon in its square at `topLeft`.
    void paint(QPainter &p, QPointF topLeft, const QColor &color) const;

    // What an icon is drawn from.
    [[nodiscard]] static std::vector<IconElement> elements(Icon icon);
    // Every distinct drawing: the fixed icons and each arrow head.
    [[nodiscard]] static QList<Icon> allDrawings();
    // A short name, for tests and reference sheets ("head.classic", "undo").
    [[nodiscard]] static QString name(Icon icon);

private:
    Icon m_icon;
    qreal m_size;
    qreal m_lineWidth;
};
