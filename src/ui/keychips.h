#pragma once

#include <QFont>
#include <QPointF>
#include <QStringList>
#include <QWidget>

class QPainter;

// The name a key chip shows for a key symbol: the other desktop's modifier
// symbols become this desktop's key names (⌘ Ctrl, ⌥ Alt, ⌃ Super, ⇧ Shift);
// every other symbol (↩, ⌫, ⇥, esc, arrows, letters) stays as it is.
[[nodiscard]] QString keyDisplayName(const QString &symbol);

// The optical correction that centres a key symbol in its chip, (dx, dy) in
// points with y growing downward: a cap is drawn with its line box centred in
// the chip and then moved by this offset. Key names of two or more letters
// ("Ctrl", "esc") centre on half the font's x-height, so that words sit on
// their lower-case body; anything else centres on its glyph bounds. Measured
// once per text, font and size and kept for the life of the process; a symbol
// without visible glyphs (a space) gets (0, 0) and is not kept.
[[nodiscard]] QPointF keySymbolOffset(const QString &text, const QFont &font);
[[nodiscard]] QString keySymbolCacheKey(const QString &text, const QFont &font);
[[nodiscard]] bool keySymbolCacheContains(const QString &key);

// A row of key chips showing a shortcut, one chip per key in display order.
class KeyChips : public QWidget
{
    Q_OBJECT
public:
    static constexpr qreal spacing = 3;
    static constexpr qreal padding = 5;
    static constexpr qreal cornerRadius = 5;

    explicit KeyChips(QWidget *parent = nullptr);
    KeyChips(const QStringList &symbols, bool dimmed, qreal size, QWidget *parent = nullptr);

    [[nodiscard]] QStringList symbols() const { return m_symbols; }
    void setSymbols(const QStringList &symbols);
    [[nodiscard]] bool isDimmed() const { return m_dimmed; }
    void setDimmed(bool dimmed);
    [[nodiscard]] qreal chipSize() const { return m_size; }
    void setChipSize(qreal size);

    // The chip font: Inter 12 points, semibold.
    [[nodiscard]] static QFont chipFont();
    // The chips' rectangles in a row starting at (0, 0): each `size` high and
    // at least `size` wide, wider for long names. Painting and callers that
    // draw chips themselves (the capture overlay) share it.
    [[nodiscard]] static QList<QRectF> chipRects(const QStringList &symbols, qreal size);
    static void paintChips(QPainter &p, QPointF origin, const QStringList &symbols, bool dimmed, qreal size);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QStringList m_symbols;
    bool m_dimmed = false;
    qreal m_size = 20;
};
