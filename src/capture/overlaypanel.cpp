#include "capture/overlaypanel.h"

#include "capture/overlaycontroller.h"
#include "capture/overlayview.h"

#include "platform/memorypages.h"
#include "ui/ownwindows.h"

#include <QBackingStore>
#include <QPainter>

#include <algorithm>
#include <limits>

OverlayPanel::OverlayPanel(const PlatformDisplay &display, OverlayController &controller)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint
                           | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint)
    , m_display(display)
{
    setObjectName(QStringLiteral("overlayPanel"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    setAttribute(Qt::WA_NoSystemBackground, true);
    setFocusPolicy(Qt::StrongFocus);
    setGeometry(display.frame.toQt().toRect());
    m_view = new OverlayView(*this, controller);
    m_view->setGeometry(rect());
    apply(OverlayHighlight::Area{});
}

OverlayPanel::~OverlayPanel() = default;

void OverlayPanel::apply(const OverlayHighlight::Highlight &h)
{
    m_highlight = h;
    m_shapes = OverlayHighlight::shapes(h, Rect(0, 0, m_display.frame.width(), m_display.frame.height()),
                                        m_display.scale);
    m_view->update();
}

void OverlayPanel::setBackdrop(const QImage &image)
{
    m_backdrop = image;
    m_view->update();
}

void OverlayPanel::showOverlay()
{
    setGeometry(m_display.frame.toQt().toRect());
    // Given back after a quiet period, the buffer is made again, all its
    // pages at once: far cheaper than a fault each in the first paint.
    prepareBuffer();
    primeBuffer(std::numeric_limits<std::size_t>::max());
    show();
    raise();
}

void OverlayPanel::hideOverlay()
{
    m_view->releaseKeyboard();
    hide();
    m_backdrop = QImage();
}

void OverlayPanel::prepareBuffer()
{
    QBackingStore *store = backingStore();
    if (!store || store->size() == size())
        return;
    store->resize(size());
    m_primedRows = m_bufferRows = 0;
}

bool OverlayPanel::primeBuffer(std::size_t bytes)
{
    QBackingStore *store = backingStore();
    if (isVisible() || !store || store->size() != size() || (m_bufferRows > 0 && m_primedRows >= m_bufferRows))
        return true;
    // Only between beginPaint and endPaint is the paint device Qt's current
    // buffer: at a scale other than 1 it is otherwise a view of the buffer
    // of the last paint, which a resize may have freed.
    const QRect all = rect();
    store->beginPaint(QRegion(all));
    QPaintDevice *device = store->paintDevice();
    bool done = true;
    if (device && device->devType() == QInternal::Image) {
        const auto *image = static_cast<const QImage *>(device);
        const qsizetype line = image->bytesPerLine();
        const int rows = int(std::clamp<qsizetype>(qsizetype(bytes) / std::max<qsizetype>(line, 1), 1, image->height()));
        const int from = std::min(m_primedRows, image->height());
        const int to = std::min(from + rows, image->height());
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

void OverlayPanel::releaseMemory()
{
    releaseWindowBuffer(this);
    m_primedRows = m_bufferRows = 0;
}

void OverlayPanel::takeKeyboard()
{
    activateWindow();
    raise();
    m_view->setFocus(Qt::OtherFocusReason);
    // An override-redirect window gets no focus from the window manager;
    // the grab makes the keyboard ours while the run lasts.
    m_view->grabKeyboard();
}

bool OverlayPanel::isKey() const
{
    return isVisible() && isActiveWindow();
}
