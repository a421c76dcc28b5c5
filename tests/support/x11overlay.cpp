/*
 * Builds the capture overlay layer by layer on a real X display and tells whether its panels are
 * up.
 */
#include "support/x11overlay.h"

#include "capture/overlaycontroller.h"
#include "capture/overlaypanel.h"
#include "capture/screencapturer.h"
#include "capture/shareablecontent.h"
#include "platform/x11/x11platform.h"

namespace testsupport {

std::unique_ptr<X11Overlay> X11Overlay::open(QString *error)
{
    auto opened = X11Platform::open({});
    if (!opened.ok()) {
        *error = opened.error();
        return nullptr;
    }
    // The constructor is private, so std::make_unique could not call it.
    std::unique_ptr<X11Overlay> o(new X11Overlay);
    o->platform = std::move(opened).value();
    o->cache = std::make_unique<ShareableContentCache>(*o->platform);
    o->capturer = std::make_unique<ScreenCapturer>(*o->platform, *o->cache);
    o->controller = std::make_unique<OverlayController>(*o->platform, *o->capturer);
    return o;
}

// Defined here because unique_ptr needs complete types to delete; the controller goes first, the
// platform last.
X11Overlay::~X11Overlay() = default;

bool panelsDrawn(const OverlayController &controller, bool keyboard)
{
    // Without this check an empty panel list would pass the loop.
    if (!controller.panelsShown())
        return false;
    for (OverlayPanel *p : controller.panels()) {
        if (!p->isVisible() || p->backdrop().isNull() || (keyboard && !p->isKey()))
            return false;
    }
    return true;
}

} // namespace testsupport
