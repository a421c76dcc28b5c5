#pragma once

#include "ui/boardicon.h"

#include <QAbstractButton>
#include <QColor>
#include <QWidget>

#include <optional>

// The chip of one file-name token: its title and a small symbol, "xmark" in
// the pattern (a click removes it) or "plus" in the palette (a click adds
// it).
class TokenChip : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr qreal height = 22;
    static constexpr qreal horizontalPadding = 8;
    static constexpr qreal gap = 4;
    static constexpr qreal symbolSize = 9;

    TokenChip(const QString &title, bool inPattern, QWidget *parent = nullptr);

    [[nodiscard]] QString title() const { return text(); }
    [[nodiscard]] bool isInPattern() const { return m_inPattern; }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_inPattern;
};

// The insertion marker shown where a dragged chip would land: a 2 × 22
// accent bar with rounded ends.
class DropMarker : public QWidget
{
    Q_OBJECT
public:
    static constexpr int width = 2;
    static constexpr int height = 22;

    explicit DropMarker(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A plain button that shows one small glyph, optionally on a rounded square.
class GlyphButton : public QAbstractButton
{
    Q_OBJECT
public:
    GlyphButton(BoardGlyph glyph, qreal glyphSize, const QColor &color, QSizeF frame,
                std::optional<QColor> background = std::nullopt, QWidget *parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override { return m_frame.toSize(); }
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    BoardGlyph m_glyph;
    qreal m_glyphSize;
    QColor m_color;
    QSizeF m_frame;
    std::optional<QColor> m_background;
};

// The stroke width, in grid units, that draws a small glyph as a bold symbol.
inline constexpr qreal boldGlyphLineWidth = 2.4;
