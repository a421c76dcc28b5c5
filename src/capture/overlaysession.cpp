/*
 * Clears the overlay's state between runs and answers questions derived from it, giving no value
 * for an index or id that matches nothing.
 */
#include "capture/overlaysession.h"

void OverlaySession::reset()
{
    // Starts from defaults, so a field added later is cleared unless it is also copied here.
    // Moving members out is fine because *this is overwritten whole at the end.
    OverlaySession fresh;
    fresh.mode = mode;
    fresh.pointer = pointer;
    fresh.batchName = std::move(batchName);
    fresh.options = std::move(options);
    fresh.magnifierToggledOn = magnifierToggledOn;
    fresh.staleBatchHint = std::move(staleBatchHint);
    *this = std::move(fresh);
}

std::optional<double> OverlaySession::ratioValue() const
{
    if (!ratio || ratio->index < 0 || ratio->index >= options.ratios.size())
        return std::nullopt;
    const AspectRatio &r = options.ratios.at(ratio->index);
    if (r.width <= 0 || r.height <= 0)
        return std::nullopt;
    // A ratio of 3 by 4 gives 0.75, or about 1.33 when turned.
    return ratio->turned ? double(r.height) / double(r.width) : double(r.width) / double(r.height);
}

std::optional<WindowInfo> OverlaySession::pickedWindow() const
{
    if (!windowIndex || *windowIndex < 0 || *windowIndex >= windows.size())
        return std::nullopt;
    return windows.at(*windowIndex);
}

bool OverlaySession::isSettled(std::uint32_t display) const
{
    return stills.count(display) > 0 || unfrozen.contains(display);
}

bool OverlaySession::isAdjustingArea() const
{
    // An anchor without adjustEdges means a new area is being drawn.
    return mode == CaptureMode::area && adjusting && selection.has_value()
           && (!anchor.has_value() || adjustEdges.has_value());
}

std::optional<DisplayInfo> OverlaySession::displayInfo(std::uint32_t id) const
{
    for (const DisplayInfo &d : displays)
        if (d.id == id)
            return d;
    return std::nullopt;
}
