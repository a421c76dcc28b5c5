#pragma once

#include "model/geometry.h"
#include "model/settingsenums.h"

#include <optional>

// Where the review canvas shows its image: the viewport left free by the tool
// column and the window's edges, the zoom that fits the image, the view scale
// and the image's rectangle, with the conversions between view points and
// canvas pixels. A value computed afresh from the view and the controller on
// every use, so a change of zoom, centre, image or size shows at once.
struct CanvasGeometry
{
    // The column kept free for the tool bar and inspector, on the side away
    // from the held tray, and the margins above and below the image.
    static constexpr double kToolColumn = 300;
    static constexpr double kTopMargin = 64;
    static constexpr double kBottomMargin = 12;
    static constexpr double kMinZoom = 0.05;
    static constexpr double kMaxZoom = 16;

    Size bounds;                  // the view's size in points
    TrayEdge holdEdge = TrayEdge::right;
    std::optional<Size> image;    // the rendered canvas image in pixels; none without one
    double captureScale = 1;      // pixels per point of the capture
    std::optional<double> zoom;   // none: fit
    std::optional<Point> viewCentre;

    // The zoom state a zoom or a pan leaves.
    struct View
    {
        std::optional<double> zoom;
        std::optional<Point> viewCentre;
        friend bool operator==(const View &, const View &) = default;
    };

    // In view points; the whole bounds when the candidate is 40 points or less across.
    [[nodiscard]] Rect viewportRect() const;
    // The zoom at which an image of this pixel size fits the viewport, never above 1.
    [[nodiscard]] double fitZoom(Size imagePixels) const;
    // View points per canvas pixel; 1 without an image.
    [[nodiscard]] double viewScale() const;
    // Where the image is drawn, in view points; zero without an image.
    [[nodiscard]] Rect imageRect() const;
    [[nodiscard]] Point toCanvas(Point view) const;
    [[nodiscard]] Point toView(Point canvas) const;

    // The zoom clamped into 0.05 … 16 with the canvas pixel under the anchor
    // kept under it; none without an image.
    [[nodiscard]] std::optional<View> zoomedAt(double newZoom, Point anchor) const;
    // At a set zoom, the centre becomes the pixel shown at the viewport's
    // middle once the image rectangle is clamped; at fit nothing changes.
    [[nodiscard]] View synced() const;
    // The view moved by a scroll of `delta` view points; none at fit or without an image.
    [[nodiscard]] std::optional<View> panned(Point delta) const;
    // What a pinch or a zoom scroll multiplies: the zoom, else the stored fit zoom.
    [[nodiscard]] double zoomBase(double storedFitZoom) const { return zoom.value_or(storedFitZoom); }
};
