#pragma once

#include "model/capturerecord.h"
#include "platform/displays.h"

#include <QImage>
#include <QList>
#include <QMarginsF>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;

// The hover preview's card: the capture at 250 points wide over a caption
// line (source application, time taken, and that Space opens it in review),
// drawn on the preview material with its shadow around it.
class TrayPreview
{
public:
    static constexpr qreal width = 256;
    static constexpr qreal imageWidth = 250;
    static constexpr qreal padding = 3;
    static constexpr qreal spacing = 6;
    static constexpr qreal cornerRadius = 10;
    static constexpr qreal imageRadius = 7;
    static constexpr qreal gap = 12; // card to preview

    struct Caption
    {
        QString source; // empty: none
        QString time; // empty: no record
    };

    // Room around the card for its drawn shadow: 26 above, 40 at the
    // sides, 54 below.
    [[nodiscard]] static QMarginsF shadowInsets();
    // The record's aspect at 250 wide, rounded, at most 250; 156 without a
    // record or a width.
    [[nodiscard]] static qreal imageHeight(const std::optional<CaptureRecord> &record);
    [[nodiscard]] static Caption caption(const std::optional<CaptureRecord> &record);
    [[nodiscard]] static QString keyText() { return QStringLiteral("space"); }
    [[nodiscard]] static QString reviewHint();
    [[nodiscard]] static qreal captionHeight();
    // Where the caption's parts stand on a line: the source and the time at
    // the leading end, the key cap and the hint at the trailing end. Where the
    // line cannot hold them all, the hint's words give way first, then the key
    // cap, then the source is shortened; the time is cut only when it alone
    // does not fit. An empty rectangle: that part is not shown.
    struct CaptionLayout
    {
        QRectF source, time, key, hint;
        QString shownSource, shownTime;
    };
    [[nodiscard]] static CaptionLayout captionLayout(const Caption &caption, const QRectF &line);
    // The card, without the shadow's room.
    [[nodiscard]] static QSizeF size(const std::optional<CaptureRecord> &record);

    // Draws the card at `card` (with its shadow outside it when `shadow`).
    static void paint(QPainter &p, const QRectF &card, const std::optional<CaptureRecord> &record,
                      const QImage *thumbnail, bool shadow);

    // Where the preview of `size` goes beside the tray `card`, near the
    // hovered `anchor`, inside `visible`; all in global points, y down.
    [[nodiscard]] static QPointF place(QSizeF size, const QRectF &anchor, const QRectF &card, const QRectF &visible);
    // The visible frame of the first display (in the given order) the card
    // meets, else the main display's, else the card itself.
    [[nodiscard]] static QRectF visibleArea(const QList<PlatformDisplay> &displays,
                                            const std::optional<PlatformDisplay> &mainDisplay, const QRectF &card);
};
