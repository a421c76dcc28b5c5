#include "export/shapedline.h"

#include <QGlyphRun>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QTextLayout>

#include <algorithm>

namespace AnnotationRenderer {

namespace {

// Whether a run's font is read from a font file. Where no installed font has
// a character, Qt shapes it with a stand-in that has no file, no tables and no
// family (asking its family name crashes Qt 6.4); its glyphs are the boxes Qt
// draws for a missing character, outlines like any other.
bool isFontFile(const QRawFont &font)
{
    return font.isValid() && !font.fontTable("head").isEmpty();
}

// Whether a font's glyphs are pictures (colour bitmaps) rather than
// outlines. Asked once per font and thread: the tables are read from the file.
bool drawsPictures(const QRawFont &font)
{
    if (!isFontFile(font))
        return false;
    thread_local QHash<QString, bool> known;
    const QString key = font.familyName() + u'\n' + font.styleName();
    const auto found = known.constFind(key);
    if (found != known.constEnd())
        return *found;
    const bool pictures =
        !font.fontTable("CBLC").isEmpty() || !font.fontTable("sbix").isEmpty();
    known.insert(key, pictures);
    return pictures;
}

// Qt's stand-in draws a missing character as a box framed one pixel wide at
// the layout's (large) size, which vanishes once scaled to the line: the same
// box with a frame in proportion to it.
QPainterPath missingGlyphBox(const QRawFont &font, quint32 index)
{
    QRectF box = font.pathForGlyph(index).boundingRect();
    if (box.isEmpty())
        box = font.boundingRect(index);
    QPainterPath frame;
    if (box.isEmpty())
        return frame;
    const double width = std::max(1.0, std::min(box.width(), box.height()) / 12);
    frame.addRect(box);
    QPainterPath inside;
    inside.addRect(box.adjusted(width, width, -width, -width));
    return frame.subtracted(inside);
}

QRectF scaledRect(const QRectF &r, double k)
{
    return {r.left() * k, r.top() * k, r.width() * k, r.height() * k};
}

} // namespace

TextLine shapedLine(const QTextLayout &layout, const QTextLine &line, double scale, const QColor &color)
{
    TextLine out;
    out.color = color;
    if (!line.isValid())
        return out;
    out.width = line.horizontalAdvance() * scale;
    const QPointF baseline(line.x(), line.y() + line.ascent());
    const QList<QGlyphRun> runs = line.glyphRuns();
    for (const QGlyphRun &run : runs) {
        const QRawFont raw = run.rawFont();
        const QList<quint32> indexes = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        const qsizetype count = std::min(indexes.size(), positions.size());
        if (drawsPictures(raw)) {
            ColourGlyphs pictures;
            pictures.family = raw.familyName();
            pictures.weight = raw.weight();
            pictures.italic = raw.style() != QFont::StyleNormal;
            pictures.pixelSize = int(std::lround(raw.pixelSize()));
            pictures.scale = scale;
            QRectF box;
            for (qsizetype i = 0; i < count; ++i) {
                pictures.indexes.append(indexes[i]);
                pictures.positions.append(positions[i] - baseline);
                // A picture's box: its advance wide, the font's height high.
                box = box.united(raw.boundingRect(indexes[i]).translated(positions[i] - baseline));
            }
            pictures.box = scaledRect(box, scale);
            out.colourGlyphs.append(pictures);
            continue;
        }
        const bool fromFile = isFontFile(raw);
        for (qsizetype i = 0; i < count; ++i) {
            QPainterPath glyph = fromFile ? raw.pathForGlyph(indexes[i]) : missingGlyphBox(raw, indexes[i]);
            glyph.translate(positions[i] - baseline);
            out.glyphs.addPath(glyph);
        }
    }
    if (!out.glyphs.isEmpty()) {
        out.glyphs = QTransform::fromScale(scale, scale).map(out.glyphs);
        out.glyphs.setFillRule(Qt::WindingFill);
    }
    out.carets = LineCarets::measure(layout, line, scale);
    return out;
}

} // namespace AnnotationRenderer
