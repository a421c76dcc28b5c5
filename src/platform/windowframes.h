#pragma once

#include <QList>
#include <QObject>

#include <cstdint>
#include <optional>

class Displays;

// What the window manager draws around a window on each side, in the
// window's device pixels, as announced: any program may write it, so the
// values are unchecked.
struct FrameExtents
{
    std::uint32_t left = 0;
    std::uint32_t right = 0;
    std::uint32_t top = 0;
    std::uint32_t bottom = 0;

    friend bool operator==(const FrameExtents &, const FrameExtents &) = default;
};

// What our own top-level windows tell the window manager and learn from it:
// the frame it puts around them, which window one is kept above, the opacity
// asked of a compositor, and the free area of each display. Windows are named
// by their number (the toolkit's native window id).
//
// Code that places a window without a Platform at hand (a free function on a
// widget) reaches the one in use through `current()`.
class WindowFrames : public QObject
{
    Q_OBJECT
public:
    explicit WindowFrames(Displays &displays);
    ~WindowFrames() override;
    WindowFrames(const WindowFrames &) = delete;
    WindowFrames &operator=(const WindowFrames &) = delete;

    // The last one made that still lives; none before any.
    [[nodiscard]] static WindowFrames *current();

    // The displays, with their free areas (`PlatformDisplay::visibleFrame`).
    [[nodiscard]] Displays &displays() const { return m_displays; }

    // The frame the window manager last announced around the window (X11:
    // _NET_FRAME_EXTENTS); none while it announces none (not framed yet, or
    // no window manager).
    [[nodiscard]] virtual std::optional<FrameExtents> frameExtents(std::uint32_t number) const = 0;
    // Has the window manager keep `number` above `parent` (X11:
    // WM_TRANSIENT_FOR), or lets it go with none.
    virtual void setTransientFor(std::uint32_t number, std::optional<std::uint32_t> parent) = 0;
    // Takes off whatever opacity the window asked of a compositor (X11: the
    // _NET_WM_WINDOW_OPACITY property removed, which window managers take
    // off its frame too), after the toolkit's own last write of it.
    virtual void clearOpacity(std::uint32_t number) = 0;
    // Whether a compositing manager runs now.
    [[nodiscard]] virtual bool compositorRunning() const = 0;

Q_SIGNALS:
    // The window manager announced another frame around the window (or
    // wrote the same one again).
    void frameExtentsChanged(std::uint32_t number);

private:
    Displays &m_displays;
    static QList<WindowFrames *> s_live;
};
