/*
 * Turns a request for a display area or a single window into an image, as coroutines that report
 * failure through their result. Both kinds of capture check the permission first, then ask the
 * content cache what is on screen, and only then grab. A display capture also hides this
 * application's windows around the grab and fits the image to the requested pixel size. The
 * remaining methods prepare or release what makes captures quick, and hand most of that work to
 * the platform's grabber or the cache.
 */
#include "capture/screencapturer.h"

#include "capture/imagebuffer.h"
#include "capture/shareablecontent.h"
#include "platform/clock.h"
#include "platform/permission.h"
#include "platform/platform.h"
#include "platform/screengrabber.h"
#include "platform/windowcapture.h"

#include <QColorSpace>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcCapture, "tobrinel.capture", QtInfoMsg)

namespace {

// Keeps the grabber's detail text and translates only the kind of error. The switch has no
// default, so a compiler that checks enum switches can point out an enumerator added later; until
// it is handled, such a value ends as platformFailed.
CaptureFailure fromGrab(const GrabFailure &f)
{
    switch (f.error) {
    case GrabError::DisplayNotFound:
        return {CaptureError::displayNotFound, f.detail};
    case GrabError::EmptyArea:
        return {CaptureError::emptyArea, f.detail};
    case GrabError::Failed:
        break;
    }
    return {CaptureError::platformFailed, f.detail};
}

// Seconds with six decimals, whatever unit Duration counts in: 12.3 ms becomes "0.012300 seconds".
QByteArray durationText(Duration d)
{
    return QByteArray::number(std::chrono::duration<double>(d).count(), 'f', 6) + " seconds";
}

// Outside the coroutines: g++ 12 cannot expand the message context's
// function name inside one.
void logDisplayCapture(std::uint32_t display, qint64 width, qint64 height, Duration content, Duration image)
{
    // The temporary byte arrays live until the end of the statement, so the constData pointers
    // stay valid while the message is formatted.
    qCInfo(lcCapture, "display %u %lld×%lld px: content %s, image %s", display, width, height,
           durationText(content).constData(), durationText(image).constData());
}

void logWindowCapture(std::uint32_t window, QSize size, bool includeShadow)
{
    qCInfo(lcCapture, "window %u %d×%d px, shadow %d", window, size.width(), size.height(), int(includeShadow));
}

// Rounded to whole pixels with halves away from zero; 0 for what no int holds.
qint64 pixels(double points, double scale)
{
    // 33.3 points at scale 1.5 are 49.95 and give 50. NaN, infinity and magnitudes from 2^30 up
    // give 0, which captureDisplay reports as an empty area.
    const double v = std::round(points * scale);
    return std::isfinite(v) && std::abs(v) < 1 << 30 ? qint64(v) : 0;
}

// Whatever the grab gave, exactly the asked size, as an sRGB image.
QImage fitted(QImage image, int width, int height, double scale)
{
    // An image at least as large both ways is cropped from its top-left corner, which keeps its
    // pixels sharp; otherwise it is stretched. For 200×100 asked, 201×100 loses a column and
    // 199×100 is resampled.
    if (image.width() != width || image.height() != height) {
        if (image.width() >= width && image.height() >= height)
            image = image.copy(0, 0, width, height);
        else
            image = image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    // Only labels an image that carries no colour space; the pixel values stay as they are.
    if (!image.colorSpace().isValid())
        image.setColorSpace(QColorSpace(QColorSpace::SRgb));
    // Makes Qt treat the image in points: 200 pixels at scale 2 draw 100 wide.
    image.setDevicePixelRatio(scale);
    return image;
}

bool listsWindow(const ShareableContent &content, std::uint32_t number)
{
    return std::any_of(content.windows.begin(), content.windows.end(),
                       [&](const PlatformWindow &w) { return w.number == number; });
}

// Puts our windows back however the grab ends.
class ShownAgain
{
public:
    ShownAgain(WindowCapture &windows, QList<std::uint32_t> hidden) : m_windows(windows), m_hidden(std::move(hidden)) {}
    ~ShownAgain()
    {
        // An empty list means that nothing was hidden, so there is nothing to show again.
        if (!m_hidden.isEmpty())
            m_windows.showOwnWindows(m_hidden);
    }
    ShownAgain(const ShownAgain &) = delete;
    ShownAgain &operator=(const ShownAgain &) = delete;

private:
    WindowCapture &m_windows;
    QList<std::uint32_t> m_hidden;
};

} // namespace

ScreenCapturer::ScreenCapturer(Platform &platform, ShareableContentCache &content)
    : m_platform(platform), m_content(content)
{}

// The parameters are taken by value because they are read again after suspensions, when a caller's
// own objects may be gone.
QCoro::Task<ImageResult> ScreenCapturer::captureDisplay(std::uint32_t display, QSet<std::uint32_t> kept,
                                                        Rect area, double scale)
{
    if (!m_platform.permission().isScreenRecordingGranted())
        co_return Failure(CaptureFailure{CaptureError::permissionMissing, {}});
    const qint64 width = pixels(area.width(), scale);
    const qint64 height = pixels(area.height(), scale);
    // Tested after rounding, so an area 0.4 points wide at scale 1 counts as empty too. This comes
    // before the content is fetched and before any window is hidden.
    if (width <= 0 || height <= 0 || area.isNull())
        co_return Failure(CaptureFailure{CaptureError::emptyArea, {}});

    // After the first suspension the code uses this local instead of the member, so it no longer
    // reads the capturer itself; the platform must still be there.
    Platform &platform = m_platform;
    const Instant started = platform.clock().now();
    const ContentResult content = co_await m_content.content(kept);
    if (!content)
        co_return Failure(content.error());
    const Instant listed = platform.clock().now();

    const auto &displays = content->displays;
    const auto it = std::find_if(displays.begin(), displays.end(),
                                 [&](const auto &d) { return d.id == display; });
    if (it == displays.end())
        co_return Failure(CaptureFailure{CaptureError::displayNotFound, {}});
    const auto target = *it;

    // A placeholder that both branches below replace. It is declared outside the block so that the
    // result outlives the guard, whose end brings the windows back before the image is fitted.
    GrabResult grab = Failure(GrabFailure{});
    {
        WindowCapture &windows = platform.windowCapture();
        const ShownAgain restore(windows, co_await windows.hideOwnWindows(kept));
        // The whole display at its own scale is a freeze: the fast path.
        const bool whole = area.minX() == 0 && area.minY() == 0 && area.width() == target.frame.width()
                           && area.height() == target.frame.height() && scale == target.scale;
        // The comparisons above are exact, so the slightest difference leads to grabArea. That
        // call gets the area shifted by the display's origin: x 10 on a display that starts at
        // 1920 becomes 1930.
        if (whole)
            grab = co_await platform.screenGrabber().freezeDisplay(display);
        else
            grab = co_await platform.screenGrabber().grabArea(
                area.offsetBy(target.frame.minX(), target.frame.minY()), scale);
    }
    if (!grab)
        co_return Failure(fromGrab(grab.error()));
    QImage image = fitted(std::move(grab).value(), int(width), int(height), scale);

    // The second duration covers hiding the windows, the grab, showing them again and the fitting,
    // not the grab alone.
    logDisplayCapture(display, width, height, listed - started, platform.clock().now() - listed);
    co_return image;
}

// Hides none of this application's windows and does no fitting: the size and the scale are those
// the platform's shot reports.
QCoro::Task<WindowImageResult> ScreenCapturer::captureWindow(std::uint32_t window, bool includeShadow)
{
    if (!m_platform.permission().isScreenRecordingGranted())
        co_return Failure(CaptureFailure{CaptureError::permissionMissing, {}});
    Platform &platform = m_platform;
    // Built apart: g++ 12 miscompiles an initializer list inside co_await.
    QSet<std::uint32_t> required;
    required.insert(window);
    const ContentResult content = co_await m_content.content(std::move(required));
    if (!content)
        co_return Failure(content.error());
    // The number was asked for, but the window may have closed meanwhile; an unlisted one ends
    // here, without a grab.
    if (!listsWindow(*content, window))
        co_return Failure(CaptureFailure{CaptureError::windowNotFound, {}});

    WindowShotResult shot = co_await platform.windowCapture().grabWindow(window, includeShadow);
    if (!shot)
        co_return Failure(fromGrab(shot.error()));
    WindowImage out{shot->image, shot->scale};
    if (!out.image.colorSpace().isValid())
        out.image.setColorSpace(QColorSpace(QColorSpace::SRgb));
    logWindowCapture(window, out.image.size(), includeShadow);
    co_return out;
}

QCoro::Task<void> ScreenCapturer::warmUp(std::uint32_t display)
{
    // Takes the ordinary path, including the permission check and the content fetch, so those are
    // exercised too. A failure is dropped with the result.
    const ImageResult ignored = co_await captureDisplay(display, {}, Rect(0, 0, 1, 1), 1);
    Q_UNUSED(ignored);
}

bool ScreenCapturer::isCold() const
{
    return m_platform.screenGrabber().isCold();
}

void ScreenCapturer::warmAgain(std::function<void()> ready)
{
    m_platform.screenGrabber().warmAgain(std::move(ready));
}

void ScreenCapturer::releaseMemory()
{
    m_platform.screenGrabber().releaseMemory();
    ImageBuffer::release();
}

// The lambda takes the cache as a parameter instead of capturing it: the lambda object is gone
// after this statement, while parameters live in the coroutine's frame until it finishes.
void ScreenCapturer::prewarm()
{
    // Started, not awaited: the task runs until its first suspension here and
    // finishes on its own; the cache outlives it.
    [](ShareableContentCache &cache) -> QCoro::Task<void> {
        const ContentResult ignored = co_await cache.fetch();
        Q_UNUSED(ignored);
    }(m_content);
}
