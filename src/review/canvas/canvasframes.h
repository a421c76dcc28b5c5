#pragma once

#include "export/annotationrenderer.h"
#include "model/geometry.h"
#include "model/mark.h"

#include <QList>

#include <optional>

class QPainter;
class ReviewController;

// The measures the canvas's overlays and hit tests share: what they need of
// the open capture (its scale, the batch's step numbers, the original's
// rectangle) and of the view (its scale). Canvas pixels throughout.
struct CanvasMeasure
{
    double viewScale = 1;     // view points per canvas pixel
    double captureScale = 1;  // of the open capture; 1 without a record
    StepNumbers steps;        // the batch's step numbering
    std::optional<Rect> original;  // the original image's rectangle; none without one

    // The open capture's measures at a view scale; the batch's step numbers
    // only when asked for (they read the tray).
    [[nodiscard]] static CanvasMeasure of(const ReviewController &controller, double viewScale, bool withSteps);
    // Where the original image lies on the canvas; none without one.
    [[nodiscard]] static std::optional<Rect> originalRect(const ReviewController &controller);

    // n view points in canvas pixels.
    [[nodiscard]] double points(double n) const { return n / viewScale; }
    // The scale the mark painter draws a mark at.
    [[nodiscard]] double markScale(const Mark &m) const { return captureScale * m.sizeScale(); }

    // The mark's frame before rotation: the box of a box kind or picture, the
    // badge of a step, the chip of a text or swatch, a callout's chip with its
    // anchor, a magnifier's bounds, a stroked kind's bounds grown by 2.5 strokes.
    [[nodiscard]] Rect selectionFrame(const Mark &m) const;
    // The rotation centre of a turned mark; none for a mark drawn unturned.
    [[nodiscard]] std::optional<Point> turnCentre(const Mark &m) const;
    [[nodiscard]] Point rotatedPoint(Point p, const Mark &m) const;
    [[nodiscard]] Point unrotatedPoint(const Mark &m, Point p) const;
    // Turns the painter with the mark about its rotation centre.
    void applyRotation(QPainter &painter, const Mark &m) const;
};

// The four corners of a rectangle: top left, top right, bottom right, bottom left.
[[nodiscard]] QList<Point> cornersOf(const Rect &r);
// The middles of its top, right, bottom and left sides.
[[nodiscard]] QList<Point> sideMiddlesOf(const Rect &r);
