#pragma once

#include "platform/workspace.h"
#include "ui/keyboardreturn.h"

#include <QObject>

#include <memory>
#include <optional>

class AboutWindow;
class Platform;

// Owns the about window and gives the keyboard back to the window that had
// it before it opened (another program's, or one of ours still shown). One for the life of the application; the window is
// built on the first show() and kept (hidden) when closed. Main thread only.
class AboutController : public QObject
{
    Q_OBJECT
public:
    explicit AboutController(Platform &platform, QObject *parent = nullptr);
    ~AboutController() override;

    // Shows the about window, building it the first time. When the window
    // was not visible, remembers the active window; while it is visible the
    // remembered window stays as it is.
    void show();

    // None before the first show().
    [[nodiscard]] AboutWindow *window() const { return m_window.get(); }
    // Another program's window that gets the keyboard back when the about
    // window closes.
    [[nodiscard]] std::optional<ActiveWindow> previousApp() const { return m_return.otherProgram(); }

private:
    void windowWillClose();

    Platform &m_platform;
    std::unique_ptr<AboutWindow> m_window;
    KeyboardReturn m_return;
};
