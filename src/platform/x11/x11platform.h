#pragma once

#include "model/result.h"
#include "platform/platform.h"

#include <QByteArray>
#include <QString>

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
        // Device pixels per logical pixel for every display; match Qt's.
        double scale = 1;
    };

    // Fails with a plain message when no X server answers.
    [[nodiscard]] static Result<std::unique_ptr<X11Platform>, QString> open(const Options &options);
    ~X11Platform() override;

    // For tests and benchmarks that compare the grab paths.
    [[nodiscard]] x11::X11ScreenGrabber &x11ScreenGrabber() const;

private:
    explicit X11Platform(std::unique_ptr<x11::XcbConnection> connection, double scale);
    std::unique_ptr<x11::XcbConnection> m_connection;
    std::unique_ptr<x11::SelectionTimeGuard> m_selectionTimes;
    std::unique_ptr<x11::DragTargetWatch> m_dragTargets;
};
