#pragma once

#include "model/geometry.h"
#include "model/mark.h"

#include <QList>
#include <QPainterPath>

// Rectangles and ellipses, highlights, scribbles, rulers and magnifiers. Their
// drawers (drawShape, drawHighlight, …) are declared with the others in
// markdrawers.h.
namespace AnnotationRenderer {

// The outline of a rect or ellipse mark in the standard look: a rectangle
// with corners of 1.75 × the stroke width (never more than half a side), or
// the inscribed ellipse. Empty for other kinds.
[[nodiscard]] QPainterPath shapeOutline(const Mark &mark, double strokeWidth);
// The rectangles a scribble zigzags over: the text lines inside rect (in
// their stored order), or rect itself when the mark has no lines.
[[nodiscard]] QList<Rect> scribbleLines(const Mark &mark, const Rect &rect);
// The zigzag over one line, curves from x = minX − h / 5 up to maxX; only the
// curves that fall within [visibleLeft, visibleRight] when those are given.
[[nodiscard]] QPainterPath scribbleZigzag(const Rect &line, double visibleLeft, double visibleRight);

// The part of the magnifier source a lens shows (with a pixel to spare);
// null when the lens has no size or its geometry is not finite.
[[nodiscard]] Rect magnifierSourceRect(const MarkKind::Magnifier &lens);

} // namespace AnnotationRenderer
