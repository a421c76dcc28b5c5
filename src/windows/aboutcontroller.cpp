/*
 * Opens the about window on demand and ties its closing signal to the return of the keyboard,
 * keeping one window object across openings.
 */
#include "windows/aboutcontroller.h"

#include "platform/platform.h"
#include "windows/aboutwindow.h"


AboutController::AboutController(Platform &platform, QObject *parent)
    : QObject(parent), m_platform(platform), m_return(platform)
{}

AboutController::~AboutController() = default;

void AboutController::show()
{
    // Has to run before the window is activated below; after that, the active window could be the
    // about window itself.
    if (!m_window || !m_window->isVisible()) {
        m_return.forget();
        m_return.note();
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
    m_return.giveBack();
}
