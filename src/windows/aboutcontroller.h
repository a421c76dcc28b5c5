#pragma once

#include "platform/workspace.h"

#include <QObject>

#include <memory>
#include <optional>

class AboutWindow;
class Platform;

// Owns the about window and gives activation back to the window that was
// active before it opened. One for the life of the application; the window is
// built on the first show() and kept (hidden) when closed. Main thread only.
class AboutController : public QObject
{
    Q_OBJECT
public:
    explicit AboutController(Platform &platform, QObject *parent = nullptr);
    ~AboutController() override;

    // Shows the about window, building it the first time. When the window
    // was not visible, remembers the active window unless it is one of ours;
    // while it is visible the remembered window stays as it is.
    void show();

    // None before the first show().
    [[nodiscard]] AboutWindow *window() const { return m_window.get(); }
    // The window that gets activation back when the about window closes.
    [[nodiscard]] const std::optional<ActiveWindow> &previousApp() const { return m_previousApp; }

private:
    void windowWillClose();

    Platform &m_platform;
    std::unique_ptr<AboutWindow> m_window;
    std::optional<ActiveWindow> m_previousApp;
};
