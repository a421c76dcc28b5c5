#pragma once

#include "tray/controller/traytypes.h"
#include "tray/views/trayelement.h"

#include <QSizeF>

class QImage;
class QPainter;
class TrayScene;
class TrayController;

// The compact trays. Their lengths for their content are what placement
// reads before any view exists.
class MiniTrayView
{
public:
    // The minimised bar's length along its axis (it is 48 thick): the expand
    // button, the current batch's chip and tiles (one tile kept for an empty
    // current batch), the quick shots behind a divider, the older batches
    // behind another; 6 apart, 6 of padding at either end.
    [[nodiscard]] static qreal length(const TrayMiniContent &content, bool vertical);

    static constexpr qreal thickness = 48;
    static constexpr qreal padding = 6;
    static constexpr qreal spacing = 6;
    [[nodiscard]] static QSizeF tileSize(bool vertical);
    [[nodiscard]] static QString expandLabel(int shownCount);
    // The bar at the scene's top-left, 48 thick and as long as its content;
    // what does not fit into `available` scrolls. One stack whichever the
    // axis: its elements keep their keys when the bar turns.
    [[nodiscard]] static TrayElement make(TrayScene &scene, bool vertical, QSizeF available);
    static inline const QString scrollKey = QStringLiteral("mini/scroll");
    // Thumbnails are built only this far beyond the scroller's ends.
    static constexpr qreal buildMargin = 120;
};

// The quick shots of a compact tray as one small tile: a timer over the count.
class MiniQuickShots
{
public:
    [[nodiscard]] static QString countText(int count);
    [[nodiscard]] static QString accessibleLabel(int count);
    // "1 quick shot, gone in 24 h"; without an expiry, the count alone.
    [[nodiscard]] static QString helpText(const TrayController &controller, int count);
    [[nodiscard]] static TrayElement make(const TrayController &controller, QString key, const QRectF &frame,
                                          int count);
};

class NotchTrayView
{
public:
    // The notch card's width for its content, never under 220; placement caps it.
    [[nodiscard]] static qreal width(const TrayMiniContent &content);

    static constexpr qreal tileHeight = 38;
    static constexpr qreal spacing = 10;
    static constexpr qreal leading = 14;
    static constexpr qreal bottom = 12;
    // Below the top panel (or notch) of the tray's screen, 36 without one.
    [[nodiscard]] static qreal topPadding(const TrayController &controller);
    // The folded outline: the zone's width by the top panel's depth, 200 × 32
    // without a screen.
    [[nodiscard]] static QSizeF notchSize(const TrayController &controller);
    [[nodiscard]] static QString handleHelp(int shownCount);
    // The open row, `available` wide at most (the rest scrolls): count handle,
    // the current batch's chip, a scroller with its thumbnails, the quick
    // shots and the older batches, then the expand button. Its frame is the
    // card's: at least 220 wide, the row centred in it.
    [[nodiscard]] static TrayElement make(TrayScene &scene, qreal available);
    static inline const QString scrollKey = QStringLiteral("notch/scroll");
    static constexpr qreal buildMargin = 120;

    // The black outline at `progress` (NotchTrayMotion's) filling `panel`,
    // with its shadow (black at 0.45 when open, 15 blur radius, 12 down).
    static void paintBackdrop(QPainter &p, const QRectF &panel, QSizeF notch, qreal progress);
    // The row drawn from its layer image at `progress`: faded in, scaled from
    // 0.9 about the top centre, and blurred only between folded and open.
    static void paintRow(QPainter &p, const QRectF &panel, const QImage &row, qreal progress);
};
