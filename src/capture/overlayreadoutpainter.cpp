/*
 * Paints the readouts around the pointer and the selection: rows of text and key chips, display
 * tags, the pointer marker and the loupe. A cluster ties loupe, rows and marker together; the
 * other painters can be called alone. Positions within a row or tag are stepped with the same
 * widths and gaps that OverlayReadouts measures with, so the two must change together. The loupe
 * works in device pixels and enlarges them into its frame.
 */
#include "capture/overlayreadoutpainter.h"

#include "capture/overlayhighlight.h"
#include "capture/overlaylegend.h"
#include "capture/overlaylegendpainter.h"
#include "capture/overlaysession.h"
#include "ui/material.h"
#include "ui/theme.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace ReadoutPainter {

namespace {

QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(float(c.alphaF() * alpha));
    return c;
}

const QColor &toneColor(ReadoutTone t)
{
    switch (t) {
    case ReadoutTone::secondary:
        return Theme::secondary();
    case ReadoutTone::tertiary:
        return Theme::tertiary();
    case ReadoutTone::foreground:
        break;
    }
    return Theme::foreground();
}

void drawText(QPainter &p, double x, double midY, const TextPiece &t)
{
    OverlayText::draw(p, {x, midY - OverlayText::height(t.font) / 2}, t.text, t.font, toneColor(t.tone));
}

QPainterPath circle(const Rect &r)
{
    QPainterPath path;
    path.addEllipse(r.toQt());
    return path;
}

void centreSquare(QPainter &p, Point at, bool onLight)
{
    p.fillRect(QRectF(at.x, at.y, 1, 1), onLight ? Qt::black : Qt::white);
}

// The odd-even rule cuts the inner circle out of the outer one, so the picture stays visible
// around the centre square. Both circles are centred half a point in, the middle of the 1-point
// square at `at`.
void drawHandlePointer(QPainter &p, Point at, bool onLight)
{
    const QPointF c(at.x + 0.5, at.y + 0.5);
    QPainterPath ring;
    ring.setFillRule(Qt::OddEvenFill);
    ring.addEllipse(c, 5.5, 5.5);
    ring.addEllipse(c, 1.5, 1.5);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.fillPath(ring.translated(0, 1), withAlpha(QColor(0x06, 0x12, 0x2E), 0.45 * 0.6));
    p.fillPath(ring, Qt::white);
    p.setPen(QPen(withAlpha(Qt::black, 0.28), 0.75));
    p.setBrush(Qt::NoBrush);
    p.drawPath(ring);
    p.restore();
    centreSquare(p, at, onLight);
}

