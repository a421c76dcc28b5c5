#include "review/window/reviewcanvas.h"

#include "review/editor/reviewcontroller.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>

namespace {

// The room the canvas keeps free around the picture: the tool column on its
// far side, the top row above and a margin below.
constexpr double kToolColumn = 300;
constexpr double kTop = 64;
constexpr double kBottom = 12;

} // namespace

QWidget *ReviewCanvas::make(ReviewController &controller, QWidget *parent)
{
    return new ReviewCanvasPlaceholder(controller, parent);
}

void ReviewCanvas::follow(ReviewController &controller, QWidget *canvas)
{
    QPointer<QWidget> target(canvas);
    QPointer<ReviewController> source(&controller);
    const auto update = [target, source] {
        if (!target || !source)
            return;
        target->update();
        target->updateGeometry();
        if (source->isEditingText())
            return;
        QTimer::singleShot(0, target, [target] {
            if (target && target->isVisible())
                target->setFocus(Qt::OtherFocusReason);
        });
    };
    for (auto signal : {&ReviewController::renderedChanged, &ReviewController::annotationsChanged,
                        &ReviewController::selectedMarkIDChanged, &ReviewController::toolChanged,
                        &ReviewController::zoomChanged, &ReviewController::viewCentreChanged,
                        &ReviewController::cropDraftChanged})
        QObject::connect(&controller, signal, canvas, update);
}

ReviewCanvasPlaceholder::ReviewCanvasPlaceholder(ReviewController &controller, QWidget *parent)
    : QWidget(parent), m_controller(controller)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void ReviewCanvasPlaceholder::setToolColumnLeft(bool left)
{
    if (m_toolColumnLeft == left)
        return;
    m_toolColumnLeft = left;
    update();
}

QRectF ReviewCanvasPlaceholder::imageRect() const
{
    const QImage &image = m_controller.rendered();
    if (image.isNull())
        return {};
    const double scale = std::max(m_controller.captureScale(), 0.01);
    const QSizeF points(image.width() / scale, image.height() / scale);
    const QRectF free(m_toolColumnLeft ? kToolColumn : 0, kTop, std::max(0.0, width() - kToolColumn),
                      std::max(0.0, height() - kTop - kBottom));
    const double fit = std::min({1.0, free.width() / points.width(), free.height() / points.height()});
    const QSizeF drawn = points * std::max(fit, 0.0);
    return QRectF(free.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn);
}

void ReviewCanvasPlaceholder::paintEvent(QPaintEvent *)
{
    const QRectF target = imageRect();
    if (target.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, m_controller.rendered());
}

void ReviewCanvasPlaceholder::mousePressEvent(QMouseEvent *event)
{
    if (imageRect().contains(event->position()))
        event->accept();
    else
        event->ignore();
}
