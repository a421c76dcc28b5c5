/*
 * Paints the overlays in widget coordinates: a canvas point is multiplied by the view scale and
 * added to the image rectangle's origin. Line widths, margins and chip sizes are plain view points
 * after that, so they keep their size at any zoom. Texts and places come from functions of their
 * own, such as cropSizeTexts() and rotationAnchor(), and the draw functions paint from their
 * results. Painter changes sit between save() and restore(), so none reach what is painted next.
 */
#include "review/canvas/canvaspainter.h"

#include "export/drawingkit.h"
#include "export/labelchips.h"
#include "review/canvas/canvastext.h"
#include "review/editor/reviewcontroller.h"
#include "ui/material.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

// What is drawn in view points over everything: the crop tool's overlay, the
// angle readout of a turning mark and the colour picker's loupe.

namespace {

const QColor kDim = QColor::fromRgbF(10 / 255.f, 10 / 255.f, 12 / 255.f, 0.6f);
const QColor kChipFill = QColor::fromRgbF(0x1C / 255.f, 0x1C / 255.f, 0x1E / 255.f, 0.86f);
const QColor kChipText(0xF5, 0xF5, 0xF7);
const QColor kChipSecondText(0x98, 0x98, 0x9D);
constexpr double kLoupeSide = 108;
constexpr double kLoupeZoom = 12;
const ThemeShadow kLoupeShadow{10, 30, 0.45};

QString roundedInteger(double v)
{
    return QString::number(qint64(std::round(v)));
}

} // namespace

std::pair<QString, QString> CanvasPainter::cropSizeTexts(const Rect &d, double cs)
{
    const QString times = QStringLiteral(" \u00D7 ");
    // The draft is in pixels, and the capture scale turns it into points: 300 pixels at scale 2
    // read as 150 pt.
    return {roundedInteger(d.width() / cs) + times + roundedInteger(d.height() / cs) + QStringLiteral(" pt"),
            roundedInteger(d.width()) + times + roundedInteger(d.height()) + QStringLiteral(" px")};
}

std::optional<QRectF> CanvasPainter::cropSizeChipRect(const QRectF &c, double pointsWidth, double pixelsWidth)
{
    // A gap of 8 lies between the texts and 9 at each end. Texts 80 and 90 wide make a chip of
    // 196.
    const double width = std::ceil(pointsWidth) + 8 + std::ceil(pixelsWidth) + 18;
    const QRectF chip(c.right() - 7 - width, c.bottom() - 36, width, 24);
    // The chip must keep more than 4 points from the crop's left and top edges, or it is left out.
    // A chip of 196 needs a crop wider than 207 and, at any width, higher than 40.
    if (chip.left() > c.left() + 4 && chip.top() > c.top() + 4)
        return chip;
    return std::nullopt;
}

void CanvasPainter::drawCropOverlay(QPainter &p, const CanvasPass &pass)
{
    const ReviewController &c = pass.controller;
    const QImage &rendered = c.rendered();
    // Without a draft the whole image counts as the crop. A draft still being dragged may have
    // negative sides, hence the standardizing.
    const Rect d = c.cropDraft().value_or(Rect(0, 0, rendered.width(), rendered.height())).standardized();
    const Rect &r = pass.imageRect;
    const double s = pass.viewScale;
    const QRectF shown(r.minX() + d.minX() * s, r.minY() + d.minY() * s, d.width() * s, d.height() * s);

    p.save();
    p.setPen(Qt::NoPen);
    QPainterPath plate;
    plate.addRoundedRect(r.toQt(), 4, 4);
    p.setClipPath(plate);
    QPainterPath dim;
    // The crop lies inside both rectangles, so the odd-even rule leaves it clear and dims only
    // what surrounds it.
    dim.setFillRule(Qt::OddEvenFill);
    dim.addRect(r.toQt());
    dim.addRect(shown);
    p.fillPath(dim, kDim);
    p.restore();

    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, 1));
    // Moved out by half the pen's width, so the line runs just outside the crop and covers none of
    // it.
    p.drawRect(shown.adjusted(-0.5, -0.5, 0.5, 0.5));
    QPainterPath brackets;
    const double l = shown.left(), t = shown.top(), rt = shown.right(), b = shown.bottom();
    const auto bracket = [&](QPointF a, QPointF corner, QPointF z) {
        brackets.moveTo(a);
        brackets.lineTo(corner);
        brackets.lineTo(z);
    };
    bracket({l - 8.5, t + 10}, {l - 8.5, t - 8.5}, {l + 10, t - 8.5});
    bracket({rt + 8.5, t + 10}, {rt + 8.5, t - 8.5}, {rt - 10, t - 8.5});
    bracket({l - 8.5, b - 10}, {l - 8.5, b + 8.5}, {l + 10, b + 8.5});
    bracket({rt + 8.5, b - 10}, {rt + 8.5, b + 8.5}, {rt - 10, b + 8.5});
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    p.drawPath(brackets);
    p.restore();

    if (c.showsCropSize())
        drawCropSizeChip(p, pass, d, shown);
}

