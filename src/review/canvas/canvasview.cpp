#include "review/canvas/canvasview.h"

#include "app/appmodel.h"
#include "app/appsettings.h"
#include "review/canvas/labeltextview.h"
#include "review/editor/reviewcontroller.h"
#include "review/editor/traylink.h"
#include "ui/mainthread.h"

#include <QApplication>
#include <QNativeGestureEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>

namespace {

// Zoom per unit of scroll: precise (pixel) deltas and wheel lines.
constexpr double kPreciseZoomFactor = 0.01;
constexpr double kLineZoomFactor = 0.1;
// View points a wheel line pans, times the desktop's lines per notch, as Qt's scroll areas do.
constexpr double kPanPerLine = 20;
// Qt's angle delta of one wheel notch.
constexpr double kAnglePerLine = 120;

} // namespace

CanvasView::CanvasView(ReviewController &controller, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
{
    UI_ASSERT_MAIN_THREAD();
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAcceptDrops(true);
    m_controller.setCanvasView(this);
    // The review's key table asks the canvas for its own plain keys.
    m_controller.canvasKey = [this](int key) { return handleKey(key); };
    // A new capture ends the press under way: its draft must not land there.
    m_controller.canvasEndPress = [this] { endDrag(); };
    // Another capture or a closing window ends the edit first, so that its
    // text lands in the capture it was typed in.
    m_controller.canvasFinishTyping = [this] { finishTextEditing(); };
    // Choosing a tool (the current one too), another capture or a closing
    // window drops a half-made path and a pending spot or anchor.
    m_controller.canvasResetTool = [this] { resetToolState(); };
    m_controller.canvasPrepareAhead = [this](const QImage &rendered, double captureScale) {
        return prepareAhead(rendered, captureScale);
    };

    // What the canvas shows of the controller: a change repaints; a new image
    // or a new zoom also lays out, which keeps the stored fit zoom current.
    const auto repaint = [this] { update(); };
    const auto relayout = [this] {
        // The images dropped (the window closed): nothing kept of them, a
        // reduction made ahead that no paint took included, but for the
        // reduction of a render the controller keeps for a reopen of its
        // capture unchanged, which goes with that render.
        if (m_controller.rendered().isNull()) {
            m_painter.releaseZoomed();
            if (!m_controller.keepsRender(m_painter.reducedKey()))
                m_painter.releaseReduced();
        }
        layoutPass();
        layoutTextEditor();
        prepareImage();
        update();
    };
    // The editor follows zoom, scroll and the mark's restyling.
    const auto follow = [this] {
        layoutTextEditor();
        update();
    };
    connect(&m_controller, &ReviewController::keptRenderReleased, this, [this] {
        if (m_controller.rendered().isNull())
            m_painter.releaseReduced();
    });
    connect(&m_controller, &ReviewController::renderedChanged, this, relayout);
    connect(&m_controller, &ReviewController::captureIDChanged, this, relayout);
    connect(&m_controller, &ReviewController::zoomChanged, this, relayout);
    connect(&m_controller, &ReviewController::viewCentreChanged, this, follow);
    connect(&m_controller, &ReviewController::annotationsChanged, this, follow);
    connect(&m_controller, &ReviewController::baseChanged, this, repaint);
    connect(&m_controller, &ReviewController::originalChanged, this, repaint);
    connect(&m_controller, &ReviewController::selectedMarkIDChanged, this, repaint);
    connect(&m_controller, &ReviewController::cropDraftChanged, this, repaint);
    connect(&m_controller, &ReviewController::showsCropSizeChanged, this, repaint);
    connect(&m_controller, &ReviewController::pickerFormatChanged, this, repaint);
    connect(&m_controller, &ReviewController::isEditingTextChanged, this, repaint);
    connect(&m_controller, &ReviewController::toolChanged, this, [this] { resetToolState(); });
    connect(&m_controller, &ReviewController::pendingColorChanged, this, [this] { followToolLook(); });
    connect(&m_controller.model().settings(), &AppSettings::reviewToolsChanged, this, [this] { followToolLook(); });
}

CanvasView::~CanvasView()
{
    if (m_controller.canvasView() == this) {
        m_controller.setCanvasView(nullptr);
        m_controller.canvasKey = [](int) { return false; };
        m_controller.canvasEndPress = [] {};
        m_controller.canvasFinishTyping = [] {};
        m_controller.canvasResetTool = [] {};
        m_controller.canvasPrepareAhead = [](const QImage &, double) { return QtFuture::makeReadyFuture(); };
    }
}

void CanvasView::setState(CanvasState state)
{
    UI_ASSERT_MAIN_THREAD();
    m_state = std::move(state);
    update();
}

CanvasGeometry CanvasView::canvasGeometry() const
{
    CanvasGeometry g;
    g.bounds = Size{double(width()), double(height())};
    g.holdEdge = m_controller.tray().reviewHoldEdge();
    const QImage &rendered = m_controller.rendered();
    if (!rendered.isNull())
        g.image = Size{double(rendered.width()), double(rendered.height())};
    g.captureScale = m_controller.captureScale();
    g.zoom = m_controller.zoom();
    g.viewCentre = m_controller.viewCentre();
    return g;
}

Rect CanvasView::viewportRect() const
{
    return canvasGeometry().viewportRect();
}

double CanvasView::fitZoom(const QImage &image) const
{
    return canvasGeometry().fitZoom(Size{double(image.width()), double(image.height())});
}

double CanvasView::viewScale() const
{
    return canvasGeometry().viewScale();
}

Rect CanvasView::imageRect() const
{
    return canvasGeometry().imageRect();
}

QRegion CanvasView::coveredArea() const
{
    if (m_controller.rendered().isNull() || !isVisible())
        return {};
    return QRegion(CanvasPainter::coveredArea(imageRect())) & rect();
}

Point CanvasView::toCanvas(Point view) const
{
    return canvasGeometry().toCanvas(view);
}

Point CanvasView::toView(Point canvas) const
{
    return canvasGeometry().toView(canvas);
}

void CanvasView::applyView(const CanvasGeometry::View &view)
{
    m_controller.setZoom(view.zoom);
    m_controller.setViewCentre(view.viewCentre);
    update();
}

void CanvasView::zoomTo(double z, Point anchor)
{
    UI_ASSERT_MAIN_THREAD();
    if (const auto view = canvasGeometry().zoomedAt(z, anchor))
        applyView(*view);
}

void CanvasView::syncViewCentre()
{
    UI_ASSERT_MAIN_THREAD();
    const CanvasGeometry g = canvasGeometry();
    if (g.zoom)
        applyView(g.synced());
}

void CanvasView::layoutPass()
{
    const QImage &rendered = m_controller.rendered();
    if (rendered.isNull())
        return;
    const double f = fitZoom(rendered);
    if (std::abs(f - m_controller.fitZoom()) <= 0.0001)
        return;
    // Telling observers from inside a layout or paint would re-enter them.
    QPointer<CanvasView> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, f] {
            if (self)
                self->m_controller.setFitZoom(f);
        },
        Qt::QueuedConnection);
}

