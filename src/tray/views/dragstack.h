#pragma once

#include "ui/boardicon.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;

// The one picture a drag out of the tray shows, however many files it
// carries: the first two thumbnails fanned, a count badge, and for a batch
// its title and a line saying whether it arrives as loose files or as one
// folder, with the Alt key as the way to switch. Drawn in the dark palette;
// all lengths in points.
struct DragStack
{
    QList<QImage> thumbnails; // only the first two are drawn
    int count = 0;
    std::optional<QString> label; // the batch's title; none for captures
    std::optional<bool> folderMode; // none: no mode line; true: one folder

    static constexpr qreal padding = 10;

    // One thumbnail: its unrotated frame, turned about its centre by
    // `degrees` as QPainter::rotate takes them (y down: positive turns
    // clockwise).
    struct Thumb
    {
        QRectF frame;
        qreal degrees = 0;
        int index = 0; // into `thumbnails`
    };
    // One piece of the mode line.
    struct ModePart
    {
        enum class Kind { text, keyCap, folderGlyph };
        Kind kind = Kind::text;
        QString text; // the text, or the key's name on the cap
        QRectF frame;
        QColor color;
        bool semibold = false;
    };
    // Where everything goes, in the picture's points (the padding included).
    struct Layout
    {
        QSizeF size;
        qreal opacity = 1;
        QList<Thumb> thumbs; // back to front
        std::optional<QRectF> badge;
        QString badgeText;
        std::optional<QRectF> labelChip;
        QString labelText; // elided to the chip
        std::optional<QRectF> modeLine;
        QList<ModePart> modeParts; // in reading order
    };

    [[nodiscard]] Layout layout() const;
    // The picture at `scale` device pixels per point, transparent around,
    // its opacity applied to the whole (the pieces do not show through one
    // another).
    [[nodiscard]] QImage render(qreal scale) const;

    [[nodiscard]] static QFont badgeFont();
    [[nodiscard]] static QFont labelFont();
    [[nodiscard]] static QFont modeFont(bool semibold);
};
