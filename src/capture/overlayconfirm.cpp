// Confirming: the session's choice becomes one image and a result.

#include "capture/overlaycontroller.h"

#include "capture/pendingfreeze.h"
#include "capture/screencapturer.h"
#include "capture/stitch.h"
#include "platform/clock.h"
#include "platform/platform.h"

#include <QHash>
#include <QPointer>

#include <qcoro/qcorotask.h>

namespace {

// Other bits, such as the keypad's, are left out of the result.
constexpr Qt::KeyboardModifiers handedOn =
    Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

// The freeze's still when it arrives within `wait`; none when it failed or
// is late. A finished freeze answers at once.
QCoro::Task<std::optional<FrozenScreen>> stillWithin(Clock &clock, std::shared_ptr<PendingFreeze> freeze,
                                                     Duration wait)
{
    if (!freeze->isDone()) {
        Delay timer = clock.delay(wait);
        // A freeze that finishes cancels the timer, so the wait ends at whichever comes first, and
        // isDone is asked again to tell which it was.
        freeze->whenDone([timer]() mutable { timer.cancel(); });
        co_await timer;
    }
    if (freeze->isDone())
        co_return freeze->still();
    co_return std::nullopt;
}

} // namespace

// The choice as it stood when confirm was called. It is held by value so that runConfirm does not
// depend on the session's selection, pointer or keys after an await.
struct OverlayController::ConfirmPlan
{
    CaptureMode mode = CaptureMode::area;
    DisplayInfo screen;
    // In points from the top-left of `screen`, unlike captureRect.
    Rect rect;
    std::optional<WindowInfo> window;
    Rect captureRect; // area and screen: global points
    Qt::KeyboardModifiers modifiers;
    bool forceNewBatch = false;
    bool legendAtTop = false;
    bool includeShadow = true;
    std::optional<LastArea> lastArea;
    std::optional<PointerShot> pointer;
};

// Errors without a text of their own leave the switch and get the general one.
QString OverlayController::failureText(const CaptureFailure &f)
{
    switch (f.error) {
    case CaptureError::permissionMissing:
        return QStringLiteral("Screen Recording is off for Tobrinel. Press esc, then turn it on.");
    case CaptureError::displayNotFound:
        return QStringLiteral("This display is no longer available. Press esc to cancel.");
    case CaptureError::windowNotFound:
        return QStringLiteral("This window has closed. Pick another one or press esc.");
    case CaptureError::emptyArea:
    case CaptureError::platformFailed:
        break;
    }
    return QStringLiteral("The capture failed. Press ↩ to try again or esc to cancel.");
}

// Fills a plan from the session, marks the session as confirming and starts runConfirm. The early
// returns come before that mark, so a confirm with nothing to capture leaves the session as it
// was.
void OverlayController::confirm()
{
    OverlaySession &s = m_session;
    if (!m_active || s.confirming)
        return;
    ConfirmPlan plan;
    plan.mode = s.mode;
    switch (s.mode) {
    case CaptureMode::area: {
        if (!s.selection || s.selection->width() <= 0 || s.selection->height() <= 0)
            return;
        std::optional<DisplayInfo> screen;
        // The display of the press wins even when the selection has grown onto another; the one
        // under its centre is used only when that is unknown.
        if (s.pressDisplay)
            screen = s.displayInfo(*s.pressDisplay);
        if (!screen)
            for (const DisplayInfo &d : s.displays)
                if (!screen && d.frame.contains(s.selection->center()))
                    screen = d;
        if (!screen)
            return;
        plan.screen = *screen;
        // On a display starting at x = 1440, a selection at 1500 is stored as 60.
        plan.rect = s.selection->offsetBy(-screen->frame.minX(), -screen->frame.minY());
        plan.captureRect = *s.selection;
        break;
    }
    case CaptureMode::window: {
        plan.window = s.pickedWindow();
        if (!plan.window)
            return;
        const auto screen = displayOfWindow(*plan.window);
        if (!screen)
            return;
        plan.screen = *screen;
        plan.rect = plan.window->frame.offsetBy(-screen->frame.minX(), -screen->frame.minY());
        break;
    }
    case CaptureMode::screen: {
        std::optional<DisplayInfo> screen;
        for (const DisplayInfo &d : s.displays)
            if (!screen && d.frame.contains(s.pointer))
                screen = d;
        if (!screen && !s.displays.isEmpty())
            screen = s.displays.first();
        if (!screen)
            return;
        plan.screen = *screen;
        plan.rect = Rect(0, 0, screen->frame.width(), screen->frame.height());
        plan.captureRect = screen->frame;
        break;
    }
    }
    // Turns away a second confirm and new presses until the capture fails or the run ends.
    s.confirming = true;
    s.failure.reset();
    refresh();

    // One reading of the keys: the handed-on bits and the shadow flip agree.
    plan.modifiers = s.modifiers & handedOn;
    plan.pointer = s.includePointer ? s.pointerShot : std::nullopt;
    plan.forceNewBatch = s.forceNewBatch;
    plan.legendAtTop = s.legendAtTop;
    // Alt reverses the option: a shadow that is on goes off, one that is off comes on.
    plan.includeShadow = s.options.includeWindowShadow != plan.modifiers.testFlag(Qt::AltModifier);
    if (s.mode == CaptureMode::area) {
        // Stored relative to the display at the selection's origin, which may differ from
        // plan.screen. Without a UUID the area is not remembered, as nothing would name its
        // display later.
        const auto d = displayAt(s.selection->origin);
        if (d && d->uuid)
            plan.lastArea = LastArea{*d->uuid, s.selection->offsetBy(-d->frame.minX(), -d->frame.minY())};
    }
    runConfirm(std::move(plan));
}

