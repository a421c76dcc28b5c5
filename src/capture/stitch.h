#pragma once

#include "capture/captureerror.h"
#include "capture/displayinfo.h"
#include "model/geometry.h"
#include "model/result.h"

#include <QHash>
#include <QImage>
#include <QList>

#include <cstdint>

// How an area in global points maps onto the displays it crosses: one part
// per display, each drawn at the largest scale among them.
struct StitchPlan
{
    struct Part
    {
        std::uint32_t displayID = 0;
        Rect source; // the piece in its display's own space, points
        Rect destination; // in the output, pixels, top-left origin
        double displayScale = 1;
        double scale = 1; // the plan's

        friend bool operator==(const Part &, const Part &) = default;
    };

    double scale = 1; // pixels per point of the output
    int pixelWidth = 0;
    int pixelHeight = 0;
    QList<Part> parts; // in display-list order

    friend bool operator==(const StitchPlan &, const StitchPlan &) = default;

    // An area touching a display only along an edge makes no part for it. With
    // no display met the scale is the first display's (1 with none). Global
    // coordinates with a scale keep each display's corner where it lies in
    // device pixels and divide only its size, so displays side by side at a
    // scale above 1 have room between them that is on no screen: columns
    // (rows) of the area that lie there, between displays it meets, within
    // the device pixels of one of them, are left out of the output. Room
    // that no display's pixels close stays, transparent.
    [[nodiscard]] static StitchPlan make(const Rect &area, const QList<DisplayInfo> &displays);
    [[nodiscard]] bool spansDisplays() const { return parts.size() >= 2; }
    // Some part's display has fewer pixels per point than the output.
    [[nodiscard]] bool upscalesPart() const;
    [[nodiscard]] double minDisplayScale() const;
};

namespace Stitcher {

// Draws each part's image (exactly its source area) into its destination.
// A single part at no more than its display's scale is returned as it is.
// Pixels no part covers stay transparent; only upscaled parts are
// interpolated. Fails with displayNotFound when a part has no image and with
// emptyArea for an empty plan.
[[nodiscard]] Result<QImage, CaptureFailure> stitch(const StitchPlan &plan,
                                                    const QHash<std::uint32_t, QImage> &images);

} // namespace Stitcher
