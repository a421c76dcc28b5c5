#pragma once

#include "platform/workspace.h"

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <optional>

class Platform;
class QWidget;

// One of our windows that takes the keyboard only when asked (the tray
// refuses it until its card is clicked): how a KeyboardReturn gives it back.
class KeyboardTaker
{
public:
    virtual ~KeyboardTaker() = default;
    // Takes the keyboard; false when it cannot now (it is hidden).
    virtual bool takeKeyboardBack() = 0;
    // It refuses the keyboard now: a window manager that names it active
    // (i3, which focuses it as it raises it) does not give it the keys.
    [[nodiscard]] virtual bool refusesKeyboard() const { return false; }
};

// Where the keyboard goes when a window of ours that took it closes: to the
// window that had it when ours opened, another program's (while it exists)
// or one of ours (while it is shown: the tray that opened the settings
// window). The window the desktop names active, unless that is one of ours
// that refuses the keyboard: then the one of ours that has the input focus. Every window of ours that takes the keyboard notes before it
// shows and gives back as it closes. Main thread only.
class KeyboardReturn
{
public:
    explicit KeyboardReturn(Platform &platform);
    ~KeyboardReturn();
    KeyboardReturn(const KeyboardReturn &) = delete;
    KeyboardReturn &operator=(const KeyboardReturn &) = delete;

    // Notes the desktop's active window now, unless one is noted already.
    void note();
    // Notes `window` in place of what was noted (none forgets).
    void set(const std::optional<ActiveWindow> &window);
    // Gives the keyboard to the noted window and forgets it; nothing when
    // none is noted, another program's window has gone or ours is hidden.
    void giveBack();
    void forget() { m_noted.reset(); }
    // Another program's window that the last giveBack gave the keyboard to,
    // until the keyboard moves on to another program's window.
    [[nodiscard]] const std::optional<ActiveWindow> &givenBack() const { return m_givenBack; }

    [[nodiscard]] const std::optional<ActiveWindow> &noted() const { return m_noted; }
    // The noted window when it is another program's.
    [[nodiscard]] std::optional<ActiveWindow> otherProgram() const;

    // Notes when `window` is shown by the program and gives back when it is
    // hidden by the program (not when the window manager minimises it).
    // The returned object lives as long as the window.
    static void follow(QWidget *window, Platform &platform);

private:
    Platform &m_platform;
    std::optional<ActiveWindow> m_noted;
    std::optional<ActiveWindow> m_givenBack;
    QMetaObject::Connection m_activeWatch;
};
