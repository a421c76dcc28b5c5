#include "windows/aboutcontroller.h"

#include "platform/platform.h"
#include "ui/ownwindows.h"
#include "windows/aboutwindow.h"


AboutController::AboutController(Platform &platform, QObject *parent) : QObject(parent), m_platform(platform) {}

AboutController::~AboutController() = default;

void AboutController::show()
{
    if (!m_window || !m_window->isVisible()) {
        const std::optional<ActiveWindow> active = m_platform.workspace().activeWindow();
        m_previousApp = active && !isOurWindow(*active) ? active : std::nullopt;
    }
    if (!m_window) {
        m_window = std::make_unique<AboutWindow>(m_platform.clock());
        connect(m_window.get(), &AboutWindow::closing, this, &AboutController::windowWillClose);
    }
    m_window->center();
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void AboutController::windowWillClose()
{
    // Cleared before handing back: a show() from inside activation starts afresh.
    const std::optional<ActiveWindow> previous = std::exchange(m_previousApp, std::nullopt);
    if (previous)
        m_platform.workspace().activateWindow(previous->number); // does nothing when it has gone
}
