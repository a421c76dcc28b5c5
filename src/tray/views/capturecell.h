#pragma once

#include "model/capturerecord.h"
#include "tray/views/trayelement.h"
#include "ui/boardicon.h"

#include <QColor>
#include <QList>
#include <QLocale>
#include <QSizeF>
#include <QString>
#include <QUuid>

#include <optional>

class TrayController;
class TrayScene;

// The tiles that stand for one capture. Each maker reads the controller
// afresh and answers an element at a given place in the tray space; none
// keeps state of its own (the pointer's hover is the scene's).

// A capture's state in words, glyph and colour beside its thumbnail.
class StatusTag
{
public:
    struct Look
    {
        QString text;
        BoardGlyph glyph;
        QColor color;
    };
    [[nodiscard]] static Look look(CaptureStatus status);
    [[nodiscard]] static QSizeF size(CaptureStatus status);
    [[nodiscard]] static TrayElement make(QString key, QPointF topLeft, CaptureStatus status);
};

// The discard button over a tile's top-trailing corner: a 24-point button in
// a 36-point spot (its 6-point margin), which is what reports and takes input.
class TileTrash
{
public:
    static constexpr qreal button = 24;
    static constexpr qreal margin = 6;
    static constexpr qreal spot = button + 2 * margin;
    [[nodiscard]] static TrayElement make(QString key, QPointF topLeft, const QUuid &capture,
                                          std::function<void()> action);
};

// The large cell of a batch in the full card: the thumbnail as wide as the
// card's list, and a line of source application, time and status under it.
class CaptureCell
{
public:
    static constexpr qreal spacing = 7; // thumbnail to info line
    static constexpr qreal radius = 8;
    static constexpr qreal maxThumbnailHeight = 120;

    // 264 along a top or bottom edge, else the card's extent less its margins.
    [[nodiscard]] static qreal width(const TrayLayout &layout, double cardExtent);
    // The record's aspect at `width`, rounded, at most 120; 120 without a
    // record or a width.
    [[nodiscard]] static qreal thumbnailHeight(const std::optional<CaptureRecord> &record, qreal width);
    [[nodiscard]] static qreal thumbnailHeight(const CaptureRecord *record, qreal width);
    [[nodiscard]] static bool showsStatusTag(const TrayLayout &layout, double cardExtent);
    [[nodiscard]] static qreal infoHeight();
    [[nodiscard]] static QSizeF size(const TrayController &controller, const QUuid &capture);
    // The cell's height at `width` for a record (null: none), without copying it.
    [[nodiscard]] static qreal height(const CaptureRecord *record, qreal width);
    [[nodiscard]] static QString key(const QUuid &capture);
    [[nodiscard]] static TrayElement make(TrayScene &scene, const QUuid &capture, QPointF topLeft);
    // The drop marker's capsule for a cell frame.
    [[nodiscard]] static QRectF dropMarker(const QRectF &cell, bool shownBefore);
};

// The small thumbnail of the compact trays and of folded batches.
class StripThumb
{
public:
    static constexpr qreal radius = 4;
    [[nodiscard]] static QString key(const QUuid &capture);
    [[nodiscard]] static TrayElement make(TrayScene &scene, const QUuid &capture, const QRectF &frame);
};

// The row of small thumbnails that stands for a folded batch, with a chip
// counting those left out.
class FoldedStrip
{
public:
    static constexpr qreal leading = 22;
    static constexpr qreal tileWidth = 36;
    static constexpr qreal tileHeight = 24;
    static constexpr qreal gap = 5;
    static constexpr qreal minChipWidth = 26;
    [[nodiscard]] static QString chipText(int hidden);
    [[nodiscard]] static qreal chipWidth(int hidden);
    [[nodiscard]] static qreal width(int count, int shown);
    // `ids` newest first; `shown` of them as tiles.
    [[nodiscard]] static TrayElement make(TrayScene &scene, QString key, const QList<QUuid> &ids, int shown,
                                          QPointF topLeft);
};

// The menu of quick shots: move `ids` into the current batch; clear every
// shown quick shot.
class QuickShotCommands
{
public:
    [[nodiscard]] static QList<PopupMenu::Item> items(TrayController &controller, const QList<QUuid> &ids);
};

// A capture tile's clicks: a click selects with the modifiers held at
// that moment, a double click opens the capture in the review.
void addTileClicks(TrayElement &tile, TrayScene &scene, const QUuid &capture);
// The pointer coming over a tile that shows no hover preview tells the
// review it may soon open the capture: a double click comes at least a
// press later.
void expectReviewOnHover(TrayElement &tile, TrayScene &scene, const QUuid &capture);

// "Started " and the time; the info line's time.
[[nodiscard]] QString trayShortTime(const QDateTime &t);