void drawCrossPointer(QPainter &p, Point at)
{
    const QPointF c(at.x + 0.5, at.y + 0.5);
    const QLineF lines[2] = {{c.x() - 7, c.y(), c.x() + 7, c.y()}, {c.x(), c.y() - 7, c.x(), c.y() + 7}};
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    QPen shadow(withAlpha(Qt::black, 0.3 * 0.6), 2.5, Qt::SolidLine, Qt::RoundCap);
    p.setPen(shadow);
    p.translate(0.5, 0.5);
    p.drawLines(lines, 2);
    p.translate(-0.5, -0.5);
    p.setPen(QPen(withAlpha(Qt::white, 0.65), 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLines(lines, 2);
    p.setPen(QPen(QColor(0x1C, 0x1C, 0x1E), 1, Qt::SolidLine, Qt::RoundCap));
    p.drawLines(lines, 2);
    p.restore();
}

} // namespace

// The walk over the pieces must match choiceTargets: both start 9 points in and advance by
// pieceWidth and gapAfter, or the target rectangles would part from what is drawn.
void drawRow(QPainter &p, const ReadoutRow &row, const Rect &r)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.fillPath(continuousRoundedRect(r.toQt(), 7), Theme::glass());
    p.setPen(QPen(withAlpha(Qt::white, 0.16), 0.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(continuousRoundedRect(r.insetBy(0.25, 0.25).toQt(), 6.75));

    double x = r.minX() + 9;
    const double m = r.midY();
    for (const ReadoutPiece &piece : row.pieces) {
        const double w = OverlayReadouts::pieceWidth(piece);
        if (const auto *t = std::get_if<TextPiece>(&piece)) {
            drawText(p, x, m, *t);
        } else if (const auto *c = std::get_if<ChipsPiece>(&piece)) {
            double cx = x;
            for (const QString &k : c->keys) {
                const double cw = OverlayLegend::chipWidth(k, 18);
                LegendPainter::drawKeyChip(p, k, false, Rect(cx, m - 9, cw, 18));
                cx += cw + 3;
            }
        } else if (const auto *c = std::get_if<ChoicePiece>(&piece)) {
            if (c->on)
                p.fillPath(continuousRoundedRect(QRectF(x, m - 10, w, 20), 5), Theme::foreground());
            // Across a choice there are 2 points, the chip, 5 points, the label and 7 left over:
            // the 14 that pieceWidth adds.
            const double cw = OverlayLegend::chipWidth(c->key, 16);
            LegendPainter::drawKeyChip(p, c->key, c->on, Rect(x + 2, m - 8, cw, 16));
            OverlayText::draw(p, {x + 2 + cw + 5, m - OverlayText::height(OverlayFont::digitsMedium) / 2}, c->label,
                              OverlayFont::digitsMedium, c->on ? Theme::ink() : Theme::secondary());
        } else if (std::holds_alternative<RulePiece>(piece)) {
            p.fillRect(QRectF(x, m - 7, 1, 14), withAlpha(Qt::white, 0.16));
        } else if (std::holds_alternative<DisplayIconPiece>(piece)) {
            LegendPainter::drawDisplaysIcon(p, false, Rect(x, m - 8, 30, 16));
        }
        x += w + OverlayReadouts::gapAfter(piece);
    }
    p.restore();
}

void drawCluster(QPainter &p, const PointerCluster &c, const OverlaySession &s, const DisplayInfo &view)
{
    if (c.loupe)
        drawLoupe(p, *c.loupe, c.p, s, view);
    for (const PlacedRow &r : c.rows)
        drawRow(p, r.row, r.frame);
    // Last, so that neither the loupe nor the rows cover the marker.
    drawPointer(p, c.p, s, view);
}

void drawTag(QPainter &p, const ReadoutTag &tag, const QList<DisplayInfo> &displays, std::uint32_t view)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    const Rect r = tag.rect();
    p.fillPath(continuousRoundedRect(r.toQt(), 7), Theme::glass());
    double x = r.minX() + 10;
    if (tag.withMap) {
        drawDisplayMap(p, displays, view, Rect(x, r.midY() - 6, 30, 12));
        // The map takes 30 points and a gap of 8, the same 38 that ReadoutTag::width adds for it.
        x += 38;
    }
    for (const TextPiece &t : tag.pieces) {
        drawText(p, x, r.midY(), t);
        x += OverlayText::width(t.text, t.font) + 8;
    }
    p.restore();
}

void drawDisplayMap(QPainter &p, const QList<DisplayInfo> &displays, std::uint32_t view, const Rect &m)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    for (const MapDisplay &d : OverlayReadouts::displayMap(displays, view, m)) {
        const QPainterPath shape = continuousRoundedRect(d.rect.toQt(), 1.5);
        if (d.isThis) {
            p.fillPath(shape, Theme::foreground());
        } else {
            p.setPen(QPen(Theme::secondary(), 1));
            p.setBrush(Qt::NoBrush);
            p.drawPath(shape);
        }
    }
    p.restore();
}

void drawPointer(QPainter &p, Point at, const OverlaySession &s, const DisplayInfo &view)
{
    const CrosshairStyleKind style = s.options.crosshair;
    // The cross carries its own light and dark strokes, so the picture under it need not be
    // sampled.
    if (style == CrosshairStyleKind::cross) {
        drawCrossPointer(p, at);
        return;
    }
    const bool onLight = OverlayReadouts::pointerIsOnLight(s, view, at);
    if (style == CrosshairStyleKind::handle) {
        drawHandlePointer(p, at, onLight);
        return;
    }
    const auto arms = CrosshairGeometry::armPaths(OverlayReadouts::pointerArms(s), at.x, at.y, 1);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    // The marks under the arms are finished for every arm before the first arm is drawn; in one
    // loop the rim of a later arm could cover an earlier one. White arms get a shadow moved by one
    // point, the others a light rim one point wide.
    for (const Rect &a : arms.arms) {
        if (style == CrosshairStyleKind::white)
            p.fillRect(a.offsetBy(1, 1).toQt(), withAlpha(Qt::black, 0.35));
        else
            p.fillRect(a.insetBy(-1, -1).toQt(), withAlpha(Qt::white, 0.35));
    }
    for (const Rect &a : arms.arms)
        p.fillRect(a.toQt(), style == CrosshairStyleKind::white ? QColor(Qt::white) : withAlpha(Qt::black, 0.5));
    p.restore();
    centreSquare(p, at, onLight);
}