void CanvasView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutPass();
    layoutTextEditor();
    prepareImage();
}

void CanvasView::prepareImage()
{
    // Without a capture (the window closing) the scale is no capture's: a
    // reduction made at it would be for nothing.
    if (width() > 0 && height() > 0 && m_controller.captureID())
        m_painter.prepare(m_controller.rendered(), canvasGeometry().viewScale(), devicePixelRatioF());
}

QFuture<void> CanvasView::prepareAhead(const QImage &rendered, double captureScale)
{
    if (rendered.isNull() || !m_controller.rendered().isNull() || width() <= 0 || height() <= 0)
        return QtFuture::makeReadyFuture();
    CanvasGeometry g = canvasGeometry();
    g.image = Size{double(rendered.width()), double(rendered.height())};
    g.captureScale = captureScale;
    g.zoom.reset();
    g.viewCentre.reset();
    // What the zoom button will say, so that the controls painted ahead
    // have the size they show at.
    m_controller.setFitZoom(g.fitZoom(*g.image));
    m_painter.prepare(rendered, g.viewScale(), devicePixelRatioF());
    CanvasPainter::prepareShadow(devicePixelRatioF());
    return m_painter.reducing().then(this, [this] { m_painter.keepReduced(); });
}

void CanvasView::paintEvent(QPaintEvent *event)
{
    UI_ASSERT_MAIN_THREAD();
    ++m_paintsDone;
    QPainter p(this);
    // Within a typed text's chip its fill covers all the pass would draw.
    if (const auto inside = typedChipInside(); inside && event->region().subtracted(inside->first).isEmpty()) {
        p.fillRect(event->region().boundingRect() & inside->first, inside->second);
        return;
    }
    std::optional<QRectF> textViewRect;
    if (m_textView && m_textView->isVisible())
        textViewRect = m_textView->frameRect();
    CanvasPass pass(m_controller, m_state, canvasGeometry(), textViewRect);
    pass.region = event->region();
    m_painter.draw(p, pass);
}

void CanvasView::wheelEvent(QWheelEvent *event)
{
    UI_ASSERT_MAIN_THREAD();
    const CanvasGeometry g = canvasGeometry();
    const bool precise = !event->pixelDelta().isNull();
    if (event->modifiers() & Qt::ControlModifier) {
        event->accept();
        if (!g.image)
            return;
        const double dy = precise ? event->pixelDelta().y() : event->angleDelta().y() / kAnglePerLine;
        const double factor = precise ? kPreciseZoomFactor : kLineZoomFactor;
        zoomTo(g.zoomBase(m_controller.fitZoom()) * std::exp(dy * factor), Point::fromQt(event->position()));
        return;
    }
    Point delta;
    if (precise) {
        delta = Point::fromQt(QPointF(event->pixelDelta()));
    } else {
        const double line = kPanPerLine * QApplication::wheelScrollLines() / kAnglePerLine;
        delta = Point{event->angleDelta().x() * line, event->angleDelta().y() * line};
    }
    const auto view = g.panned(delta);
    if (!view) {
        event->ignore();
        return;
    }
    event->accept();
    applyView(*view);
}

bool CanvasView::event(QEvent *event)
{
    if (event->type() == QEvent::NativeGesture) {
        auto *gesture = static_cast<QNativeGestureEvent *>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            const CanvasGeometry g = canvasGeometry();
            zoomTo((1 + gesture->value()) * g.zoomBase(m_controller.fitZoom()), Point::fromQt(gesture->position()));
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}
