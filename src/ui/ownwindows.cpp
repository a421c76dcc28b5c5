#include "ui/ownwindows.h"

#include "platform/memorypages.h"
#include "platform/windowframes.h"
#include "platform/workspace.h"

#include <QApplication>
#include <QBackingStore>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QScreen>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include <algorithm>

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
    WindowFrames *frames = WindowFrames::current();
    if (!frames || !window || !window->internalWinId())
        return;
    const auto self = std::uint32_t(window->internalWinId());
    // Only once the window manager has mapped the parent: icewm takes a
    // window made transient for one it does not manage yet as a transient
    // it cannot stack, and keeps it below the parent from then on.
    const QWindow *parentHandle = parent ? parent->windowHandle() : nullptr;
    if (parent && parent->internalWinId() && parentHandle && parentHandle->isExposed())
        frames->setTransientFor(self, std::uint32_t(parent->internalWinId()));
    else
        frames->setTransientFor(self, std::nullopt);
}

namespace {

// The largest size last given by limitToScreen and the window's own before
// it, so that a later screen's replaces it while the window's own stays.
constexpr const char *screenLimitProperty = "_tobrinel_screenLimit";
constexpr const char *ownLimitProperty = "_tobrinel_ownLimit";

// Limits each top-level widget of ours at its show, before Qt maps it.
class ScreenLimits : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(watched);
            if (widget->isWindow() && widget->internalWinId()) {
                const QRect at = widget->geometry();
                QScreen *screen = QGuiApplication::screenAt(at.center());
                if (!screen)
                    screen = widget->screen();
                if (screen)
                    limitToScreen(widget, screen->geometry());
            }
        }
        return false;
    }
};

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

void limitToScreen(QWidget *window, const QRect &screen)
{
    if (!window || !window->isWindow() || screen.isEmpty())
        return;
    // The window's own largest size: what it had before the last limit,
    // while that limit still stands.
    QSize own = window->maximumSize();
    const QVariant last = window->property(screenLimitProperty);
    if (last.isValid() && own == last.toSize())
        own = window->property(ownLimitProperty).toSize();
    const QSize largest = screen.size().boundedTo(own);
    window->setProperty(screenLimitProperty, largest);
    window->setProperty(ownLimitProperty, own);
    if (window->maximumSize() != largest)
        window->setMaximumSize(largest);
    // Qt writes the base size with the other constraints; an unset one stays
    // "none" (-1), scaled with the display.
    if (QWindow *handle = window->windowHandle())
        handle->setBaseSize(QSize(0, 0));
}

QObject *limitOwnWindowsToTheirScreens()
{
    static QPointer<ScreenLimits> limits;
    if (!limits && qApp) {
        limits = new ScreenLimits(qApp);
        qApp->installEventFilter(limits);
    }
    return limits;
}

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

void WindowBuffer::prepare()
{
    QBackingStore *store = m_window ? m_window->backingStore() : nullptr;
    if (!store || store->size() == m_window->size())
        return;
    store->resize(m_window->size());
    m_primedRows = m_bufferRows = m_handedRows = 0;
}

bool WindowBuffer::prime(std::size_t bytes)
{
    QBackingStore *store = m_window ? m_window->backingStore() : nullptr;
    if (!store || m_window->isVisible() || store->size() != m_window->size()
        || (m_bufferRows > 0 && m_primedRows >= m_bufferRows))
        return true;
    // Only between beginPaint and endPaint is the paint device Qt's current
    // buffer: at a scale other than 1 it is otherwise a view of the buffer
    // of the last paint, which a resize may have freed.
    const QRect all = m_window->rect();
    store->beginPaint(QRegion(all));
    QPaintDevice *device = store->paintDevice();
    bool done = true;
    if (device && device->devType() == QInternal::Image) {
        const auto *image = static_cast<const QImage *>(device);
        const qsizetype line = image->bytesPerLine();
        // In unsigned sizes throughout: `bytes` may be as large as a size
        // gets ("all of it"), which no signed size holds.
        const auto height = std::size_t(std::max(image->height(), 0));
        const std::size_t rows = std::clamp<std::size_t>(bytes / std::size_t(std::max<qsizetype>(line, 1)), 1,
                                                         std::max<std::size_t>(height, 1));
        const int from = std::min(m_primedRows, image->height());
        const int to = int(std::min(std::size_t(from) + rows, height));
        if (from < to) {
            // The kernel makes the pages at once, then the painter's first
            // write to each costs far less than a fault of its own.
            MemoryPages::prefault(image->constBits() + qsizetype(from) * line, std::size_t(to - from) * std::size_t(line));
            const double dpr = image->devicePixelRatio() > 0 ? image->devicePixelRatio() : 1;
            QPainter p(device);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.fillRect(QRectF(0, from / dpr, all.width(), (to - from) / dpr), Qt::black);
        }
        m_primedRows = to;
        m_bufferRows = image->height();
        done = to >= image->height();
    }
    store->endPaint();
    return done;
}

bool WindowBuffer::hand(std::size_t bytes)
{
    QBackingStore *store = m_window ? m_window->backingStore() : nullptr;
    QWindow *window = m_window ? m_window->windowHandle() : nullptr;
    if (!store || !window || !window->handle() || m_window->isVisible() || store->size() != m_window->size())
        return true;
    const QRect all = m_window->rect();
    if (m_handedRows >= all.height())
        return true;
    const double dpr = m_window->devicePixelRatioF() > 0 ? m_window->devicePixelRatioF() : 1;
    const double rowBytes = std::max(1.0, all.width() * dpr * dpr * 4);
    const int rows = std::clamp(int(std::min<double>(double(bytes) / rowBytes, all.height())), 1, all.height());
    const int to = std::min(m_handedRows + rows, all.height());
    store->flush(QRegion(0, m_handedRows, all.width(), to - m_handedRows), window);
    m_handedRows = to;
    return to >= all.height();
}

bool WindowBuffer::primed() const
{
    return m_bufferRows > 0 && m_primedRows >= m_bufferRows;
}

void WindowBuffer::release()
{
    releaseWindowBuffer(m_window);
    m_primedRows = m_bufferRows = m_handedRows = 0;
}

#include "ownwindows.moc"
