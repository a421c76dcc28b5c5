#pragma once

#include "model/geometry.h"
#include "platform/clock.h"

#include <QWidget>

class Platform;
struct PlatformDisplay;

// A 6-point dot beside the hot zone of a display's top bar, flashed when a
// capture arrives while the tray sits folded there. It stays 3 s after the
// last flash, then fades over 0.2 s (at once without motion or without a
// compositor). Never takes clicks or the focus, and lies over the desktop's
// own top panel, outside the window manager. Main thread only.
class NotchDotPanel : public QWidget
{
    Q_OBJECT
public:
    static constexpr double size = 6;
    static constexpr Duration stay = std::chrono::seconds(3);
    static constexpr Duration fade = std::chrono::milliseconds(200);

    explicit NotchDotPanel(Platform &platform);
    ~NotchDotPanel() override;

    // Shows the dot at the display's zone (again: from full opacity, the
    // 3 s starting over).
    void showOn(const PlatformDisplay &display);
    // Takes it away at once.
    void orderOut();

    // The dot's frame in global points (the window's own is whole points).
    [[nodiscard]] Rect dotFrame() const { return m_frame; }
    [[nodiscard]] bool isFading() const { return m_fadeStep.isPending(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void startFade();
    void fadeStep();

    Platform &m_platform;
    Rect m_frame;
    Delay m_hideTask;
    Delay m_fadeStep;
    Instant m_fadeStart{};
};
