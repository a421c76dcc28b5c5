#pragma once

#include <QLayout>
#include <QList>
#include <QRectF>
#include <QSizeF>

#include <optional>

// A layout that flows its children left to right in their own size and
// wraps them into rows that share their top edge. A child wider than the
// limit stands alone on its row and overflows.
class FlowRow : public QLayout
{
public:
    static constexpr qreal defaultLimit = 406;

    // `limit`: the width rows wrap at when none is proposed.
    explicit FlowRow(qreal spacing, QWidget *parent = nullptr, qreal limit = defaultLimit);
    ~FlowRow() override;

    // The size the children take with a proposed width (`limit` when none,
    // or an infinite one, is proposed); 0 × 0 without children.
    [[nodiscard]] static QSizeF fit(const QList<QSizeF> &children, std::optional<qreal> proposed, qreal spacing,
                                    qreal limit = defaultLimit);
    // Where each child goes inside `bounds`.
    [[nodiscard]] static QList<QRectF> place(const QList<QSizeF> &children, const QRectF &bounds, qreal spacing);

    void addItem(QLayoutItem *item) override;
    // Puts a widget at `index` among the items.
    void insertWidget(int index, QWidget *widget);
    [[nodiscard]] int count() const override { return int(m_items.size()); }
    [[nodiscard]] QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    [[nodiscard]] QLayoutItem *takeAt(int index) override;
    [[nodiscard]] Qt::Orientations expandingDirections() const override { return {}; }
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

protected:
    [[nodiscard]] QList<QSizeF> childSizes() const;
    [[nodiscard]] qreal gap() const { return m_spacing; }
    [[nodiscard]] qreal limit() const { return m_limit; }

private:
    qreal m_spacing;
    qreal m_limit;
    QList<QLayoutItem *> m_items;
};
