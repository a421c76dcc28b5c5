#pragma once

#include "capture/displayinfo.h"
#include "capture/overlaysession.h"
#include "model/capturerecord.h"
#include "model/geometry.h"
#include "model/lastarea.h"
#include "model/windowinfo.h"

#include <QDateTime>
#include <QImage>
#include <QList>
#include <Qt>

#include <optional>

// What a confirmed capture hands on.
struct OverlayResult
{
    CaptureMode mode = CaptureMode::area;
    DisplayInfo screen; // the display the capture belongs to
    Rect rect; // points, relative to `screen`'s top-left corner (may reach beyond it)
    std::optional<WindowInfo> window; // window mode: the picked window
    // Held at confirmation, only Shift, Ctrl, Alt and Meta (Super). Meta is the
    // quick-shot key, Ctrl the review key.
    Qt::KeyboardModifiers modifiers;
    bool forceNewBatch = false;
    QImage image;
    double scale = 1; // pixels per point
    QDateTime takenAt;
    QList<WindowInfo> windows; // on screen when the run began, front to back
    bool legendAtTop = false;
    std::optional<LastArea> lastArea; // area mode only
    std::optional<PointerShot> pointer; // when the pointer is included

    friend bool operator==(const OverlayResult &, const OverlayResult &) = default;
};
