#pragma once

#include "capture/overlayhighlight.h"
#include "platform/displays.h"
#include "ui/ownwindows.h"

#include <QImage>
#include <QWidget>

#include <cstddef>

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
    // Makes the drawing buffer that Qt keeps for the window (as large as the
    // display) when it has none of the window's size.
    void prepareBuffer();
    // Has the next few megabytes of that buffer's pages made, on this (the
    // GUI) thread inside Qt's own paint cycle, where the buffer is ours to
    // write: the first paint of a fresh buffer would otherwise pay a fault
    // per page, on a virtual machine half a second for a 5K display. True
    // once the whole buffer is done, or when there is nothing to do (the
    // panel shows, or Qt holds another buffer for it).
    bool primeBuffer(std::size_t bytes);
    // Whether every page of the buffer Qt holds now was made that way.
    [[nodiscard]] bool bufferPrimed() const { return m_buffer.primed(); }
    // Gives back the drawing buffer, as large as the display, that the window
    // system keeps for the window; only while hidden. The next show makes it
    // again.
    void releaseMemory();
    // Takes activation and the keyboard.
    void takeKeyboard();
    // Active, and holding the keyboard where the window system grabs it.
    [[nodiscard]] bool isKey() const;

private:
    PlatformDisplay m_display;
    OverlayView *m_view = nullptr;
    OverlayHighlight::Highlight m_highlight;
    OverlayHighlight::Shapes m_shapes;
    QImage m_backdrop;
    // The window system refused the last grab of the keyboard.
    bool m_grabRefused = false;
    WindowBuffer m_buffer{this};
};