void CanvasPainter::drawCropSizeChip(QPainter &p, const CanvasPass &pass, const Rect &draft, const QRectF &shown)
{
    const auto [pointsText, pixelsText] = cropSizeTexts(draft, pass.captureScale);
    const CanvasText points(pointsText, CanvasText::monoDigits(12, QFont::DemiBold), kChipText);
    const CanvasText pixels(pixelsText, CanvasText::monoDigits(12, QFont::Medium), kChipSecondText);
    const auto chip = cropSizeChipRect(shown, points.width(), pixels.width());
    if (!chip)
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kChipFill);
    p.drawRoundedRect(*chip, 7, 7);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.16f), 0.5));
    // Moved in by half the pen's width to keep the border within the chip.
    p.drawRoundedRect(chip->adjusted(0.25, 0.25, -0.25, -0.25), 7, 7);
    const double y = chip->center().y() - points.height() / 2;
    points.draw(p, {chip->left() + 9, y});
    // Repeats the padding, rounding and gap that cropSizeChipRect() adds up for the width; change
    // them together.
    pixels.draw(p, {chip->left() + 9 + std::ceil(points.width()) + 8, y});
    p.restore();
}

QString CanvasPainter::rotationText(const Mark &mark)
{
    const qint64 degrees = qint64(std::round(mark.rotation.value_or(0) * 180 / M_PI));
    // Brings the angle into -180 to 179. In C++ the remainder keeps the sign, so 360 is added
    // before the second one: -270 gives -90, then 270, then 90. A half turn reads as -180.
    const qint64 normal = ((degrees + 180) % 360 + 360) % 360 - 180;
    return QString::number(normal) + QStringLiteral("\u00B0");
}

Point CanvasPainter::rotationAnchor(const Mark &mark, const CanvasPass &pass)
{
    const CanvasMeasure measure = pass.measure(&mark);
    double sumX = 0;
    // Starts below any real coordinate, so the first corner always replaces it, even with a
    // negative y.
    double lowest = -std::numeric_limits<double>::infinity();
    for (const Point &corner : cornersOf(measure.selectionFrame(mark))) {
        const Point turned = measure.rotatedPoint(corner, mark);
        sumX += turned.x;
        lowest = std::max(lowest, turned.y);
    }
    const Rect &r = pass.imageRect;
    // The mean x of the four turned corners is the middle of the frame, and the largest y is its
    // lowest point on screen, so the readout hangs below the mark at any angle.
    return {r.minX() + sumX / 4 * pass.viewScale, r.minY() + lowest * pass.viewScale};
}

void CanvasPainter::drawRotationReadout(QPainter &p, const CanvasPass &pass, const Mark &mark)
{
    const CanvasText text(rotationText(mark), CanvasText::monoDigits(11, QFont::DemiBold), kChipText);
    const Point anchor = rotationAnchor(mark, pass);
    const double width = text.width() + 14;
    const QRectF chip(anchor.x - width / 2, anchor.y + 12, width, 22);
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(kChipFill);
    p.drawRoundedRect(chip, 6, 6);
    text.draw(p, {chip.left() + 7, chip.center().y() - text.height() / 2});
    p.restore();
}

