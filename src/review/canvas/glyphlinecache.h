#pragma once

#include "export/labelchips.h"
#include "model/geometry.h"

#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QPoint>

class QPainter;

// Keeps each line of an editor's letters rasterised once, so a keystroke only
// fills the outlines of the line it changed. A line is drawn again when its
// outlines, colour, scale or sub-pixel position change; otherwise its pixels
// are copied at whole device pixels, which gives the same picture as filling
// the outlines there. Painters turned or sheared, and fractional device
// scales, fill the outlines directly.
class GlyphLineCache
{
public:
    // Draws `line` with its baseline starting at `baseline` in the painter's
    // current coordinates; `slot` names the line (its index).
    void draw(QPainter &painter, const AnnotationRenderer::TextLine &line, Point baseline, qsizetype slot);
    // Forgets the lines from `count` on.
    void keep(qsizetype count);

private:
    struct Entry
    {
        QPainterPath glyphs;
        QColor colour;
        double scaleX = 0;
        double scaleY = 0;
        QPointF fraction;  // of the baseline's device position
        QPoint offset;     // of the image from the baseline's whole device pixel
        QImage image;
    };
    QList<Entry> m_entries;
};
