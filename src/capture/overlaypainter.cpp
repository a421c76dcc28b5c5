/*
 * Paints one overlay panel from back to front: backdrop, dim, hatching, outline, seams, ring, and
 * last the handles and the corner mark with their shadows. The order matters, as each layer lies
 * over the ones before it. Which of them appear depends on the shapes passed in, where an unset or
 * empty one adds nothing.
 */
#include "capture/overlaypainter.h"

#include "ui/theme.h"

#include <QImage>
#include <QPainter>

namespace OverlayPainter {

namespace {

// Replaces the colour's own alpha instead of scaling it.
QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(float(alpha));
    return c;
}

void fillRects(QPainter &p, const QList<Rect> &rects, const QColor &color)
{
    for (const Rect &r : rects)
        p.fillRect(r.toQt(), color);
}

} // namespace

void paint(QPainter &p, const QImage &backdrop, const Rect &bounds, const OverlayHighlight::Shapes &s)
{
    const QRectF b = bounds.toQt();
    p.save();
    // Source mode replaces the old pixels, alpha included; a transparent fill in the normal mode
    // would leave them as they were.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    if (backdrop.isNull())
        p.fillRect(b, Qt::transparent);
    else
        p.drawImage(b, backdrop);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setRenderHint(QPainter::Antialiasing, true);

    if (s.dim)
        p.fillPath(*s.dim, Theme::scrim());

    if (s.hatchClip) {
        p.save();
        p.setClipRect(s.hatchClip->toQt());
        QPen pen(withAlpha(Qt::white, 0.22), 1);
        p.setPen(pen);
        p.drawLines(s.hatchLines);
        p.restore();
    }

    p.setRenderHint(QPainter::Antialiasing, false);
    fillRects(p, s.outlineUnder, s.outline.under);
    fillRects(p, s.outlineLines, s.outline.line);
    p.setRenderHint(QPainter::Antialiasing, true);

    if (!s.seams.isEmpty()) {
        QPen pen(withAlpha(Theme::foreground(), 0.8), s.seamWidth);
        // A seam 0.5 wide gets dashes of 6 units, 3 points long; the width must not be 0 when
        // there are seams.
        pen.setDashPattern({3 / s.seamWidth, 3 / s.seamWidth}); // dash units are pen widths
        p.setPen(pen);
        p.drawLines(s.seams);
    }

    if (s.ring) {
        p.setPen(QPen(withAlpha(Theme::foreground(), 0.95), s.ringWidth));
        p.setBrush(Qt::NoBrush);
        p.drawPath(*s.ring);
    }

    // The shadow goes first, one point lower and at 0.175 alpha, so the shape covers all but its
    // lower rim.
    const auto shadowed = [&](const QPainterPath &path, const QPen &edge) {
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(Qt::black, 0.35 * 0.5));
        p.drawPath(path.translated(0, 1));
        p.setPen(edge);
        p.setBrush(Qt::white);
        p.drawPath(path);
    };
    if (!s.handles.isEmpty())
        shadowed(s.handles, QPen(withAlpha(Qt::black, 0.55), 1));
    if (s.corner)
        shadowed(*s.corner, QPen(Theme::accent(), 2));
    p.restore();
}

} // namespace OverlayPainter
