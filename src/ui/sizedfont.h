#pragma once

#include <QFont>
#include <QRectF>

class QPainter;
class QString;

// Interface text at any size in points, whole or not. Qt's font database
// rounds a font's pixel size to a whole number when it loads the font, so a
// 12.5-pt text set through QFont draws at 13. A fractional size is drawn here
// at a whole multiple of it (a larger font) under a painter scale that brings
// it back, unhinted so that its outlines and advances scale exactly; its
// measures come from the same font and scale, so layout and drawing agree.
// Whole sizes are Theme::font as it stands, drawn without a scale.
class SizedFont
{
public:
    explicit SizedFont(qreal size, QFont::Weight weight = QFont::Normal);

    [[nodiscard]] qreal size() const { return m_size; }
    // The font the text is drawn with, at size() × magnification() pixels.
    [[nodiscard]] const QFont &font() const { return m_font; }
    // 1 for a whole size; otherwise the factor the drawn font is larger by.
    [[nodiscard]] int magnification() const { return m_magnification; }

    [[nodiscard]] qreal horizontalAdvance(const QString &text) const;
    [[nodiscard]] qreal ascent() const;
    [[nodiscard]] qreal descent() const;
    [[nodiscard]] qreal height() const;
    // The bounding box of text drawn in rect with Qt::Alignment and text flags.
    [[nodiscard]] QRectF boundingRect(const QRectF &rect, int flags, const QString &text) const;

    // Text wrapped at word boundaries within `width` (a word wider than that
    // anywhere, so no line runs past it), `lineSpacing` points
    // added between lines (to the font's line height), at most `maxLines`
    // lines (0: all): how many lines it takes and how high they stand.
    struct Wrapped
    {
        int lines = 0;
        qreal height = 0;
    };
    [[nodiscard]] Wrapped wrap(const QString &text, qreal width, qreal lineSpacing, int maxLines = 0) const;
    // Draws the text as wrap() lays it out, its first line's top at `topLeft`.
    void drawWrapped(QPainter &painter, QPointF topLeft, const QString &text, qreal width, qreal lineSpacing,
                     int maxLines = 0) const;

    // Draws with the painter's pen, as QPainter::drawText does.
    void draw(QPainter &painter, const QRectF &rect, int flags, const QString &text) const;
    void draw(QPainter &painter, QPointF baselineStart, const QString &text) const;

private:
    qreal m_size;
    int m_magnification = 1;
    QFont m_font;
};
