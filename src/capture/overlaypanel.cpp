#include "capture/overlaypanel.h"

#include "capture/overlaycontroller.h"
#include "capture/overlayview.h"

#include "platform/memorypages.h"
#include "ui/ownwindows.h"

#include <QBackingStore>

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

OverlayPanel::~OverlayPanel()
{
    m_prefault.stop();
}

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
    if (geometry() != m_display.frame.toQt().toRect())
        m_prefault.stop();
    setGeometry(m_display.frame.toQt().toRect());
    prepareBuffer();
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
    m_prefault.stop();
    store->resize(size());
    QPaintDevice *device = store->paintDevice();
    if (device && device->devType() == QInternal::Image) {
        const auto *image = static_cast<const QImage *>(device);
        m_prefault = MemoryPages::BackgroundPrefault::start(image->constBits(), std::size_t(image->sizeInBytes()));
    }
}

void OverlayPanel::releaseMemory()
{
    m_prefault.stop();
    releaseWindowBuffer(this);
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
