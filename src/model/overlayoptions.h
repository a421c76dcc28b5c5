#pragma once

#include "model/adjustkey.h"
#include "model/aspectratio.h"
#include "model/crosshairstylekind.h"
#include "model/lastarea.h"
#include "model/settingsenums.h"

#include <QList>

#include <optional>

// The settings one capture overlay runs with, copied when the capture
// starts: later changes of the settings do not reach a running overlay.
struct OverlayOptions
{
    LoupeMode loupe = LoupeMode::always;
    bool showPositionRow = true;
    bool showKeyHintRow = true;
    bool includeWindowShadow = true;
    AdjustKey adjustKey;
    CrosshairStyleKind crosshair = CrosshairStyleKind::white;
    std::optional<LastArea> lastArea;
    QList<AspectRatio> ratios = AspectRatio::defaults();
    bool includePointer = false;

    friend bool operator==(const OverlayOptions &, const OverlayOptions &) = default;
};
