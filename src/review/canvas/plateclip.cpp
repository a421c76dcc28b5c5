#include "review/canvas/plateclip.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include <cmath>

namespace {

// The device pixels inside [from, to): from rounded up, to down.
int upward(qreal v) { return int(std::ceil(v)); }
int downward(qreal v) { return int(std::floor(v)); }

QRect spanning(int left, int top, int right, int bottom)
{
    return right > left && bottom > top ? QRect(left, top, right - left, bottom - top) : QRect();
}

} // namespace

void drawInRoundedClip(QPainter &p, const QRectF &rect, qreal radius, const std::function<void()> &draw)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    const QTransform toDevice = p.deviceTransform();
    // An antialiased path clip covers its edge pixels in part, and an image
    // drawn antialiased through it covers them once more: only the whole
    // path gives that picture.
    if (toDevice.type() > QTransform::TxScale || rect.isEmpty() || p.testRenderHint(QPainter::Antialiasing)) {
        p.save();
        p.setClipPath(path, Qt::IntersectClip);
        draw();
        p.restore();
        return;
    }
    const QRectF d = toDevice.mapRect(rect);
    // Qt keeps a rounded rectangle's radii within half its sides.
    const qreal rx = std::min(radius * std::abs(toDevice.m11()), d.width() / 2);
    const qreal ry = std::min(radius * std::abs(toDevice.m22()), d.height() / 2);
    // Whole pixels inside the cross the corners leave; the rest of the
    // bounding pixels goes through the path.
    QRegion inside(spanning(upward(d.left() + rx), upward(d.top()), downward(d.right() - rx), downward(d.bottom())));
    inside += spanning(upward(d.left()), upward(d.top() + ry), downward(d.right()), downward(d.bottom() - ry));
    const QRegion edge =
        QRegion(spanning(downward(d.left()), downward(d.top()), upward(d.right()), upward(d.bottom()))) - inside;

    const QTransform toUser = toDevice.inverted();
    for (const QRect &piece : inside) {
        p.save();
        p.setClipRect(toUser.mapRect(QRectF(piece)), Qt::IntersectClip);
        draw();
        p.restore();
    }
    for (const QRect &piece : edge) {
        p.save();
        p.setClipRect(toUser.mapRect(QRectF(piece)), Qt::IntersectClip);
        p.setClipPath(path, Qt::IntersectClip);
        draw();
        p.restore();
    }
}
