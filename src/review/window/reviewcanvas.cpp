/*
 * Creates the canvas as a plain QWidget and ties it to the controller's change signals through one
 * shared update step. The two geometry questions cast that widget back to CanvasView.
 */
#include "review/window/reviewcanvas.h"

#include "review/canvas/canvasview.h"
#include "review/editor/reviewcontroller.h"

#include <QPointer>
#include <QTimer>

QWidget *ReviewCanvas::make(ReviewController &controller, QWidget *parent)
{
    auto *canvas = new CanvasView(controller, parent);
    return canvas;
}

void ReviewCanvas::follow(ReviewController &controller, QWidget *canvas, std::function<bool()> keepsKeyboard)
{
    QPointer<QWidget> target(canvas);
    QPointer<ReviewController> source(&controller);
    // Reads `source` unchecked, so callers test it first.
    const auto keeps = [source, keepsKeyboard] {
        return source->isEditingText() || (keepsKeyboard && keepsKeyboard());
    };
    const auto update = [target, source, keeps] {
        if (!target || !source)
            return;
        target->update();
        target->updateGeometry();
        // Asked now and again in the timer: either answer leaves the focus alone.
        if (keeps())
            return;
        // Asked again on the turn: a text edit may have begun meanwhile (a
        // press clears the selection before it opens the editor).
        QTimer::singleShot(0, target, [target, source, keeps] {
            if (target && source && target->isVisible() && !keeps())
                target->setFocus(Qt::OtherFocusReason);
        });
    };
    // The canvas is the connection's context, so its destruction ends the updates. The signals
    // must share one signature to stand in one list.
    for (auto signal : {&ReviewController::renderedChanged, &ReviewController::annotationsChanged,
                        &ReviewController::selectedMarkIDChanged, &ReviewController::toolChanged,
                        &ReviewController::zoomChanged, &ReviewController::viewCentreChanged,
                        &ReviewController::cropDraftChanged})
        QObject::connect(&controller, signal, canvas, update);
}

bool ReviewCanvas::isOnPicture(QWidget *canvas, QPointF at)
{
    auto *view = qobject_cast<CanvasView *>(canvas);
    // A null canvas or another kind of widget fails the cast and counts as off the picture.
    return view && view->imageRect().toQt().contains(at);
}

QRegion ReviewCanvas::coveredArea(QWidget *canvas)
{
    auto *view = qobject_cast<CanvasView *>(canvas);
    return view ? view->coveredArea() : QRegion();
}
