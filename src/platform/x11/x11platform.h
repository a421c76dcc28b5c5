#pragma once

#include "model/result.h"
#include "platform/platform.h"

#include <QByteArray>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>

namespace x11 {
class SelectionTimeGuard;
class DragTargetWatch;
class XcbConnection;
class X11ScreenGrabber;
} // namespace x11

// The platform of the real desktop: an X server through its own xcb connection.
class X11Platform final : public Platform
{
public:
    struct Options
    {
        // Empty: $DISPLAY.
        QByteArray displayName;
        // Device pixels per logical pixel of a display whose scale nothing
        // else tells.
        double scale = 1;
        // The scale of the monitor at `pixels` (the server's pixels) named
        // `name`. Unset: where Qt draws on this X server, the scale Qt gives
        // that monitor's screen (QT_SCALE_FACTOR, QT_SCREEN_SCALE_FACTORS),
        // so that the displays' frames are Qt's screens' geometry; else
        // `scale`.
        std::function<double(const QRect &pixels, const QString &name)> scaleOf;
    };

    // Fails with a plain message when no X server answers.
    [[nodiscard]] static Result<std::unique_ptr<X11Platform>, QString> open(const Options &options);
    ~X11Platform() override;

    // For tests and benchmarks that compare the grab paths.
    [[nodiscard]] x11::X11ScreenGrabber &x11ScreenGrabber() const;

private:
    explicit X11Platform(std::unique_ptr<x11::XcbConnection> connection, const Options &options);
    std::unique_ptr<x11::XcbConnection> m_connection;
    std::unique_ptr<x11::SelectionTimeGuard> m_selectionTimes;
    std::unique_ptr<x11::DragTargetWatch> m_dragTargets;
};
