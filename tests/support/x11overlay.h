#pragma once

// The capture overlay in a child test program drawing on a real X display.

#include <QString>

#include <memory>

class OverlayController;
class ScreenCapturer;
class ShareableContentCache;
class X11Platform;

namespace testsupport {

// The overlay as the application builds it, on the X11 backend of the
// display DISPLAY names.
struct X11Overlay
{
    // Null, with the reason in `error`, when the display cannot be used.
    [[nodiscard]] static std::unique_ptr<X11Overlay> open(QString *error);
    ~X11Overlay();

    std::unique_ptr<X11Platform> platform;
    std::unique_ptr<ShareableContentCache> cache;
    std::unique_ptr<ScreenCapturer> capturer;
    std::unique_ptr<OverlayController> controller;

private:
    X11Overlay() = default;
};

// Every panel of the run is visible with its frozen display, and with
// `keyboard` also holds the keyboard.
[[nodiscard]] bool panelsDrawn(const OverlayController &controller, bool keyboard = false);

} // namespace testsupport
