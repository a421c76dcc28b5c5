#pragma once

#include "model/geometry.h"

#include <QList>

// Pulls a dragged mark into line with the other marks: its left edge, centre
// or right edge (top, middle or bottom) onto another mark's, within a small
// distance, and lists the guide lines to draw across the marks that line up.
namespace MarkAlignment {

struct Guide
{
    // A vertical guide is a line at an x position, a horizontal one at a y position.
    enum class Axis { vertical, horizontal };

    Axis axis = Axis::vertical;
    double position = 0;
    // Where the line starts and ends along the other axis; from <= to.
    double from = 0;
    double to = 0;

    friend bool operator==(const Guide &, const Guide &) = default;
};

struct Result
{
    Point offset; // add to the dragged rectangle
    QList<Guide> guides;

    friend bool operator==(const Result &, const Result &) = default;
};

// `rect` is the dragged mark at its current position, `others` the other
// marks' rectangles in mark order, `threshold` the largest distance pulled in
// (inclusive). The canvas passes 6 view points in image pixels.
[[nodiscard]] Result snap(const Rect &rect, const QList<Rect> &others, double threshold);

} // namespace MarkAlignment
