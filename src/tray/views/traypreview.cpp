/*
 * Draws the preview card of one capture, an image above a one-line caption, and works out the
 * card's size and place. size() and paint() both build on imageHeight() and captionHeight(), so a
 * card of that size holds the two parts exactly; a change to the spacing in one must be made in
 * the other. captionLayout() settles which parts of the caption fit before any are drawn.
 * visibleArea() and place() are plain geometry, the first finding a screen area of the kind the
 * second keeps a preview within.
 */
#include "tray/views/traypreview.h"

#include "tray/views/capturecell.h"
#include "tray/views/traycomponents.h"
#include "ui/capturethumb.h"
#include "ui/material.h"
#include "ui/theme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

MaterialBackground background(bool shadow)
{
    return MaterialBackground{ThemeMaterial::preview(), TrayPreview::cornerRadius, shadow};
}

QFont captionFont(QFont::Weight weight = QFont::Normal) { return Theme::font(12, weight); }

// The side inset narrows the caption's line at both ends; the bottom one is counted in
// captionHeight() but taken off again for the line itself.
constexpr qreal kCaptionSide = 6;
constexpr qreal kCaptionBottom = 4;

} // namespace

QMarginsF TrayPreview::shadowInsets()
{
    static const QMarginsF insets = background(true).shadowInsets();
    return insets;
}

// Scales the capture to imageWidth and caps the result there, so the image is at most square: a
// 2:1 capture gets half of imageWidth, a 1:2 one is cut from twice to once. The width check also
// guards the division.
qreal TrayPreview::imageHeight(const std::optional<CaptureRecord> &record)
{
    if (!record || record->pixelWidth < 1)
        return 156;
    const double h = std::round(double(record->pixelHeight) * imageWidth / double(record->pixelWidth));
    return std::min(h, imageWidth);
}

// Missing parts come back as empty strings, which captionLayout() gives no width and paint()
// skips.
TrayPreview::Caption TrayPreview::caption(const std::optional<CaptureRecord> &record)
{
    if (!record)
        return {};
    return {record->sourceApp.value_or(QString()), trayShortTime(record->takenAt)};
}

QString TrayPreview::reviewHint()
{
    return QObject::tr("opens in review");
}

// The key cap can be taller than the text, so the larger one counts: a text line of 15 and a cap
// of 18 give 18 + 4 = 22.
qreal TrayPreview::captionHeight()
{
    const qreal line = std::max(std::ceil(QFontMetricsF(captionFont()).height()),
                                TrayComponents::keyCapSize(keyText()).height());
    return line + kCaptionBottom;
}

QSizeF TrayPreview::size(const std::optional<CaptureRecord> &record)
{
    return QSizeF(width, padding + imageHeight(record) + spacing + captionHeight() + padding);
}

// `card` must have the size that size() gives for the same record, as nothing here adapts to
// another height.
void TrayPreview::paint(QPainter &p, const QRectF &card, const std::optional<CaptureRecord> &record,
                        const QImage *thumbnail, bool shadow)
{
    background(shadow).paint(p, card, [&](QPainter &q) {
        const QRectF inner = card.adjusted(padding, padding, -padding, -padding);
        const QRectF image(inner.topLeft(), QSizeF(imageWidth, imageHeight(record)));
        CaptureThumb::paint(q, image, imageRadius, thumbnail, false);

        const QRectF line(inner.left() + kCaptionSide, image.bottom() + spacing, inner.width() - 2 * kCaptionSide,
                          captionHeight() - kCaptionBottom);
        const CaptionLayout l = captionLayout(caption(record), line);
        const auto text = [&](const QRectF &at, const QString &words, const QFont &font, const QColor &colour) {
            // Parts that captionLayout() dropped have an empty rectangle and end here.
            if (at.isEmpty() || words.isEmpty())
                return;
            q.setFont(font);
            q.setPen(colour);
            q.drawText(at, Qt::AlignLeft | Qt::AlignVCenter, words);
        };
        text(l.source, l.shownSource, captionFont(QFont::Medium), Theme::foreground());
        text(l.time, l.shownTime, captionFont(), Theme::tertiary());
        if (!l.key.isEmpty()) {
            const TrayElement key = TrayComponents::keyCap(QStringLiteral("key"), l.key.topLeft(), keyText());
            key.paint(q, TrayPaintState{key.frame});
        }
        text(l.hint, reviewHint(), captionFont(), Theme::tertiary());
    });
}

