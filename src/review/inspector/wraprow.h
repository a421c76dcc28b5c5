#pragma once

#include <QLayout>
#include <QList>
#include <QRectF>
#include <QSizeF>

#include <optional>

// A layout that flows its children left to right into top-aligned rows,
// wrapping at the width it is given (188 points when it is given none). A
// child wider than a row stands alone on its own row, unshrunk.
class WrapRow : public QLayout
{
public:
    static constexpr qreal defaultWidth = 188;

    explicit WrapRow(qreal spacing, QWidget *parent = nullptr);
    ~WrapRow() override;

    // The size the children take at their ideal sizes: as wide as the widest
    // row (at most the width), as high as the rows. No children: 0 × 0.
    [[nodiscard]] static QSizeF measure(const QList<QSizeF> &children, qreal spacing,
                                        std::optional<qreal> width = std::nullopt);
    // Each child's frame within `bounds`, in order.
    [[nodiscard]] static QList<QRectF> place(const QList<QSizeF> &children, qreal spacing, const QRectF &bounds);

    void addItem(QLayoutItem *item) override;
    [[nodiscard]] int count() const override { return int(m_items.size()); }
    [[nodiscard]] QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSize() const override { return sizeHint(); }
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    void setGeometry(const QRect &rect) override;
    [[nodiscard]] Qt::Orientations expandingDirections() const override { return {}; }

private:
    [[nodiscard]] QList<QSizeF> idealSizes() const;

    qreal m_spacing;
    QList<QLayoutItem *> m_items;
};
