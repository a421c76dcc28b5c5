#pragma once

#include "model/batch.h"
#include "tray/views/trayelement.h"

#include <QList>
#include <QSizeF>
#include <QUuid>

#include <optional>

class TrayController;
class TrayScene;

// The small number in a capsule that overhangs a batch tile's corner: at
// least 14 × 14 (a single digit is a circle), wider for wide numbers, set off
// from the thumbnail under it by a dark 1.5-point rim outside its fill.
class CountBadge
{
public:
    static constexpr qreal minSide = 14;
    static constexpr qreal rim = 1.5;
    [[nodiscard]] static QSizeF size(int count);
    // A decoration: it takes no input.
    [[nodiscard]] static TrayElement make(QString key, QPointF topLeft, int count);
};

// The grip of the compact trays by which the whole current batch is dragged
// out: a stack glyph and the batch's count on a faint rounded fill.
class BatchHandleChip
{
public:
    [[nodiscard]] static QString key(const QUuid &batch);
    // White at 0.16 while the batch is dragged out whole, else 0.08.
    [[nodiscard]] static qreal fillOpacity(const TrayController &controller, const QUuid &batch);
    [[nodiscard]] static TrayElement make(const TrayController &controller, const Batch &batch, int count,
                                          const QRectF &frame);
};

// One batch of a compact tray as a single tile: its newest shown capture
// (the face) with a count badge; only an outline while the batch is dragged
// out whole, so its place stays visible.
class BatchTile
{
public:
    static constexpr qreal radius = 6;
    static constexpr qreal badgeOverhang = 4;

    [[nodiscard]] static QString key(const QUuid &batch);
    [[nodiscard]] static QString badgeKey(const QUuid &batch);
    // The batch's shown captures, newest first.
    [[nodiscard]] static QList<QUuid> shown(const TrayController &controller, const Batch &batch);
    [[nodiscard]] static std::optional<QUuid> face(const TrayController &controller, const Batch &batch);
    [[nodiscard]] static bool isDraggedWhole(const TrayController &controller, const QUuid &batch);
    [[nodiscard]] static QString helpText(const QString &title, int count);
    [[nodiscard]] static QString accessibleLabel(const QString &title, int count);
    [[nodiscard]] static TrayElement make(TrayScene &scene, const Batch &batch, const QRectF &frame);
};
