#pragma once

#include "model/marklook.h"

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <QTransform>

#include <optional>

class QPainter;

// Small drawn pictures of a line look, a dash pattern and an arrow head, the
// labels of the inspector's segmented rows. Each draws into a frame in the
// given foreground (the segment's label colour).

// The standard look (a thick line with a dark edge) or the thin minimal one,
// designed in 16 × 16 and scaled by the frame's width.
struct LookGlyph
{
    bool minimal = false;

    void paint(QPainter &painter, const QRectF &frame, const QColor &foreground) const;
};

// A horizontal line with a dash pattern in points; none or an empty pattern
// draws it solid.
struct DashSample
{
    std::optional<QList<qreal>> dash;

    void paint(QPainter &painter, const QRectF &frame, const QColor &foreground) const;
    // The pattern as Qt wants it: in pen widths, an even number of entries.
    [[nodiscard]] static QList<qreal> penPattern(const QList<qreal> &points, qreal lineWidth);
};

// An arrow head at the end of a short shaft, designed 18 units wide with the
// shaft on y = 5, scaled by the frame's width alone; mirrored it points left.
struct HeadSample
{
    ArrowHead head = ArrowHead::none;
    bool mirrored = false;

    // One drawn part of a head's glyph.
    struct Piece
    {
        QString pathData;
        bool fill = false;
        bool stroke = false;
        qreal lineWidth = 0; // glyph units
        QTransform transform;
    };
    [[nodiscard]] static const QList<Piece> &pieces(ArrowHead head);

    void paint(QPainter &painter, const QRectF &frame, const QColor &foreground) const;
};
