#pragma once

#include "model/geometry.h"
#include "model/result.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <functional>

namespace QCoro {
template<typename T>
class Task;
}

enum class GrabError {
    DisplayNotFound, // no display with that identifier (any more)
    EmptyArea,       // less than one device pixel wide or high
    Failed,          // the window system refused; detail says how
};

struct GrabFailure
{
    GrabError error = GrabError::Failed;
    QString detail;

    friend bool operator==(const GrabFailure &, const GrabFailure &) = default;
};

using GrabResult = Result<QImage, GrabFailure>;

// Takes pixels from the screen. Images are in device pixels with their
// devicePixelRatio set to the display's scale; the pointer is never in them.
class ScreenGrabber
{
public:
    virtual ~ScreenGrabber() = default;

    // The whole display as it is now. The image may share memory with the
    // backend's buffers: it stays valid and unchanged for as long as it lives
    // (a later freeze uses other memory while an earlier image is held).
    [[nodiscard]] virtual QCoro::Task<GrabResult> freezeDisplay(std::uint32_t displayId) = 0;

    // A rectangle of the screen as it is now, in global logical pixels, at
    // `scale` device pixels per logical pixel. The rectangle's origin is rounded
    // down and its far edges up; parts off every display are black.
    [[nodiscard]] virtual QCoro::Task<GrabResult> grabArea(Rect global, double scale) = 0;

    // Gives back what the backend keeps between grabs for speed (buffers as
    // large as a display); the next grab makes it again. Images still held
    // stay valid: their memory goes when they do.
    virtual void releaseMemory() = 0;

    // After `releaseMemory`, grabs may take a slower road until `warmAgain`
    // has the kept buffers made again. They are made off the calling thread,
    // which never waits for them; grabs meanwhile take the slower road.
    // `ready`, when given, is called on the calling thread's event loop once
    // nothing is being made any more (made, or given up). Also at launch, so
    // that the first capture finds them.
    [[nodiscard]] virtual bool isCold() const { return false; }
    virtual void warmAgain(std::function<void()> ready) = 0;
};
