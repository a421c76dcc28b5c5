/*
 * Paints a numbered badge: two shadowed pills, a ring, the pill once more, then the number on top.
 * stepBadgeRect fixes the place and size from which the rest is derived, and inkCentreX measures
 * the number so that it is centred by what is seen rather than by its outline's box. The overload
 * taking a MarkPass forwards steps and ignores other kinds.
 */
#include "export/stepbadge.h"

#include "export/labelchips.h"
#include "export/strokes.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace AnnotationRenderer {

namespace {

const QColor kDarkBadgeText(22, 23, 27);

// An ink raster larger than this (a number thousands of digits long) is not measured.
constexpr double kMaxInkRasterSide = 16384;

double capHeight(const LabelFont &font)
{
    const int layoutSize = font.font.pixelSize();
    if (layoutSize <= 0)
        return 0;
    // The metrics belong to the integer layout size; the ratio brings them to `size`: a height of
    // 14 laid out at 20 becomes 7 for size 10.
    return QFontMetricsF(font.font).capHeight() * font.size / layoutSize;
}

} // namespace

Rect stepBadgeRect(qint64 number, const Mark &mark, Point centre, double u)
{
    const double h = roundHalfAway(mark.weight.stepDiameter() * u);
    const double w = number <= 9 ? h : roundHalfAway(1.42 * h);
    return Rect(roundHalfAway(centre.x - w / 2), roundHalfAway(centre.y - h / 2), w, h);
}

std::optional<double> inkCentreX(const TextLine &line)
{
    const QRectF b = line.glyphs.boundingRect();
    // Written as !(… > 0) so that NaN is refused along with empty boxes.
    if (!(b.width() > 0) || !(b.height() > 0) || b.width() > kMaxInkRasterSide / 8
        || b.height() > kMaxInkRasterSide / 8)
        return std::nullopt;
    QImage raster(int(std::ceil(8 * b.width())) + 2, int(std::ceil(8 * b.height())) + 2, QImage::Format_Grayscale8);
    if (raster.isNull())
        return std::nullopt;
    raster.fill(0);
    {
        QPainter p(&raster);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(8, 8);
        // An eighth of a unit is one raster pixel, the margin that the + 2 above leaves for
        // antialiased edges.
        p.translate(0.125 - b.left(), 0.125 - b.top());
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        QPainterPath glyphs = line.glyphs;
        glyphs.setFillRule(Qt::WindingFill);
        p.drawPath(glyphs);
    }
    double s = 0;
    double t = 0;
    for (int y = 0; y < raster.height(); ++y) {
        const uchar *row = raster.constScanLine(y);
        for (int x = 0; x < raster.width(); ++x) {
            s += double(x) * row[x];
            t += row[x];
        }
    }
    if (t == 0)
        return std::nullopt;
    // Adding 0.5 takes the pixel's centre, then the scale and the margin are undone: s / t = 39.5
    // with left = 2 gives 5 + 2 - 0.125 = 6.875.
    return (s / t + 0.5) * 0.125 + b.left() - 0.125;
}

void drawStep(qint64 number, const Mark &mark, QPainter &painter, Point centre, double u, RenderStatus &status)
{
    const Rect badge = stepBadgeRect(number, mark, centre, u);
    if (!badge.isFinite())
        return;
    const double h = badge.height();
    const QRectF b = badge.toQt();
    QPainterPath pill;
    pill.addRoundedRect(b, h / 2, h / 2);
    const QColor color = cgColor(mark.rgb(), 1);

    for (const auto &[dy, blur, alpha] : {std::tuple{0.5 * u, u, 0.3}, std::tuple{2 * u, 5 * u, 0.16}}) {
        drawWithShadow(painter, status, dropShadow(painter, dy, blur, alpha), b, [&](QPainter &p) {
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawPath(pill);
        });
    }

    painter.save();
    painter.setPen(Qt::NoPen);
    const QRectF outer = b.adjusted(-u, -u, u, u);
    QPainterPath ring;
    ring.addRoundedRect(outer, std::min(outer.width() / 2, h / 2 + u), std::min(outer.height() / 2, h / 2 + u));
    ring.addPath(pill);
    // Even-odd leaves only the band of width u between the two outlines, so the ring's colour
    // stays off the pill.
    ring.setFillRule(Qt::OddEvenFill);
    painter.setBrush(isWhiteWithoutHex(mark) ? haloColor() : cgColor(0xFFFFFF, 0.9));
    painter.drawPath(ring);
    painter.setBrush(color);
    painter.drawPath(pill);
    painter.restore();

    const LabelFont font = labelFont(h / 2, 0.35);
    const TextLine text =
        layoutLine(QString::number(number), font, mark.prefersDarkText() ? kDarkBadgeText : QColor(Qt::white), 0);
    if (text.isEmpty())
        return;
    // Ink too large to measure falls back to the middle of the outline's box.
    const double inkX = inkCentreX(text).value_or(text.glyphs.boundingRect().center().x());
    text.draw(painter, {badge.midX() - inkX, badge.midY() + capHeight(font) / 2});
}

void drawStep(const MarkPass &pass)
{
    if (const auto *step = pass.mark.kind.get<MarkKind::Step>())
        drawStep(pass.stepNumber, pass.mark, pass.painter, step->center, pass.u, pass.status);
}

} // namespace AnnotationRenderer
