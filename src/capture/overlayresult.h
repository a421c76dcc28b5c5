#pragma once

#include "capture/displayinfo.h"
#include "capture/overlaysession.h"
#include "model/capturerecord.h"
#include "model/geometry.h"
#include "model/lastarea.h"
#include "model/windowinfo.h"
#include "platform/workspace.h"

#include <QDateTime>
#include <QImage>
#include <QList>
#include <Qt>

#include <optional>

// The display a capture was cut from, as it was frozen when the run began,
// with every window of ours left out, and the windows then on it.
struct FrozenDisplay
{
    DisplayInfo screen;
    QImage image; // the whole display at `screen.scale`
    QList<WindowInfo> windows; // otherWindowPlaces when it was frozen

    friend bool operator==(const FrozenDisplay &, const FrozenDisplay &) = default;
};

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
    // None when the display was taken live, or the freeze kept windows of ours.
    std::optional<FrozenDisplay> frozen;
    // The window that had the keyboard before the overlay took it.
    std::optional<ActiveWindow> keyboardBefore;

    friend bool operator==(const OverlayResult &, const OverlayResult &) = default;
};

// What the road hands, with a capture it has just filed, to the review that
// opens it: the picture as filed (the pixels "original.png" holds) and the
// display it was cut from (either may be null or none), and the window that
// had the keyboard before the overlay, which gets it back when the review
// closes.
struct CaptureHandover
{
    QImage still;
    std::optional<FrozenDisplay> display;
    std::optional<ActiveWindow> keyboardBefore;
};
