#pragma once

#include <memory>

class Clock;
class Displays;
class ScreenGrabber;
class WindowList;
class InputState;
class Permission;
class Workspace;
class WindowCapture;
class WindowFrames;

// Everything the application takes from the desktop, one service each. Code
// takes a Platform& and reaches the service it needs; the X11 backend serves
// the application, the virtual backend the unit tests.
class Platform
{
public:
    Platform(const Platform &) = delete;
    Platform &operator=(const Platform &) = delete;
    virtual ~Platform();

    [[nodiscard]] Clock &clock() const { return *m_clock; }
    [[nodiscard]] Displays &displays() const { return *m_displays; }
    [[nodiscard]] ScreenGrabber &screenGrabber() const { return *m_screenGrabber; }
    [[nodiscard]] WindowList &windowList() const { return *m_windowList; }
    [[nodiscard]] InputState &input() const { return *m_input; }
    [[nodiscard]] Permission &permission() const { return *m_permission; }
    [[nodiscard]] Workspace &workspace() const { return *m_workspace; }
    [[nodiscard]] WindowCapture &windowCapture() const { return *m_windowCapture; }
    [[nodiscard]] WindowFrames &windowFrames() const { return *m_windowFrames; }

protected:
    // A backend's constructor fills every service.
    Platform();

    // Declared first so that it goes last: the others may hold delays.
    std::unique_ptr<Clock> m_clock;
    std::unique_ptr<Displays> m_displays;
    std::unique_ptr<ScreenGrabber> m_screenGrabber;
    std::unique_ptr<WindowList> m_windowList;
    std::unique_ptr<InputState> m_input;
    std::unique_ptr<Permission> m_permission;
    std::unique_ptr<Workspace> m_workspace;
    std::unique_ptr<WindowCapture> m_windowCapture;
    std::unique_ptr<WindowFrames> m_windowFrames;
};
