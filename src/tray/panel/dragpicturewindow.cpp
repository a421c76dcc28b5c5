/*
 * Shows an image in a borderless, input-transparent window that is moved along with the pointer.
 * setImage sizes the window from the image, and follow places it using that size, so after an
 * image of another size follow has to run again to keep the corner at its offset.
 */
#include "tray/panel/dragpicturewindow.h"

#include <QPainter>

DragPictureWindow::DragPictureWindow()
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                           | Qt::X11BypassWindowManagerHint | Qt::WindowTransparentForInput
                           | Qt::WindowDoesNotAcceptFocus)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void DragPictureWindow::setImage(const QImage &image)
{
    m_image = image;
    const qreal dpr = image.devicePixelRatio() > 0 ? image.devicePixelRatio() : 1;
    // A 300 × 200 image at ratio 2 gives a window of 150 × 100. An empty image still gets 1 × 1.
    resize(std::max(1, qRound(image.width() / dpr)), std::max(1, qRound(image.height() / dpr)));
    update();
}

Point DragPictureWindow::origin(Point pointer, Size size)
{
    // A pointer at (500, 400) and a width of 200 give the top-left (440, 300), so the right edge
    // lies at 640 whatever the width.
    return {pointer.x + offsetRight - size.width, pointer.y - offsetUp};
}

void DragPictureWindow::follow(Point pointer)
{
    const Point o = origin(pointer, Size{double(width()), double(height())});
    move(qRound(o.x), qRound(o.y));
}

void DragPictureWindow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Source mode replaces the old pixels with transparent ones; blending transparency over them
    // would change nothing.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(rect(), Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.drawImage(rect(), m_image);
}