// Parts give way in a fixed order: the hint, then the key, then the source's text, and the time
// last. The hint is never shown without the key.
TrayPreview::CaptionLayout TrayPreview::captionLayout(const Caption &caption, const QRectF &line)
{
    constexpr qreal groupGap = 8; // the spacer at its least, and the row's spacing
    const QFontMetricsF sourceMetrics(captionFont(QFont::Medium));
    const QFontMetricsF metrics(captionFont());
    const qreal sourceW = caption.source.isEmpty() ? 0 : std::ceil(sourceMetrics.horizontalAdvance(caption.source));
    const qreal timeW = caption.time.isEmpty() ? 0 : std::ceil(metrics.horizontalAdvance(caption.time));
    const qreal between = sourceW > 0 && timeW > 0 ? spacing : 0;
    const QSizeF cap = TrayComponents::keyCapSize(keyText());
    const qreal hintW = std::ceil(metrics.horizontalAdvance(reviewHint()));
    const qreal leading = sourceW + between + timeW;

    bool showKey = true;
    bool showHint = true;
    // Both lambdas read the flags as they stand, so the second check measures the line without the
    // hint. With a leading width of 100 and a cap of 18, the key alone needs 100 + 8 + 18 = 126.
    const auto trailing = [&] { return showKey ? cap.width() + (showHint ? spacing + hintW : 0) : 0; };
    const auto fits = [&] { return leading + (showKey ? groupGap + trailing() : 0) <= line.width(); };
    if (!fits())
        showHint = false;
    if (!fits())
        showKey = false;

    CaptionLayout out;
    // The trailing parts are placed from the right end inwards; `right` ends up as the limit for
    // source and time.
    qreal right = line.right();
    if (showHint) {
        out.hint = QRectF(right - hintW, line.top(), hintW, line.height());
        right = out.hint.left() - spacing;
    }
    if (showKey) {
        out.key = QRectF(QPointF(right - cap.width(), line.center().y() - cap.height() / 2), cap);
        right = out.key.left() - groupGap;
    }
    // The time keeps its whole width; the source takes what is left before it.
    const qreal room = std::max<qreal>(0, right - line.left());
    const qreal timeShown = std::min(timeW, room);
    // With a room of 100 and a time of 40, the source gets 60 less `between`. Once the time itself
    // is cut, this is 0 and the source goes.
    const qreal sourceRoom = std::max<qreal>(0, room - timeShown - between);
    qreal x = line.left();
    if (sourceW > 0 && sourceRoom > 0) {
        // The half point of slack keeps rounding from eliding a text that just fits; the minimum
        // below keeps the rectangle within its room.
        out.shownSource = sourceMetrics.elidedText(caption.source, Qt::ElideRight, sourceRoom + 0.5);
        const qreal w = std::min(sourceRoom, std::ceil(sourceMetrics.horizontalAdvance(out.shownSource)));
        out.source = QRectF(x, line.top(), w, line.height());
        x = out.source.right() + between;
    }
    if (timeW > 0 && timeShown > 0) {
        out.shownTime = timeShown < timeW ? metrics.elidedText(caption.time, Qt::ElideRight, timeShown + 0.5) : caption.time;
        out.time = QRectF(x, line.top(), timeShown, line.height());
    }
    return out;
}

// A card wider than it is tall gets the preview below or above, any other beside it, on the side
// with more room; ties go below or left. With 10 free below and 950 above, it goes above.
QPointF TrayPreview::place(QSizeF size, const QRectF &anchor, const QRectF &card, const QRectF &visible)
{
    qreal x = 0, y = 0;
    if (card.width() > card.height()) {
        const qreal below = visible.bottom() - card.bottom();
        const qreal above = card.top() - visible.top();
        y = below >= above ? card.bottom() + gap : card.top() - gap - size.height();
        x = anchor.center().x() - size.width() / 2;
    } else {
        const qreal left = card.left() - visible.left();
        const qreal right = visible.right() - card.right();
        x = left >= right ? card.left() - gap - size.width() : card.right() + gap;
        y = anchor.center().y() - size.height() / 2;
    }
    // A preview larger than the area keeps its right edge, and its top, on it.
    x = std::min(std::max(x, visible.left()), visible.right() - size.width());
    // The top is applied last and so wins: a preview of 400 in an area from 0 to 300 first gets
    // -100, then 0.
    y = std::max(std::min(y, visible.bottom() - size.height()), visible.top());
    return QPointF(x, y);
}

// The first display in the list that the card touches decides, even if more of the card lies on
// another. Without any display the card itself serves as the area.
QRectF TrayPreview::visibleArea(const QList<PlatformDisplay> &displays,
                                const std::optional<PlatformDisplay> &mainDisplay, const QRectF &card)
{
    const Rect c = Rect::fromQt(card);
    for (const PlatformDisplay &d : displays) {
        if (d.frame.intersects(c))
            return d.visibleFrame().toQt();
    }
    if (mainDisplay)
        return mainDisplay->visibleFrame().toQt();
    return card;
}
