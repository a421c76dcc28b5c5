#pragma once

#include "tray/views/trayelement.h"

#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QUuid>

class TrayController;
class TrayScene;

// A capture of the current batch in the bottom strip: its thumbnail with
// the selection ring, the discard button while selected or under the
// pointer, and the drop marker in the gap beside it. It opens no hover
// preview.
class StripTile
{
public:
    static constexpr qreal radius = 8;
    static constexpr qreal trashInset = 5;
    [[nodiscard]] static QString key(const QUuid &capture);
    // The marker's capsule in the 8-point gap before (left of) or after the tile.
    [[nodiscard]] static QRectF dropMarker(const QRectF &tile, bool shownBefore);
    [[nodiscard]] static TrayElement make(TrayScene &scene, const QUuid &capture, const QRectF &frame);
};

// The full tray docked at the bottom edge: a low strip of columns, left to
// right: the header column (count handle, keep-on-top, minimise, menu), the
// current batch as one row of large thumbnails, the side list of quick shots
// and folded older batches (while there are any), and the selection column
// (while captures are selected); the toast and the sheet lie over it.
class TrayStripView
{
public:
    static constexpr qreal headerWidth = 52;
    static constexpr qreal divider = 1;
    static constexpr qreal padding = 12;
    static constexpr qreal titleHeight = 22;
    static constexpr qreal tileSpacing = 8;
    static constexpr qreal sideWidth = 260;
    static constexpr qreal selectionWidth = 124;
    static constexpr qreal compactBelow = 150;
    static constexpr qreal toastBottom = 10;

    static inline const QString key = QStringLiteral("strip/content");
    static inline const QString rowKey = QStringLiteral("strip/row");
    // Tiles are built only this far beyond the row's ends.
    static constexpr qreal buildMargin = 240;
    static inline const QString sideKey = QStringLiteral("strip/side");
    static inline const QString selectionKey = QStringLiteral("strip/selection");

    [[nodiscard]] static bool isCompact(qreal height) { return height < compactBelow; }
    // min(H − 56, 84) high and 134 × h / 84 wide, rounded half away from zero.
    [[nodiscard]] static QSizeF thumbnailSize(qreal height);
    // The width the strip's columns take for what the controller shows now.
    [[nodiscard]] static qreal naturalWidth(TrayController &controller);
    // The current batch's title row laid out whole (its title or name field,
    // count and "Current" tag, 8 points apart); 0 without a current batch.
    // The current batch's column is never narrower where the screen allows.
    [[nodiscard]] static qreal titleRowWidth(const TrayController &controller);
    [[nodiscard]] static TrayElement make(TrayScene &scene, const QRectF &frame);
};
