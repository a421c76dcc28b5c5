#include "ui/ownwindows.h"

#include "platform/workspace.h"

#include <QApplication>
#include <QBackingStore>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>
#include <xcb/xproto.h>

bool isOurWindow(const ActiveWindow &window)
{
    if (window.pid != 0 && window.pid == QCoreApplication::applicationPid())
        return true;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->internalWinId() && std::uint32_t(w->internalWinId()) == window.number)
            return true;
    return false;
}

void keepAbove(QWidget *window, QWidget *parent)
{
    const auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *c = x11 ? x11->connection() : nullptr;
    if (!c || !window || !window->internalWinId())
        return;
    const auto self = xcb_window_t(window->internalWinId());
    if (parent && parent->internalWinId()) {
        const auto above = xcb_window_t(parent->internalWinId());
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, self, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1,
                            &above);
    } else {
        xcb_delete_property(c, self, XCB_ATOM_WM_TRANSIENT_FOR);
    }
    xcb_flush(c);
}

namespace {

// Has a window whose buffer was given back drawn in full at an expose.
class RepaintAtExpose : public QObject
{
public:
    explicit RepaintAtExpose(QWidget *window) : QObject(window), m_window(window) {}

    void watch(QWindow *handle)
    {
        if (handle == m_handle)
            return;
        if (m_handle)
            m_handle->removeEventFilter(this);
        m_handle = handle;
        if (handle)
            handle->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Marked dirty before Qt handles the expose, which then paints the
        // whole window into a buffer of its size rather than flushing the
        // one pixel left.
        if (event->type() == QEvent::Expose && watched == m_handle && m_window) {
            const QBackingStore *store = m_window->backingStore();
            if (store && store->size() != m_window->size())
                m_window->update();
        }
        return false;
    }

private:
    QPointer<QWidget> m_window;
    QPointer<QWindow> m_handle;
};

} // namespace

bool releaseWindowBuffer(QWidget *window)
{
    QBackingStore *store = window && window->isWindow() ? window->backingStore() : nullptr;
    if (!store || store->size().width() * store->size().height() <= 1)
        return false;
    if (window->isVisible()) {
        if (window->isActiveWindow() || !window->windowHandle())
            return false;
        auto *watcher = window->findChild<RepaintAtExpose *>(QString(), Qt::FindDirectChildrenOnly);
        if (!watcher)
            watcher = new RepaintAtExpose(window);
        watcher->watch(window->windowHandle());
    }
    store->resize(QSize(1, 1));
    return true;
}

void releaseWindowBuffers()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        releaseWindowBuffer(w);
}