void CanvasPainter::drawPickerLoupe(QPainter &p, CanvasPass &pass, Point pointer)
{
    const QImage image = pass.controller.hiddenBaseImage();
    if (image.isNull())
        return;
    const Rect &r = pass.imageRect;
    const QPointF c(r.minX() + pointer.x * pass.viewScale, r.minY() + pointer.y * pass.viewScale);
    const QRectF loupe(c.x() - kLoupeSide / 2, c.y() - kLoupeSide / 2, kLoupeSide, kLoupeSide);
    QPainterPath disc;
    disc.addEllipse(loupe);

    p.save();
    // Painted before the white plate, which covers the shadow's middle.
    paintShadow(p, loupe, kLoupeSide / 2, kLoupeShadow);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPath(disc);
    p.restore();

    // The pixels: only the few around the pointer that lie in the image; the
    // white plate shows past its edges.
    const int px = int(std::floor(pointer.x));
    const int py = int(std::floor(pointer.y));
    // The loupe shows 108 / 12 = 9 pixels across; taking 11 leaves one spare on each side.
    const QRect around = QRect(px - 5, py - 5, 11, 11).intersected(image.rect());
    p.save();
    p.setClipPath(disc);
    p.translate(c);
    p.scale(kLoupeZoom, kLoupeZoom);
    // Puts the centre of the pixel under the pointer at the loupe's centre. The pixels then line
    // up with the grid, and the picture moves in whole pixels as the pointer moves.
    p.translate(-(px + 0.5), -(py + 0.5));
    // Without smoothing each pixel stays a flat square of its own colour.
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.setRenderHint(QPainter::Antialiasing, false);
    if (!around.isEmpty())
        p.drawImage(QRectF(around), image, QRectF(around));
    p.restore();

    p.save();
    p.setClipPath(disc);
    p.setBrush(Qt::NoBrush);
    QPainterPath grid;
    // Ten lines bound nine cells. The step of 12 has to match kLoupeZoom, or the grid would drift
    // off the pixels.
    for (int i = 0; i <= 9; ++i) {
        grid.moveTo(loupe.left() + 12 * i, loupe.top());
        grid.lineTo(loupe.left() + 12 * i, loupe.bottom());
        grid.moveTo(loupe.left(), loupe.top() + 12 * i);
        grid.lineTo(loupe.right(), loupe.top() + 12 * i);
    }
    p.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.12f), 1));
    p.drawPath(grid);
    // The middle cell starts after four others, at 4 × 12 = 48. Its black frame lies just outside
    // it and the white one around that, so one of them shows on any colour.
    const QRectF cell(loupe.left() + 48, loupe.top() + 48, 12, 12);
    p.setPen(QPen(Qt::white, 1));
    p.drawRect(cell.adjusted(-1.5, -1.5, 1.5, 1.5));
    p.setPen(QPen(Qt::black, 1));
    p.drawRect(cell.adjusted(-0.5, -0.5, 0.5, 0.5));
    p.restore();

    p.save();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.6f), 1));
    p.drawEllipse(loupe.adjusted(-0.5, -0.5, 0.5, 0.5));
    p.setPen(QPen(QColor::fromRgbF(0xF5 / 255.f, 0xF5 / 255.f, 0xF7 / 255.f, 0.9f), 1));
    p.drawEllipse(loupe.adjusted(-1.5, -1.5, 1.5, 1.5));
    p.restore();

    // Where no colour can be read, the loupe stays but has no value chip.
    const std::optional<quint32> value = AnnotationRenderer::pixelColor(image, pointer);
    if (!value)
        return;
    const CanvasText text(pass.controller.pickerFormat().text(*value), CanvasText::monospaced(11.5, QFont::Normal),
                          kChipText);
    // The 34 is 8 before the colour square, 12 for it, 6 up to the text and 8 after it.
    const double width = text.width() + 34;
    const QRectF chip(c.x() - width / 2, loupe.bottom() + 8, width, 24);
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(kChipFill);
    p.drawRoundedRect(chip, 7, 7);
    p.setBrush(AnnotationRenderer::cgColor(*value, 1));
    p.drawRoundedRect(QRectF(chip.left() + 8, chip.center().y() - 6, 12, 12), 3, 3);
    text.draw(p, {chip.left() + 26, chip.center().y() - text.height() / 2});
    p.restore();
}
