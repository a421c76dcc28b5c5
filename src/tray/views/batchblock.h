#pragma once

#include "model/batch.h"
#include "tray/views/trayelement.h"

class TrayController;
class TrayScene;

// A batch in a list: its header and, when folded, a strip of small
// thumbnails; lit up with a hint while a drag hovers it as a drop target.
// The whole block is the batch's drop area.
class BatchBlock
{
public:
    static constexpr qreal stripTop = 6; // header to the folded strip
    static constexpr qreal hintTop = 2;
    static constexpr qreal targetBottom = 8;
    static constexpr qreal targetOutset = 6;

    // How many small thumbnails a folded batch shows for `count` captures.
    [[nodiscard]] static int columns(const TrayLayout &layout, double cardExtent, int count);
    // The drop hint's line.
    [[nodiscard]] static qreal hintHeight(std::optional<TrayDropKind> kind);
    [[nodiscard]] static bool isMergeTarget(const TrayController &controller, const QUuid &batch);
    [[nodiscard]] static qreal height(const TrayController &controller, const Batch &batch, bool folded);
    [[nodiscard]] static QString key(const QUuid &batch);
    // The list column's left and width; the block's top.
    [[nodiscard]] static TrayElement make(TrayScene &scene, const Batch &batch, bool folded, qreal left, qreal top,
                                          qreal width);
};

// The dashed place where the next capture of an empty started batch lands.
class EmptyBatchSlot
{
public:
    static constexpr qreal fullHeight = 84;
    static constexpr qreal compactGlyph = 13;
    static constexpr qreal fullGlyph = 18;
    [[nodiscard]] static QString label();
    [[nodiscard]] static qreal naturalHeight(bool compact);
    // `frame`'s height is used as it is for the compact form.
    [[nodiscard]] static TrayElement make(QString key, const QRectF &frame, bool compact);
    // Four corner brackets round a plus, `size` square.
    static void paintViewfinder(QPainter &p, const QRectF &box, const QColor &color);
};
