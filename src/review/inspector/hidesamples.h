#pragma once

#include "model/marklook.h"

#include <QAbstractButton>
#include <QImage>
#include <QLineF>
#include <QList>
#include <QWidget>

#include <functional>

class QPainter;

// A 44 × 28 point picture of how a hide style conceals two lines of words.
struct HideSample
{
    static constexpr QSizeF size{44, 28};

    HideStyle style = HideStyle::redact;

    // Draws the sample with its top-left corner at `origin`.
    void paint(QPainter &painter, const QPointF &origin) const;
    // The sample alone at a device pixel ratio; the blurred ones are made once.
    [[nodiscard]] QImage image(qreal devicePixelRatio = 1) const;
    // The hatch's strokes, in sample points.
    [[nodiscard]] static QList<QLineF> hatchLines();
    // The grid's short label ("Line" for line redact).
    [[nodiscard]] static QString shortLabel(HideStyle style);
};

// The hide tool's style picker: every style's sample in rows of four, the
// selected one ringed. A click reports the style (`choose`); the owner passes
// the selection back in.
class HideStyleGrid : public QWidget
{
public:
    static constexpr int columns = 4;
    static constexpr qreal columnGap = 4;
    static constexpr qreal rowGap = 10;
    static constexpr qreal labelGap = 3;
    // Room around the cells for the selection rings, which reach 3.5 beyond.
    static constexpr qreal ringRoom = 4;

    HideStyleGrid(HideStyle selected, std::function<void(HideStyle)> choose, QWidget *parent = nullptr);

    [[nodiscard]] HideStyle selected() const { return m_selected; }
    void setSelected(HideStyle style);
    // A style's cell (sample and label) and its sample, in widget coordinates.
    [[nodiscard]] QRectF cellRect(HideStyle style) const;
    [[nodiscard]] QRectF sampleRect(HideStyle style) const;
    [[nodiscard]] QAbstractButton *cell(HideStyle style) const { return m_cells.value(style.index()); }

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    [[nodiscard]] qreal labelHeight() const;

    HideStyle m_selected;
    std::function<void(HideStyle)> m_choose;
    QList<QAbstractButton *> m_cells;
};
