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

constexpr qreal kCaptionSide = 6;
constexpr qreal kCaptionBottom = 4;

} // namespace

QMarginsF TrayPreview::shadowInsets()
{
    static const QMarginsF insets = background(true).shadowInsets();
    return insets;
}

qreal TrayPreview::imageHeight(const std::optional<CaptureRecord> &record)
{
    if (!record || record->pixelWidth < 1)
        return 156;
    const double h = std::round(double(record->pixelHeight) * imageWidth / double(record->pixelWidth));
    return std::min(h, imageWidth);
}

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

void TrayPreview::paint(QPainter &p, const QRectF &card, const std::optional<CaptureRecord> &record,
                        const QImage *thumbnail, bool shadow)
{
    background(shadow).paint(p, card, [&](QPainter &q) {
        const QRectF inner = card.adjusted(padding, padding, -padding, -padding);
        const QRectF image(inner.topLeft(), QSizeF(imageWidth, imageHeight(record)));
        CaptureThumb::paint(q, image, imageRadius, thumbnail, false);

        const QRectF line(inner.left() + kCaptionSide, image.bottom() + spacing, inner.width() - 2 * kCaptionSide,
                          captionHeight() - kCaptionBottom);
        // Trailing: the key cap and the hint.
        const QString hint = reviewHint();
        const qreal hintWidth = QFontMetricsF(captionFont()).horizontalAdvance(hint);
        q.setFont(captionFont());
        q.setPen(Theme::tertiary());
        q.drawText(QRectF(line.right() - hintWidth - 1, line.top(), hintWidth + 1, line.height()),
                   Qt::AlignRight | Qt::AlignVCenter, hint);
        const QSizeF cap = TrayComponents::keyCapSize(keyText());
        const TrayElement key = TrayComponents::keyCap(
            QStringLiteral("key"), QPointF(line.right() - hintWidth - spacing - cap.width(), line.center().y() - cap.height() / 2),
            keyText());
        key.paint(q, TrayPaintState{key.frame});
        const qreal trailingLeft = key.frame.left() - 8;

        // Leading: the source application and the time, cut at the trailing part.
        const Caption c = caption(record);
        qreal x = line.left();
        auto text = [&](const QString &s, const QFont &font, const QColor &colour) {
            if (s.isEmpty() || x >= trailingLeft)
                return;
            const QFontMetricsF m(font);
            const QString shown = m.elidedText(s, Qt::ElideRight, trailingLeft - x);
            q.setFont(font);
            q.setPen(colour);
            q.drawText(QRectF(x, line.top(), trailingLeft - x, line.height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
            x += m.horizontalAdvance(shown) + spacing;
        };
        text(c.source, captionFont(QFont::Medium), Theme::foreground());
        text(c.time, captionFont(), Theme::tertiary());
    });
}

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
    y = std::max(std::min(y, visible.bottom() - size.height()), visible.top());
    return QPointF(x, y);
}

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
