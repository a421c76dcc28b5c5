#include "ui/ownwindows.h"

#include "platform/workspace.h"

#include <QApplication>
#include <QBackingStore>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>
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

// Has a window whose buffer was given back drawn in full when it is shown
// again. Qt marks a window dirty on its way to the screen too, but that mark
// is a posted event, and an expose handled before it would flush the
// one-pixel buffer as it is; marked here, at the show event that precedes
// the mapping, the first paint is a full one.
class RepaintWhenShown : public QObject
{
    Q_OBJECT
public:
    explicit RepaintWhenShown(QWidget *window) : QObject(window), m_window(window)
    {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched == m_window && m_window->isWindow()) {
            const QBackingStore *store = m_window->backingStore();
            if (store && store->size() != m_window->size())
                m_window->update();
        }
        return false;
    }

private:
    QWidget *m_window; // our parent: it outlives us
};

// One watcher per window, found by its window: never by a search among the
// window's children, which hold widgets of every kind.
QHash<const QWidget *, RepaintWhenShown *> &watchers()
{
    static QHash<const QWidget *, RepaintWhenShown *> table;
    return table;
}

void watch(QWidget *window)
{
    RepaintWhenShown *&watcher = watchers()[window];
    if (watcher)
        return;
    watcher = new RepaintWhenShown(window);
    // Gone with its window (a child goes before the parent's memory does).
    QObject::connect(watcher, &QObject::destroyed, [window] { watchers().remove(window); });
}

} // namespace

bool releaseWindowBuffer(QWidget *window)
{
    if (!window || !window->isWindow() || window->isVisible())
        return false;
    QBackingStore *store = window->backingStore();
    if (!store || store->size().width() * store->size().height() <= 1)
        return false;
    watch(window);
    store->resize(QSize(1, 1));
    return true;
}

void releaseWindowBuffers()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        releaseWindowBuffer(w);
}

#include "ownwindows.moc"
