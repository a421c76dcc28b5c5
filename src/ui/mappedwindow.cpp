/*
 * Watches a widget and its native window through one event filter, turning expose events into a
 * callback when the window comes on the screen, and places a shown window by its frame corner.
 */
#include "ui/mappedwindow.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

MappedWatch::MappedWatch(QWidget *widget, std::function<void()> onMapped)
    : QObject(widget), m_widget(widget), m_onMapped(std::move(onMapped))
{
    widget->installEventFilter(this);
    follow();
}

void MappedWatch::follow()
{
    QWindow *window = m_widget->windowHandle();
    if (window == m_window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    // Starts from the present state, so a window already exposed when it is picked up does not
    // call back until it was unexposed and exposed again.
    m_exposed = window && window->isExposed();
    if (window)
        window->installEventFilter(this);
}

bool MappedWatch::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_widget) {
        if (event->type() == QEvent::Show || event->type() == QEvent::WinIdChange)
            follow();
        return false;
    }
    if (watched == m_window && event->type() == QEvent::Expose) {
        const bool exposed = m_window->isExposed();
        // Expose events also come while the window stays exposed; only the change from unexposed
        // counts.
        const bool mapped = exposed && !m_exposed;
        m_exposed = exposed;
        if (mapped && m_onMapped)
            m_onMapped();
    }
    return false;
}

void holdFramePosition(QWidget *window, QPoint topLeft)
{
    QWindow *handle = window ? window->windowHandle() : nullptr;
    if (!handle || !window->isVisible())
        return;
    handle->setFramePosition(topLeft);
}
