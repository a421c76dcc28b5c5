#include "review/window/reviewview.h"

#include "review/editor/reviewcontroller.h"
#include "review/editor/traylink.h"
#include "review/window/reviewcanvas.h"
#include "review/window/reviewlayout.h"
#include "ui/mainthread.h"

#include <QMouseEvent>
#include <QPainter>

ReviewView::ReviewView(ReviewController &controller, QWidget *parent)
    : QWidget(parent), m_controller(controller)
{
    UI_ASSERT_MAIN_THREAD();
    m_canvas = ReviewCanvas::make(controller, this);
    ReviewCanvas::follow(controller, m_canvas);
}

void ReviewView::setBackdrop(const QImage &picture)
{
    m_backdrop = picture;
    update();
}

QRect ReviewView::contentArea() const
{
    const TrayLink &tray = m_controller.tray();
    const Rect area = ReviewLayout::contentArea(Size{double(width()), double(height())}, tray.reviewHoldEdge(),
                                                tray.layoutEdgeIsHorizontal(), tray.cardExtent());
    return area.toQt().toRect();
}

void ReviewView::relayout()
{
    if (!m_canvas)
        return;
    m_canvas->setGeometry(contentArea());
}

void ReviewView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void ReviewView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const bool translucent = window()->testAttribute(Qt::WA_TranslucentBackground);
    if (!m_backdrop.isNull()) {
        p.drawImage(rect(), m_backdrop);
    } else if (!translucent) {
        p.fillRect(rect(), Qt::black);
        return;
    }
    p.fillRect(rect(), QColor::fromRgbF(0, 0, 0, backdropOpacity));
}

void ReviewView::mousePressEvent(QMouseEvent *event)
{
    // A press the canvas left over its picture is still the canvas's.
    const bool onPicture =
        m_canvas && ReviewCanvas::isOnPicture(m_canvas, m_canvas->mapFrom(this, event->position()));
    if (event->button() != Qt::LeftButton || onPicture) {
        event->ignore();
        return;
    }
    event->accept();
    m_controller.close();
}
