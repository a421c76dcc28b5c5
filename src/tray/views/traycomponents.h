#pragma once

#include "tray/views/trayelement.h"
#include "ui/boardicon.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>

// The small pieces the tray's layouts are made of. Each maker answers an
// element at a given place; its size comes from the matching measure.
namespace TrayComponents {

// A glyph button of `size` × `size` with corner radius 7, filled with the
// control colour when `filled`; the whole rounded square is its hit area;
// `label` is its tool tip and accessible name.
[[nodiscard]] TrayElement iconButton(QString key, QPointF topLeft, BoardGlyph glyph, bool filled, qreal size,
                                     QString label, std::function<void()> action);

// A key's name on a light cap: semibold 12, 5 points either side, at least
// 18 × 18. "⌥" reads "Alt".
[[nodiscard]] QSizeF keyCapSize(const QString &text);
[[nodiscard]] TrayElement keyCap(QString key, QPointF topLeft, const QString &text);

// "Current" in semibold 11, 6 points either side, 18 high, in an outline of `edge`.
[[nodiscard]] QSizeF currentTagSize();
[[nodiscard]] TrayElement currentTag(QString key, QPointF topLeft, QColor edge, QColor text);

// A capture's thumbnail (no input of its own: the tile holding it has it).
[[nodiscard]] TrayElement captureThumb(QString key, const QRectF &frame, QImage image, qreal radius, bool fills);

// One stroke of a ring: `outline` stroked inside with a line of `width`.
struct RingStroke
{
    QRectF outline;
    qreal radius = 0;
    qreal width = 0;
    QColor color;
    friend bool operator==(const RingStroke &, const RingStroke &) = default;
};
// The selection ring outside a tile: a light outer ring 2 to 4 points out,
// a dark band between it and the tile.
[[nodiscard]] QList<RingStroke> selectionRing(const QRectF &tile, qreal radius, bool active);
// The accent ring inside a tile's edge and a dark hairline inside that.
[[nodiscard]] QList<RingStroke> innerRing(const QRectF &tile, qreal radius, bool active);
void paintRing(QPainter &p, const QList<RingStroke> &strokes);
// Adds the ring to a tile as a decoration that takes no input and leaves
// the tile's size alone; nothing when not shown.
void addSelectionRing(TrayElement &tile, bool shown, bool active, qreal radius);
void addInnerRing(TrayElement &tile, bool shown, bool active, qreal radius);

} // namespace TrayComponents