// Captures what the plan names and hands the result on. The plan is taken by value because confirm
// has usually returned when the coroutine resumes. After each await `self` is checked before a
// member is touched, as the controller may be gone by then.
QCoro::Task<void> OverlayController::runConfirm(ConfirmPlan plan)
{
    QPointer<OverlayController> self(this);
    // Only a placeholder; both branches below replace it.
    Result<AreaShot, CaptureFailure> shot = Failure(CaptureFailure{});
    if (plan.mode == CaptureMode::window) {
        WindowImageResult w = co_await m_capturer.captureWindow(plan.window->id, plan.includeShadow);
        if (!self)
            co_return;
        if (w)
            shot = AreaShot{w->image, w->scale, m_platform.clock().wallTime()};
        else
            shot = Failure(w.error());
    } else {
        shot = co_await captureArea(plan.captureRect);
        if (!self)
            co_return;
    }
    if (!m_active)
        co_return; // cancelled while capturing
    if (!shot) {
        // The run stays open with the message showing, and clearing the mark lets the user confirm
        // again.
        m_session.confirming = false;
        m_session.failure = failureText(shot.error());
        refresh();
        co_return;
    }
    OverlayResult result;
    result.mode = plan.mode;
    result.screen = plan.screen;
    result.rect = plan.rect;
    result.window = plan.window;
    result.modifiers = plan.modifiers;
    result.forceNewBatch = plan.forceNewBatch;
    result.image = shot->image;
    result.scale = shot->scale;
    result.takenAt = shot->takenAt;
    result.windows = m_session.windows;
    result.legendAtTop = plan.legendAtTop;
    result.lastArea = plan.lastArea;
    result.pointer = plan.pointer;
    // The frozen display goes on only when it shows none of our windows.
    if (const auto it = m_freezes.find(plan.screen.id);
        m_session.ownWindows.isEmpty() && it != m_freezes.end() && it->second->isDone() && it->second->still())
        result.frozen = FrozenDisplay{plan.screen, it->second->still()->image, m_session.windowPlaces};
    // Read before teardown, which forgets the noted keyboard owner and empties m_freezes, used
    // just above.
    result.keyboardBefore = m_keyboardReturn.noted();
    teardown();
    if (onConfirm)
        onConfirm(result);
}

// Builds the area from one piece per part of the stitch plan. A piece comes from the display's
// still when that arrives in time, otherwise from a live capture; the first piece that fails ends
// the whole capture.
QCoro::Task<Result<OverlayController::AreaShot, CaptureFailure>> OverlayController::captureArea(Rect area)
{
    QPointer<OverlayController> self(this);
    // Copies, because the loop goes on after awaits during which the session may change or the
    // controller may go. The clock and the capturer are taken as references up front for the same
    // reason.
    const QList<DisplayInfo> displays = m_session.displays;
    const QSet<std::uint32_t> kept = m_session.ownWindows;
    const StitchPlan plan = StitchPlan::make(area, displays);
    if (plan.parts.isEmpty())
        co_return Failure(CaptureFailure{CaptureError::emptyArea, {}});
    Clock &clock = m_platform.clock();
    ScreenCapturer &capturer = m_capturer;
    QHash<std::uint32_t, QImage> pieces;
    // Pieces that are views into a still's pixels.
    QSet<const uchar *> viewsOfStills;
    std::optional<QDateTime> earliest;
    for (const StitchPlan::Part &part : plan.parts) {
        std::shared_ptr<PendingFreeze> freeze;
        // Looked up anew for each part: after an earlier await the controller may be gone or
        // teardown may have emptied the map, and the part is then captured live.
        if (self)
            if (const auto it = m_freezes.find(part.displayID); it != m_freezes.end())
                freeze = it->second;
        std::optional<FrozenScreen> still;
        if (freeze)
            still = co_await stillWithin(clock, freeze, stillWait);
        if (still) {
            auto piece = still->crop(part.source);
            if (!piece)
                co_return Failure(piece.error());
            // Noted by address, so that an image which comes back from the stitching with the same
            // pixels can be recognised below.
            viewsOfStills.insert(piece->constBits());
            pieces.insert(part.displayID, std::move(piece).value());
            if (!earliest || still->takenAt < *earliest)
                earliest = still->takenAt;
            continue;
        }
        // A live piece is taken at its own display's scale; the plan's scale stands in only when
        // the display is not in the list.
        double scale = plan.scale;
        for (const DisplayInfo &d : displays)
            if (d.id == part.displayID) {
                scale = d.scale;
                break;
            }
        auto live = co_await capturer.captureDisplay(part.displayID, kept, part.source, scale);
        if (!live)
            co_return Failure(live.error());
        pieces.insert(part.displayID, std::move(live).value());
    }
    auto image = Stitcher::stitch(plan, pieces);
    if (!image)
        co_return Failure(image.error());
    // The capture lives on (the clipboard, the review, the tray) long after
    // the run: in pixels of its own, not as a view that keeps the whole
    // still, and with it the grabber's memory for a whole display, past the
    // quiet release.
    if (viewsOfStills.contains(image->constBits()))
        *image = image->copy();
    // The time is that of the oldest still used, so stills from 10:00:01 and 10:00:02 give
    // 10:00:01. With live pieces only, it is the time at the end.
    co_return AreaShot{std::move(image).value(), plan.scale, earliest ? *earliest : clock.wallTime()};
}
