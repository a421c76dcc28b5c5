#pragma once

#include "capture/overlayhighlight.h"
#include "platform/displays.h"
#include "platform/memorypages.h"

#include <QImage>
#include <QWidget>

class OverlayController;
class OverlayView;

// The overlay's window over one display: frameless, bypassing the window
// manager (override-redirect on X11), above everything, left out of our own
// captures. Made once per display and kept from run to run; only its frozen
// image and highlight change.
class OverlayPanel : public QWidget
{
    Q_OBJECT
public:
    OverlayPanel(const PlatformDisplay &display, OverlayController &controller);
    ~OverlayPanel() override;

    [[nodiscard]] std::uint32_t displayId() const { return m_display.id; }
    [[nodiscard]] const PlatformDisplay &display() const { return m_display; }
    // Global points.
    [[nodiscard]] const Rect &frame() const { return m_display.frame; }
    [[nodiscard]] OverlayView *view() const { return m_view; }

    void apply(const OverlayHighlight::Highlight &h);
    [[nodiscard]] const OverlayHighlight::Highlight &highlight() const { return m_highlight; }
    [[nodiscard]] const OverlayHighlight::Shapes &shapes() const { return m_shapes; }

    // The display's frozen image, stretched over the panel; null: none.
    void setBackdrop(const QImage &image);
    [[nodiscard]] const QImage &backdrop() const { return m_backdrop; }

    void showOverlay();
    // Hides the panel and lets go of its frozen image and the keyboard.
    void hideOverlay();
    // Makes the drawing buffer that the window system keeps for the window
    // (as large as the display) and gives it all its pages now, so that the
    // first paint into it does not pay a fault per page.
    void prepareBuffer();
    // Gives back the drawing buffer, as large as the display, that the window
    // system keeps for the window; only while hidden. The next show makes it
    // again.
    void releaseMemory();
    // Takes activation and the keyboard.
    void takeKeyboard();
    [[nodiscard]] bool isKey() const;

private:
    PlatformDisplay m_display;
    OverlayView *m_view = nullptr;
    OverlayHighlight::Highlight m_highlight;
    OverlayHighlight::Shapes m_shapes;
    QImage m_backdrop;
    // Pages of the window's buffer made ahead; stopped before the buffer may
    // go (a resize, a release, the window's end).
    MemoryPages::BackgroundPrefault m_prefault;
};
