/*
 * Wraps a WelcomeView in a fixed-size top-level window and reports when that window closes. The
 * view does the work; the window adds the title, the dark palette, placement and the closed
 * signal.
 */
#include "windows/welcomewindow.h"

#include "capture/overlaycontroller.h"
#include "ui/theme.h"
#include "ui/windowplacement.h"

#include <QCloseEvent>
#include <QVBoxLayout>

WelcomeWindow::WelcomeWindow(PermissionMonitor &permission, bool offAgain, WelcomeActions actions,
                             QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    // Closing destroys the window and its view, so a plain pointer to either must not be used
    // afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(titleFor(offAgain));
    setProperty(capturableProperty, true);
    QPalette dark = palette();
    dark.setColor(QPalette::Window, Theme::window());
    dark.setColor(QPalette::WindowText, Theme::foreground());
    setPalette(dark);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new WelcomeView(permission, offAgain, std::move(actions), this);
    layout->addWidget(m_view);
    // The view has already fixed its own size, so it can be read before any layout runs.
    setFixedSize(m_view->size());
}

QString WelcomeWindow::titleFor(bool offAgain)
{
    return offAgain ? QStringLiteral("Screen Recording is off") : QStringLiteral("Welcome to Tobrinel");
}

void WelcomeWindow::present()
{
    presentWindow(this, m_placed);
}

void WelcomeWindow::closeEvent(QCloseEvent *event)
{
    // The base class goes first because a refused close must not emit closed.
    QWidget::closeEvent(event);
    if (event->isAccepted())
        Q_EMIT closed();
}