// Layers go from the disc's shadow and black ground through the picture, selection and grid to the
// rims. The disc stays black where the still does not reach or where there is none.
void drawLoupe(QPainter &p, const Rect &l, Point at, const OverlaySession &s, const DisplayInfo &view)
{
    using namespace OverlayReadouts;
    const double b = view.scale;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    paintShadow(p, l.toQt(), l.width() / 2, ThemeShadow{10, 30, 0.45});
    const QPainterPath disc = circle(l);
    p.fillPath(disc, Qt::black);
    // Holds until setClipping(false) below; the square picture, the dim and the grid are cut to
    // the disc by it.
    p.setClipPath(disc);

    if (const auto still = s.stills.find(view.id); still != s.stills.end()) {
        const QImage &image = still->second.image;
        if (const auto cut = loupeCut(image.size(), at, b, l)) {
            // Smoothing would blur neighbouring pixels into each other; each is to show as a plain
            // square.
            p.setRenderHint(QPainter::SmoothPixmapTransform, false);
            p.drawImage(cut->target.toQt(), image, QRectF(cut->pixels));
        }
    }

    if (s.selection && s.selection->width() > 0 && s.selection->height() > 0) {
        // From global points to points of this view, then to its device pixels: with a view
        // starting at 1920 and a scale of 2, a left edge at 2000 becomes 80 and then 160.
        const Rect inView = s.selection->standardized().offsetBy(-view.frame.minX(), -view.frame.minY());
        const Rect devicePixels(inView.minX() * b, inView.minY() * b, inView.width() * b, inView.height() * b);
        QPainterPath dim;
        // Odd-even fills the loupe without the selection. Parts of the selection beyond the loupe
        // are filled too, and the clip removes them.
        dim.setFillRule(Qt::OddEvenFill);
        dim.addRect(l.toQt());
        dim.addRect(toLoupe(devicePixels, at, b, l).toQt());
        p.fillPath(dim, Theme::scrim());
        const Rect clip(0, 0, view.frame.width() * b, view.frame.height() * b);
        const auto segments =
            CrosshairGeometry::segments(s.options.crosshair, std::nullopt, clip, devicePixels, 1, b);
        const auto colors = OverlayHighlight::outlineColors(s.options.crosshair);
        p.setRenderHint(QPainter::Antialiasing, false);
        for (const Rect &r : segments.underLines)
            p.fillRect(toLoupe(r, at, b, l).toQt(), colors.under);
        for (const Rect &r : segments.lines)
            p.fillRect(toLoupe(r, at, b, l).toQt(), colors.line);
        p.setRenderHint(QPainter::Antialiasing, true);
    }

    const QColor grid = withAlpha(Qt::black, 0.18);
    for (int i = 0; i < loupePixels; ++i) {
        p.fillRect(QRectF(l.minX() + loupeZoom * i, l.minY(), 1, l.height()), grid);
        p.fillRect(QRectF(l.minX(), l.minY() + loupeZoom * i, l.width(), 1), grid);
    }
    // The two frames sit outside the pointer's cell, black from 0 to 1 point away and white from 1
    // to 2, so one of them stands out on light and dark pixels alike.
    const Rect c = loupeCentre(l);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::black, 1));
    p.drawRect(c.insetBy(-0.5, -0.5).toQt());
    p.setPen(QPen(Qt::white, 1));
    p.drawRect(c.insetBy(-1.5, -1.5).toQt());

    // The rims are stroked unclipped, at 0 to 1 and 1 to 2 points inside the edge of the disc.
    p.setClipping(false);
    p.setPen(QPen(withAlpha(Qt::black, 0.6), 1));
    p.drawEllipse(l.insetBy(0.5, 0.5).toQt());
    p.setPen(QPen(withAlpha(Theme::foreground(), 0.9), 1));
    p.drawEllipse(l.insetBy(1.5, 1.5).toQt());
    p.restore();
}

} // namespace ReadoutPainter
