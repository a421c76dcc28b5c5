/*
 * Draws the editing overlays from the state and measures in a CanvasPass, without changing either.
 * The painter arrives in canvas coordinates, and line widths and handle sizes are multiples of the
 * pass's unit u. The growth chip is the exception: it leaves canvas coordinates to be drawn at a
 * fixed size. Each drawing method restores the painter before it returns, so pens, brushes and
 * turns do not leak into the next overlay.
 */
#include "review/canvas/canvaspainter.h"

#include "export/labelchips.h"
#include "export/strokes.h"
#include "review/canvas/canvashandles.h"
#include "review/canvas/canvastext.h"
#include "review/chrome/reviewpalette.h"
#include "review/editor/reviewcontroller.h"
#include "ui/theme.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

// The editing overlays drawn in canvas pixels over the changing marks:
// handles, guides, lit edges and growth, and the outlines of text being typed.

namespace {

const QColor &litColor()
{
    return Theme::accent();
}

const QColor &guideColor()
{
    return Theme::guide();
}

void drawHandle(QPainter &p, const CanvasHandles::Handle &h, double u)
{
    p.save();
    // Moving the origin to the handle lets the shapes below be drawn around zero and turn about
    // their own middle.
    p.translate(h.at.toQt());
    p.rotate(h.angle * 180 / M_PI);
    p.setBrush(Qt::white);
    switch (h.shape) {
    case CanvasHandles::Shape::dot:
        p.setPen(QPen(reviewSelection(), 1.5 * u));
        p.drawEllipse(QPointF(), 4.5 * u, 4.5 * u);
        break;
    case CanvasHandles::Shape::pathDot:
        p.setPen(QPen(reviewSelection(), 1.4 * u));
        p.drawEllipse(QPointF(), 3.2 * u, 3.2 * u);
        break;
    case CanvasHandles::Shape::square:
        p.setPen(QPen(reviewSelection(), 1.5 * u));
        p.drawRoundedRect(QRectF(-4 * u, -4 * u, 8 * u, 8 * u), 1.5 * u, 1.5 * u);
        break;
    }
    p.restore();
}

} // namespace

QString CanvasPainter::growthText(const Rect &edge, const Rect &grown)
{
    // Only the larger gain is shown: from 800 by 600 to 840 by 610 the text reads +40 px.
    const double gain = std::max(grown.width() - edge.width(), grown.height() - edge.height());
    return QStringLiteral("+%1 px").arg(qint64(std::round(gain)));
}

Point CanvasPainter::growthChipOrigin(const Rect &e, const Rect &g, double u)
{
    // The sides are tried in the order right, left, bottom, with the top as the remainder, so
    // growth at both right and bottom puts the chip on the right. With u at 1, an edge ending at x
    // 800 and grown bounds 840 by 600 from zero give (810, 576).
    if (g.maxX() > e.maxX())
        return {e.maxX() + 10 * u, g.maxY() - 24 * u};
    if (e.minX() > g.minX())
        return {g.minX() + 10 * u, g.maxY() - 24 * u};
    if (g.maxY() > e.maxY())
        return {g.minX() + 10 * u, e.maxY() + 6 * u};
    return {g.minX() + 10 * u, g.minY() + 6 * u};
}

void CanvasPainter::drawLitEdgesAndGrowth(QPainter &p, const CanvasPass &pass)
{
    const CanvasState &s = pass.state;
    const double u = pass.u();
    p.save();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(litColor(), 2 * u, Qt::SolidLine, Qt::FlatCap));
    for (const Segment &edge : s.litEdges)
        p.drawLine(edge.from.toQt(), edge.to.toQt());
    if (s.growth) {
        const Rect &e = s.growth->edge;
        const Rect &g = s.growth->grown;
        QPainterPath band;
        // With the odd-even rule the area inside both rectangles stays unfilled, so the tint
        // covers just the band that was added.
        band.setFillRule(Qt::OddEvenFill);
        band.addRect(g.toQt());
        band.addRect(e.toQt());
        QColor tint = litColor();
        tint.setAlphaF(0.08f);
        p.fillPath(band, tint);
        QPen dashed(litColor(), 1.5 * u, Qt::SolidLine, Qt::FlatCap);
        AnnotationRenderer::setDash(dashed, AnnotationRenderer::StrokeDash{{4 * u, 3 * u}, Qt::FlatCap});
        p.setPen(dashed);
        p.drawRect(g.toQt());

        // The chip: its size in view points, drawn where its canvas origin lies on screen.
        const CanvasText text(growthText(e, g), CanvasText::monoDigits(11, QFont::DemiBold), Qt::white);
        // The origin has to be mapped before the transform is reset, as the canvas position would
        // otherwise be lost. The inner save and restore then bring the canvas transform back.
        const QPointF origin = p.transform().map(growthChipOrigin(e, g, u).toQt());
        p.save();
        p.resetTransform();
        // The 12 added to the text's width are the 6 of padding on each side, matching the text's
        // offset below.
        const QRectF chip(origin, QSizeF(text.width() + 12, 18));
        p.setPen(Qt::NoPen);
        p.setBrush(litColor());
        p.drawRoundedRect(chip, 5, 5);
        text.draw(p, QPointF(chip.left() + 6, chip.center().y() - text.height() / 2));
        p.restore();
    }
    p.restore();
}

