#pragma once

#include "export/labelchips.h"
#include "model/geometry.h"

#include <QImage>
#include <QList>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>
#include <QPoint>
#include <QRect>

#include <optional>


// Keeps each line of an editor's letters rasterised once, so a keystroke only
// fills the outlines (and draws the colour glyphs) of the line it changed. A line is drawn again when its
// outlines, colour, scale or sub-pixel position change; otherwise its pixels
// are copied at whole device pixels, which gives the same picture as filling
// the outlines there. Only the part of a line that shows (within the
// painter's device, its system clip and its clip, and a margin round them)
// is rasterised and kept, from the outlines that reach it: at a high zoom a
// long line is far wider than the screen. Painters turned or sheared, and
// fractional device scales, fill the outlines directly.
class GlyphLineCache
{
public:
    // Device pixels kept round the part that shows, so that a small scroll
    // copies what is kept.
    static constexpr int margin = 64;

    // Draws `line` with its baseline starting at `baseline` in the painter's
    // current coordinates; `slot` names the line (its index).
    void draw(QPainter &painter, const AnnotationRenderer::TextLine &line, Point baseline, qsizetype slot);
    // Forgets the lines from `count` on.
    void keep(qsizetype count);
    // The pixels kept for a line (for tests); empty when none are.
    [[nodiscard]] QSize keptSize(qsizetype slot) const;

    // The outlines of `glyphs` (one subpath each, or several) whose bounds
    // reach `area`: filled, they give the same pixels there as all of them,
    // since an outline's fill changes nothing outside its bounds.
    [[nodiscard]] static QPainterPath outlinesReaching(const QPainterPath &glyphs, const QRectF &area);
    // Where `before` and `after`, drawn at the same baseline, may differ (the
    // lines' coordinates): the bounds of the outlines from the first that is
    // not the same in both on (a glyph's fill depends only on outlines whose
    // bounds reach it), or the whole of both when their colour or colour
    // glyphs differ; none when they draw the same.
    [[nodiscard]] static std::optional<QRectF> changedArea(const AnnotationRenderer::TextLine &before,
                                                           const AnnotationRenderer::TextLine &after);
    // The outlines of `glyphs` in groups whose bounds lie more than `gap`
    // apart (a glyph's counters go with its outline), each in the path's order.
    [[nodiscard]] static QList<QPainterPath> apart(const QPainterPath &glyphs, double gap);

    // Fills `groups` (outlines that share no pixel) in `colour` onto
    // `image` through `transform`; many large ones (a deep zoom's glyphs)
    // on worker threads as well, which gives the same pixels.
    static void fillApart(QImage &image, const QList<QPainterPath> &groups, const QTransform &transform,
                          QPainter::RenderHints hints, const QColor &colour);
    // Device pixels of outlines past which the filling is shared out.
    static constexpr double kFillApartAbove = 128 * 1024;

private:
    struct Entry
    {
        QPainterPath glyphs;
        QList<AnnotationRenderer::ColourGlyphs> colourGlyphs;
        QColor colour;
        double scaleX = 0;
        double scaleY = 0;
        QPointF fraction;  // of the baseline's device position
        QRect area;        // the part rasterised, from the baseline's whole device pixel
        QImage image;
    };
    QList<Entry> m_entries;
};
