/*
 * Computes the card's texts, widths and rectangles from font metrics and fixed distances, keeping
 * no state. fittingWidth gives a view width with room for the widest hint, panelFrame places a
 * window of that width on the screen, and compute lays out the card inside it. cardWidth and
 * compute use the same distances and must change together.
 */
#include "menubar/copiedmessagelayout.h"

#include "ui/theme.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace CopiedMessageLayout {

namespace {
qreal textWidth(const QString &text, qreal size, QFont::Weight weight)
{
    return QFontMetricsF(Theme::font(size, weight)).horizontalAdvance(text);
}
} // namespace

QString hintText(Hint hint)
{
    switch (hint) {
    case Hint::dragging:
        return QStringLiteral("Drop it in any app");
    case Hint::pictureHovered:
        return QStringLiteral("Drag it into any app");
    case Hint::atRest:
        break;
    }
    return QStringLiteral("Paste with Ctrl+V or drag it");
}

Hint hintFor(bool isDragging, bool pictureHovered)
{
    if (isDragging)
        return Hint::dragging;
    return pictureHovered ? Hint::pictureHovered : Hint::atRest;
}

qreal titleWidth()
{
    return textWidth(QStringLiteral("Copied"), 13, QFont::DemiBold);
}

qreal hintWidth(Hint hint)
{
    return textWidth(hintText(hint), 13, QFont::Medium);
}

qreal reviewButtonWidth()
{
    return std::ceil(textWidth(QStringLiteral("Review"), 12, QFont::Medium) + 20);
}

qreal cardWidth(Hint hint, bool withReview)
{
    // 94 is the title's offset in compute: 8 to the slot, 46 for the slot, 40 to the title. The
    // last 16 is the right margin.
    return titleWidth() + 94 + 12 + hintWidth(hint) + (withReview ? reviewButtonWidth() + 16 : 0) + 16;
}

int fittingWidth(bool showsReview)
{
    qreal widest = 0;
    for (Hint h : {Hint::atRest, Hint::pictureHovered, Hint::dragging})
        widest = std::max(widest, cardWidth(h, showsReview));
    // Leaves about 48 on each side of the widest card once compute centres it.
    return int(std::ceil(widest + 96));
}

Geometry compute(qreal viewWidth, bool isDragging, bool showsReview)
{
    Geometry g;
    const bool withReview = showsReview && !isDragging;
    // At rest and with the picture hovered the card keeps one width: a
    // narrower hovered card would move the thumbnail out from under the
    // pointer, which would end the hover and move it back, over and over.
    const qreal w = roundHalfAway(
        isDragging ? cardWidth(Hint::dragging, withReview)
                   : std::max(cardWidth(Hint::atRest, withReview), cardWidth(Hint::pictureHovered, withReview)));
    g.card = QRectF(roundHalfAway((viewWidth - w) / 2), shadowRoom, w, cardHeight);
    const qreal midY = g.card.center().y();
    g.slot = QRectF(g.card.left() + 8, midY - 15, 46, 30);
    g.check = QRectF(g.slot.right() + 12, midY - 8, 16, 16);
    g.titleX = g.slot.right() + 40;
    g.hintX = g.titleX + titleWidth() + 12;
    if (withReview) {
        const qreal r = reviewButtonWidth();
        g.review = QRectF(g.card.right() - 16 - r, midY - 13, r, 26);
    }
    return g;
}

Rect panelFrame(const Rect &screen, int width, bool atTop)
{
    const double x = roundHalfAway(screen.midX() - width / 2.0);
    // The distances to the screen's edges, 44 and 28, are the card's, not the window's; hence
    // shadowRoom is subtracted below.
    const double cardTop = atTop ? screen.minY() + 44 : screen.maxY() - 28 - cardHeight;
    return Rect(x, cardTop - shadowRoom, width, viewHeight);
}

// Divides by the scale, then shrinks to fit 110 by 72, never enlarging. 2000 x 1000 pixels at
// scale 2 become 1000 x 500, f is 0.11 and the result 110 x 55. The minimum of 8 per side can
// change a thin picture's proportions.
QSize dragImageSize(QSize pixels, double scale)
{
    const double s = scale > 0 ? scale : 1;
    const double w = pixels.width() / s;
    const double h = pixels.height() / s;
    double f = 1;
    if (w > 1)
        f = std::min(f, 110 / w);
    if (h > 1)
        f = std::min(f, 72 / h);
    return QSize(int(std::max(8.0, roundHalfAway(w * f))), int(std::max(8.0, roundHalfAway(h * f))));
}

// Keeps the press point's relative place: 23 into a slot 46 wide gives 55 in an image 110 wide. An
// empty slot gives (0, 0), avoiding a division by zero.
QPointF dragHotSpot(QPointF down, const QRectF &slot, QSize imageSize)
{
    if (slot.isEmpty())
        return {};
    return QPointF(imageSize.width() * (down.x() - slot.left()) / slot.width(),
                   imageSize.height() * (down.y() - slot.top()) / slot.height());
}

} // namespace CopiedMessageLayout
