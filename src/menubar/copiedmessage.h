#pragma once

#include "model/geometry.h"
#include "platform/clock.h"
#include "ui/windowfade.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class CopiedMessageView;
class Platform;
class PointerWatcher;

// The "Copied" message's window: frameless, above other windows, never
// taking the keyboard focus or activating the application. It lets mouse
// events through to the windows below until the pointer is found over the
// card, and again once it leaves.
class CopiedPanel : public QWidget
{
    Q_OBJECT
public:
    explicit CopiedPanel(bool translucent);

    void setIgnoresMouseEvents(bool ignores);
    [[nodiscard]] bool ignoresMouseEvents() const { return m_ignoresMouse; }

private:
    bool m_ignoresMouse = true;
};

// The "Copied" message: a card near the top or bottom of a screen that shows
// what was copied, lets the user drag the file out, optionally offers
// "Review", and goes away by itself. Its countdown starts with the first
// pointer movement after it appears (1.6 s), pauses while the pointer is on
// the card or drags from it, and resumes with the time left.
class CopiedMessageController : public QObject
{
    Q_OBJECT
public:
    static constexpr Duration countdown = std::chrono::milliseconds(1600);
    static constexpr Duration fadeIn = std::chrono::milliseconds(150);
    static constexpr Duration fadeOut = std::chrono::milliseconds(200);

    // `screen` is the screen's frame (global, y down). Nothing shows until show().
    CopiedMessageController(Platform &platform, QImage image, QUrl fileUrl, Rect screen, bool atTop,
                            std::function<void()> onReview, double scale, QObject *parent = nullptr);
    ~CopiedMessageController() override;

    // Puts the message on screen (fading in when motion is allowed) and
    // starts watching the pointer. Nothing after close().
    void show();
    // Takes the message away, once; later calls do nothing. Animated: fades
    // out first (when motion is allowed and a compositor shows fades).
    void close(bool animated);

    // Called once, after the panel has gone from the screen.
    std::function<void()> onClose;

    [[nodiscard]] bool isClosed() const { return m_closed; }
    [[nodiscard]] bool isCountingDown() const { return m_countdown.isPending(); }
    [[nodiscard]] std::optional<Duration> remaining() const { return m_remaining; }
    [[nodiscard]] CopiedPanel *panel() const { return m_panel; }
    [[nodiscard]] CopiedMessageView *view() const { return m_view; }

    // Whether fades can show here: a compositor blends translucent windows.
    // Decided once per process from the X server unless set (tests).
    static void setCompositingOverride(std::optional<bool> compositing);
    [[nodiscard]] static bool compositing();

private:
    void pointerMoved(Point global);
    void resumeCountdown();
    void orderOut();

    Platform &m_platform;
    QPointer<CopiedPanel> m_panel;
    CopiedMessageView *m_view = nullptr; // owned by the panel
    PointerWatcher *m_pointer = nullptr;
    Delay m_countdown;
    std::optional<Duration> m_remaining;
    std::optional<Instant> m_deadline;
    WindowFade m_fade;
    bool m_closed = false;
    bool m_translucent = false;
};
