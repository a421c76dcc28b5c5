#pragma once

#include "capture/displayinfo.h"
#include "capture/frozenscreen.h"
#include "capture/selectiongeometry.h"
#include "model/capturerecord.h"
#include "model/geometry.h"
#include "model/overlayoptions.h"
#include "model/windowinfo.h"

#include <QImage>
#include <QList>
#include <QSet>
#include <QString>
#include <Qt>

#include <cstdint>
#include <map>
#include <optional>

// The system pointer when a run began, for captures that include it.
struct PointerShot
{
    QImage image; // device pixels, devicePixelRatio set
    Point hotSpot; // within the picture, from its top-left corner, in points
    Point location; // global points, y down

    friend bool operator==(const PointerShot &a, const PointerShot &b)
    {
        return a.hotSpot == b.hotSpot && a.location == b.location && a.image == b.image;
    }
};

// What the overlay tells the user for a while; the legend words it.
struct OverlayNotice
{
    enum class Kind { message, noAreaYet, displayGone, movedInside };
    Kind kind = Kind::message;
    QString text; // `message` only

    [[nodiscard]] static OverlayNotice message(QString t) { return {Kind::message, std::move(t)}; }
    [[nodiscard]] static OverlayNotice of(Kind k) { return {k, {}}; }
    friend bool operator==(const OverlayNotice &, const OverlayNotice &) = default;
};

// The state of one overlay run. The controller makes one and keeps it for its
// life; `reset` clears a run's state at the start of the next. Geometry is in
// global points with y down (the platform's own space), so no conversion
// between spaces is needed anywhere in the overlay.
struct OverlaySession
{
    struct AdjustStart
    {
        Rect rect;
        Point point;
        friend bool operator==(const AdjustStart &, const AdjustStart &) = default;
    };
    struct Ratio
    {
        int index = 0;
        bool turned = false;
        friend bool operator==(const Ratio &, const Ratio &) = default;
    };

    CaptureMode mode = CaptureMode::area; // kept, set by begin
    Point pointer; // kept, set by begin
    Qt::KeyboardModifiers modifiers;
    std::optional<std::uint32_t> pressDisplay; // the display where the button went down
    std::optional<Point> anchor;
    std::optional<Rect> selection;
    bool legendAtTop = false;
    bool forceNewBatch = false;
    bool includePointer = false;
    std::optional<PointerShot> pointerShot;
    bool spaceHeld = false;
    std::optional<Point> lastDragPoint;
    bool adjusting = false;
    bool adjustKeyHeld = false;
    std::optional<SelectionEdges> adjustEdges;
    std::optional<AdjustStart> adjustStart;
    SelectionCorner adjustCorner = SelectionCorner::bottomRight;
    std::optional<Ratio> ratio;
    std::optional<Rect> axisLockOrigin;
    std::optional<QString> batchName; // kept, set by begin
    OverlayOptions options; // kept, set by begin
    bool magnifierKeyHeld = false;
    bool magnifierToggledOn = false; // kept from run to run
    std::optional<QString> staleBatchHint; // kept, set by begin
    QList<DisplayInfo> displays;
    std::map<std::uint32_t, FrozenScreen> stills;
    QSet<std::uint32_t> unfrozen;
    QList<WindowInfo> windows; // front to back
    QList<WindowInfo> windowPlaces; // otherWindowPlaces when the run began
    std::optional<int> windowIndex;
    bool windowPinnedByTab = false;
    bool clickPending = false;
    QSet<std::uint32_t> ownWindows;
    bool confirming = false;
    std::optional<QString> failure;
    std::optional<OverlayNotice> notice;
    bool showsSameAreaHint = false;
    bool sameAreaMoved = false;

    // Clears the run's state; the fields marked kept above stay.
    void reset();

    // Width ÷ height of the chosen ratio (turned: height ÷ width); none when
    // no ratio is chosen or its index is not in the options' list.
    [[nodiscard]] std::optional<double> ratioValue() const;
    [[nodiscard]] std::optional<WindowInfo> pickedWindow() const;
    // The display froze or failed to.
    [[nodiscard]] bool isSettled(std::uint32_t display) const;
    // Handles show: adjusting an area, not drawing a new one.
    [[nodiscard]] bool isAdjustingArea() const;
    [[nodiscard]] std::optional<DisplayInfo> displayInfo(std::uint32_t id) const;
};
