#include "ui/ownwindows.h"

#include "platform/workspace.h"

#include <QApplication>
#include <QBackingStore>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>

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

bool releaseWindowBuffer(QWidget *window)
{
    QBackingStore *store = window && window->isWindow() ? window->backingStore() : nullptr;
    if (!store || window->isVisible() || store->size().width() * store->size().height() <= 1)
        return false;
    store->resize(QSize(1, 1));
    return true;
}

void releaseHiddenWindowBuffers()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        releaseWindowBuffer(w);
}
