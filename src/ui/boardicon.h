#pragma once

#include <QColor>
#include <QPainterPath>
#include <QPixmap>
#include <QStringList>
#include <QStringView>

#include <array>
#include <optional>

class QPainter;

// The small icons of the tray and the save-as window, each designed on a
// 16 × 16 grid.
enum class BoardGlyph {
    ellipsis, chevronDown, chevronRight, pen, check, dot, trash, copy, save, timer, warning,
    folder, panelRight, panelLeft, panelTop, panelBottom, pin, pinOn, stack, expand, collapse,
    xmark, plus, gear, keyboard, pencil,
};
inline constexpr std::array allBoardGlyphs{
    BoardGlyph::ellipsis, BoardGlyph::chevronDown, BoardGlyph::chevronRight, BoardGlyph::pen,
    BoardGlyph::check, BoardGlyph::dot, BoardGlyph::trash, BoardGlyph::copy, BoardGlyph::save,
    BoardGlyph::timer, BoardGlyph::warning, BoardGlyph::folder, BoardGlyph::panelRight,
    BoardGlyph::panelLeft, BoardGlyph::panelTop, BoardGlyph::panelBottom, BoardGlyph::pin,
    BoardGlyph::pinOn, BoardGlyph::stack, BoardGlyph::expand, BoardGlyph::collapse,
    BoardGlyph::xmark, BoardGlyph::plus, BoardGlyph::gear, BoardGlyph::keyboard, BoardGlyph::pencil,
};
[[nodiscard]] QString boardGlyphName(BoardGlyph glyph);

// The stroked path-data strings of a glyph, in drawing order (none for
// ellipsis and dot).
[[nodiscard]] QStringList boardGlyphPaths(BoardGlyph glyph);

// The outline parts of a glyph (to be stroked) and its solid parts (to be
// filled), scaled from the 16-unit grid to `size`, laid out at the origin.
[[nodiscard]] QPainterPath glyphStroke(BoardGlyph glyph, QSizeF size);
[[nodiscard]] QPainterPath glyphFill(BoardGlyph glyph, QSizeF size);

// The reading state of the path-data parser: the characters of the data and
// the next one to read.
class PathScanner
{
public:
    explicit PathScanner(QStringView data);

    [[nodiscard]] bool atEnd() const { return m_next >= m_chars.size(); }
    [[nodiscard]] char32_t peek() const { return m_chars[m_next]; }
    void advance() { ++m_next; }
    // Skips spaces, commas and line feeds (no other white space).
    void skipSeparators();
    // A number: an optional sign, then digits and at most one "."; none at the
    // end, before a letter, or when the text collected does not convert.
    [[nodiscard]] std::optional<double> number();

private:
    std::u32string m_chars;
    size_t m_next = 0;
};

// SVG-style path data to a path. Knows M, L, H, V, C, S and Z (lower case
// relative); anything else ends the reading quietly, and a command that lacks
// a number is dropped with the rest. Every step consumes at least one
// character, so any input ends.
[[nodiscard]] QPainterPath glyphPath(QStringView data);

// One glyph drawn at `size` × `size` points with a stroke `lineWidth` grid
// units wide (lineWidth × size / 16 points).
struct BoardIcon
{
    BoardGlyph glyph = BoardGlyph::dot;
    qreal size = 16;
    qreal lineWidth = 1.4;

    [[nodiscard]] qreal strokeWidth() const { return lineWidth * size / 16; }
    void paint(QPainter &p, QPointF topLeft, const QColor &color) const;
    [[nodiscard]] QPixmap pixmap(const QColor &color, qreal devicePixelRatio = 1) const;
};