void CanvasPainter::drawSelection(QPainter &p, const CanvasPass &pass, const Mark &mark)
{
    const double u = pass.u();
    p.save();
    // The handle points already include the mark's rotation, so the painter must not be turned
    // here as well. Handles later in the list are painted over earlier ones.
    for (const CanvasHandles::Handle &h : CanvasHandles::handles(mark, pass.measure(&mark)))
        drawHandle(p, h, u);
    p.restore();
}

void CanvasPainter::drawGuides(QPainter &p, const CanvasPass &pass)
{
    const double u = pass.u();
    const double arm = 2.5 * u;
    QPainterPath path;
    const auto cross = [&](QPointF at) {
        path.moveTo(at + QPointF(-arm, -arm));
        path.lineTo(at + QPointF(arm, arm));
        path.moveTo(at + QPointF(-arm, arm));
        path.lineTo(at + QPointF(arm, -arm));
    };
    for (const MarkAlignment::Guide &g : pass.state.guides) {
        // The position lies across the guide's axis and the range along it: a vertical guide at
        // 120 from 40 to 300 runs from (120, 40) to (120, 300).
        const bool vertical = g.axis == MarkAlignment::Guide::Axis::vertical;
        const QPointF a = vertical ? QPointF(g.position, g.from) : QPointF(g.from, g.position);
        const QPointF b = vertical ? QPointF(g.position, g.to) : QPointF(g.to, g.position);
        path.moveTo(a);
        path.lineTo(b);
        cross(a);
        cross(b);
    }
    p.save();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(guideColor(), u));
    p.drawPath(path);
    p.restore();
}

void CanvasPainter::drawTypingOutline(QPainter &p, const CanvasPass &pass)
{
    const Mark m = shownTyping(pass.state);
    const CanvasMeasure measure = pass.measure();
    std::optional<AnnotationRenderer::LabelLayout> layout;
    if (const auto *text = m.kind.get<Mark::Kind::Text>())
        layout = AnnotationRenderer::labelLayout(m, text->string, text->origin, measure.markScale(m));
    else if (const auto *callout = m.kind.get<Mark::Kind::Callout>())
        layout = AnnotationRenderer::labelLayout(m, callout->string, callout->chip, measure.markScale(m));
    // Marks other than text and callouts have no layout here, and leaving before the save keeps
    // the painter's stack balanced.
    if (!layout)
        return;
    const double u = pass.u();
    p.save();
    // The layout box is upright, so the painter is turned to bring the outline onto the mark as
    // drawn.
    measure.applyRotation(p, m);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(reviewSelection(), u));
    // The radius grows by the same 3 u as the box, which keeps the rounded corners parallel to
    // those of the chip.
    const double r = layout->radius + 3 * u;
    p.drawRoundedRect(layout->box.toQt().adjusted(-3 * u, -3 * u, 3 * u, 3 * u), r, r);
    p.restore();
}

void CanvasPainter::drawLabelEditorOutline(QPainter &p, const CanvasPass &pass)
{
    const double u = pass.u();
    // The caller must have set the text view's rectangle, since it is read without a check.
    const QRectF frame = *pass.textViewRect;
    // The same conversion as CanvasGeometry::toCanvas. With the image at (300, 100) and a view
    // scale of 0.5, a frame at (400, 200) starts at canvas pixel (200, 200), and its size doubles.
    const QPointF origin = (frame.topLeft() - pass.imageRect.origin.toQt()) / pass.viewScale;
    const QRectF inCanvas(origin, frame.size() / pass.viewScale);
    p.save();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(reviewSelection(), u));
    p.drawRoundedRect(inCanvas.adjusted(-2 * u, -2 * u, 2 * u, 2 * u), 4 * u, 4 * u);
    p.restore();
}
