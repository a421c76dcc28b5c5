#pragma once

#include "windows/flowrow.h"

// The inspector's wrapping row: a flow row that wraps at 188 points when it
// is given no width and never measures wider than the width it has.
class WrapRow : public FlowRow
{
public:
    static constexpr qreal defaultWidth = 188;

    explicit WrapRow(qreal spacing, QWidget *parent = nullptr) : FlowRow(spacing, parent, defaultWidth) {}

    // The size the children take at their ideal sizes: as wide as the widest
    // row, at most the width; as high as the rows. No children: 0 × 0.
    [[nodiscard]] static QSizeF measure(const QList<QSizeF> &children, qreal spacing,
                                        std::optional<qreal> width = std::nullopt);
    // Each child's frame within `bounds`, in order, rows top-aligned.
    [[nodiscard]] static QList<QRectF> place(const QList<QSizeF> &children, qreal spacing, const QRectF &bounds)
    {
        return FlowRow::place(children, bounds, spacing);
    }

    [[nodiscard]] QSize sizeHint() const override { return measure(childSizes(), gap()).toSize(); }
};
