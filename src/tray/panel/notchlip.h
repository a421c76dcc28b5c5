#pragma once

#include "model/geometry.h"

#include <QWidget>

struct PlatformDisplay;

// The folded notch tray's lip on a display without a top panel: a black
// shape at the top middle, as wide and as deep as the zone that opens the
// tray. Where a top panel runs along the display it marks the place, and
// no lip shows. Never takes clicks or the focus (the pointer reaching the
// zone opens the tray), and lies outside the window manager. Main thread only.
class NotchLipPanel : public QWidget
{
    Q_OBJECT
public:
    NotchLipPanel();

    // Whether the display needs a lip: no top panel and no camera notch.
    [[nodiscard]] static bool wantedOn(const PlatformDisplay &display);
    // Shows the lip at the display's zone.
    void showOn(const PlatformDisplay &display);
    void orderOut() { hide(); }
    // The lip's frame in global points.
    [[nodiscard]] Rect lipFrame() const { return m_frame; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Rect m_frame;
};
