#pragma once

#include "capture/captureerror.h"
#include "capture/frozenscreen.h"
#include "model/geometry.h"
#include "model/result.h"

#include <QImage>
#include <QLoggingCategory>
#include <QSet>

#include <cstdint>
#include <functional>

namespace QCoro {
template<typename T>
class Task;
}

class Platform;
class ShareableContentCache;

Q_DECLARE_LOGGING_CATEGORY(lcCapture)

using ImageResult = Result<QImage, CaptureFailure>;

struct WindowImage
{
    QImage image;
    double scale = 1; // the window's pixels per point
};

using WindowImageResult = Result<WindowImage, CaptureFailure>;

// The only place that takes pixels from the screen. Every capture leaves out
// this application's windows except those whose numbers are in the kept set
// (the open menu's and the windows marked capturable). Captures are 8-bit
// images with alpha, in sRGB; the pointer never shows.
class ScreenCapturer
{
public:
    ScreenCapturer(Platform &platform, ShareableContentCache &content);

    // An area (points, in the display's own space) of a display at `scale`
    // pixels per point: round(width × scale) × round(height × scale) pixels.
    [[nodiscard]] QCoro::Task<ImageResult> captureDisplay(std::uint32_t display, QSet<std::uint32_t> kept,
                                                          Rect area, double scale);
    // One window alone, with its window-manager frame.
    [[nodiscard]] QCoro::Task<WindowImageResult> captureWindow(std::uint32_t window, bool includeShadow);
    // Primes capturing with a 1 × 1 pt grab at the display's origin; never fails.
    [[nodiscard]] QCoro::Task<void> warmUp(std::uint32_t display);
    // Refreshes the content in the background so that the next capture needs
    // no fetch; returns at once.
    void prewarm();
    // Gives back the memory kept between captures for speed (the grabber's
    // buffers, the stitching buffer); the next capture makes it again.
    void releaseMemory();
    // Since a release, captures take a slower road until `warmAgain` has the
    // kept memory made again. It is made off this thread, which never waits
    // for it; `ready` (may be empty) is called on this thread's event loop
    // once nothing is being made any more. The launch's warm-up asks too.
    [[nodiscard]] bool isCold() const;
    void warmAgain(std::function<void()> ready = {});

    [[nodiscard]] Platform &platform() const { return m_platform; }

private:
    Platform &m_platform;
    ShareableContentCache &m_content;
};
