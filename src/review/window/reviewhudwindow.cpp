#include "review/window/reviewhudwindow.h"

#include "ui/mainthread.h"

#include <QCloseEvent>
#include <QPalette>
#include <QWindow>

ReviewHUDWindow::ReviewHUDWindow(Clock &clock, bool translucent)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint)
    , m_fade(clock)
    , m_translucent(translucent)
{
    UI_ASSERT_MAIN_THREAD();
    // Without a compositor a translucent window shows garbage where it is
    // clear: the backdrop then paints a picture of the display instead.
    setAttribute(Qt::WA_TranslucentBackground, translucent);
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(QStringLiteral("Review"));
    QPalette dark = palette();
    dark.setColor(QPalette::Window, Qt::black);
    dark.setColor(QPalette::WindowText, Qt::white);
    setPalette(dark);
}

ReviewHUDWindow::~ReviewHUDWindow()
{
    m_fade.cancel();
}

void ReviewHUDWindow::closeWindow()
{
    UI_ASSERT_MAIN_THREAD();
    const bool wasVisible = isVisible();
    hide();
    if (wasVisible && onClose)
        onClose();
}

void ReviewHUDWindow::setIgnoresMouseEvents(bool ignores)
{
    UI_ASSERT_MAIN_THREAD();
    if (m_ignoresMouse == ignores)
        return;
    m_ignoresMouse = ignores;
    // On the native window, so that the window stays mapped: QWidget's own
    // setWindowFlags hides it to apply them.
    if (QWindow *w = windowHandle())
        w->setFlag(Qt::WindowTransparentForInput, ignores);
    else
        setWindowFlag(Qt::WindowTransparentForInput, ignores);
}

void ReviewHUDWindow::closeEvent(QCloseEvent *event)
{
    // The window is kept: the controller decides how it goes.
    event->ignore();
    if (onCloseRequest)
        onCloseRequest();
}

bool ReviewHUDWindow::event(QEvent *event)
{
    if (event->type() == QEvent::Show || event->type() == QEvent::WinIdChange) {
        // The presses reach the native window before any of our widgets.
        if (QWindow *w = windowHandle(); w && w != m_watched) {
            if (m_watched)
                m_watched->removeEventFilter(this);
            m_watched = w;
            w->installEventFilter(this);
        }
    }
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::WindowActivate && onActivated)
        onActivated();
    return handled;
}

bool ReviewHUDWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watched && event->type() == QEvent::MouseButtonPress && onPressed)
        onPressed();
    return QWidget::eventFilter(watched, event);
}
