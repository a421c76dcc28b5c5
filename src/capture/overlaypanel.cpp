#include "capture/overlaypanel.h"

#include "capture/overlaycontroller.h"
#include "capture/overlayview.h"

#include <QGuiApplication>
#include <QWindow>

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
    m_grabRefused = false;
    hide();
    m_backdrop = QImage();
}

void OverlayPanel::prepareBuffer()
{
    m_buffer.prepare();
}

bool OverlayPanel::primeBuffer(std::size_t bytes)
{
    return m_buffer.prime(bytes);
}

void OverlayPanel::releaseMemory()
{
    m_buffer.release();
}

void OverlayPanel::takeKeyboard()
{
    activateWindow();
    raise();
    m_view->setFocus(Qt::OtherFocusReason);
    // An override-redirect window gets no focus from the window manager;
    // the grab makes the keyboard ours while the run lasts.
    m_view->grabKeyboard();
    // Refused while another client holds the keyboard (the key of the
    // shortcut still down in the grab of the hot keys' own connection, a
    // window manager's own grab): asked again until it is ours. Qt tells
    // nothing of that: asked once more of the window to hear the answer.
    QWindow *native = windowHandle();
    m_grabRefused = native && QGuiApplication::platformName() == QLatin1String("xcb")
                    && !native->setKeyboardGrabEnabled(true);
}

bool OverlayPanel::isKey() const
{
    return isVisible() && isActiveWindow() && !m_grabRefused;
}
