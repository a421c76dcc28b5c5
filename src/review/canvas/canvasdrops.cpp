#include "review/canvas/canvasview.h"

#include "export/exportjob.h"
#include "export/imagereading.h"
#include "review/canvas/picturedrops.h"
#include "review/editor/reviewcontroller.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>

// An X11 drop target cannot hide the source's drag image, so the system's
// image stays and the landing preview is drawn under it. Qt tells a target
// of no "drag ended": a drop or a leave clears the state.

bool CanvasView::canAcceptDrop(const QMimeData &data) const
{
    return takesDropsNow() && PictureDrops::offersPictures(data);
}

bool CanvasView::takesDropsNow() const
{
    return !m_controller.rendered().isNull() && m_controller.tool() != ReviewTool::crop
        && !m_controller.isEditingText();
}

bool CanvasView::dragOffersPictures(const QMimeData &data, bool entering)
{
    // Asked once per entry: the dragged data stay the same while they move,
    // and each ask reads every dragged file's header.
    if (entering || !m_dragOffer || m_dragOffer->data != &data)
        m_dragOffer = DragOffer{&data, PictureDrops::offersPictures(data)};
    return m_dragOffer->pictures;
}

void CanvasView::updateDropPreview(QPointF at)
{
    const QImage &rendered = m_controller.rendered();
    if (!m_state.dropPicture || rendered.isNull())
        return;
    const CanvasState::DropPicture &picture = *m_state.dropPicture;
    const Rect frame = PictureDrops::landingFrame(toCanvas(Point::fromQt(at)), picture.image.size(),
                                                  picture.pictureScale, m_controller.captureScale());
    m_state.dropFrame = frame;
    m_state.growth = PictureDrops::growthFor(rendered.size(), frame);
    update();
}

void CanvasView::clearDrop()
{
    m_dragOffer.reset();
    m_state.dropPicture.reset();
    m_state.dropFrame.reset();
    m_state.growth.reset();
    update();
}

void CanvasView::dragEnterEvent(QDragEnterEvent *event)
{
    const QMimeData *data = event->mimeData();
    if (!data || !dragOffersPictures(*data, true) || !takesDropsNow()) {
        event->ignore();
        return;
    }
    if (!m_state.dropPicture) {
        // The first picture is decoded once per entry; moves only place it.
        const QList<ReviewController::Picture> pictures = PictureDrops::pictures(*data, 1);
        if (!pictures.isEmpty()) {
            auto image = ImageReading::decode(pictures.first().bytes);
            if (image)
                m_state.dropPicture = CanvasState::DropPicture{*image, ::LayerImages::pixelScale(*image)};
        }
    }
    updateDropPreview(event->position());
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void CanvasView::dragMoveEvent(QDragMoveEvent *event)
{
    const QMimeData *data = event->mimeData();
    if (!data || !takesDropsNow() || !dragOffersPictures(*data, false)) {
        event->ignore();
        return;
    }
    updateDropPreview(event->position());
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void CanvasView::dragLeaveEvent(QDragLeaveEvent *event)
{
    clearDrop();
    event->accept();
}

void CanvasView::dropEvent(QDropEvent *event)
{
    const QMimeData *data = event->mimeData();
    const QList<ReviewController::Picture> pictures =
        data && canAcceptDrop(*data) ? PictureDrops::pictures(*data) : QList<ReviewController::Picture>{};
    clearDrop();
    if (pictures.isEmpty()) {
        event->ignore();
        return;
    }
    m_controller.addPictures(pictures, toCanvas(Point::fromQt(event->position())));
    setFocus(Qt::OtherFocusReason);
    event->setDropAction(Qt::CopyAction);
    event->accept();
}
