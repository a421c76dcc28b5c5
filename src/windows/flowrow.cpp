/*
 * Wraps a layout's children into rows. Two static functions hold the arithmetic: fit measures the
 * space the rows take and place gives each child its rectangle. The size queries and setGeometry
 * feed them the size hints gathered by childSizes. Both must break rows by the same rule, or the
 * height reported for a width would not match the rows laid out in it.
 */
#include "windows/flowrow.h"

#include <QWidget>

#include <algorithm>
#include <cmath>

FlowRow::FlowRow(qreal spacing, QWidget *parent, qreal limit) : QLayout(parent), m_spacing(spacing), m_limit(limit)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowRow::~FlowRow()
{
    // The layout owns its items. takeAt returns null once the list is empty, which ends the loop.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

QSizeF FlowRow::fit(const QList<QSizeF> &children, std::optional<qreal> proposed, qreal spacing, qreal limit)
{
    const qreal width = proposed && std::isfinite(*proposed) ? *proposed : limit;
    qreal x = 0, y = 0, rowHeight = 0, widest = 0;
    for (const QSizeF &child : children) {
        // A child at the start of a row never wraps, so one that is too wide gets no empty row
        // above it. With width 110, spacing 4 and three 50 × 20 children, the second ends at 104
        // and the third would end at 158, so it wraps: the result is 104 × 44.
        if (x > 0 && x + child.width() > width) {
            y += rowHeight + spacing;
            x = 0;
            rowHeight = 0;
        }
        widest = std::max(widest, x + child.width());
        x += child.width() + spacing;
        rowHeight = std::max(rowHeight, child.height());
    }
    return {widest, y + rowHeight};
}

QList<QRectF> FlowRow::place(const QList<QSizeF> &children, const QRectF &bounds, qreal spacing)
{
    QList<QRectF> out;
    qreal x = bounds.left(), y = bounds.top(), rowHeight = 0;
    for (const QSizeF &child : children) {
        if (x > bounds.left() && x + child.width() > bounds.right()) {
            y += rowHeight + spacing;
            x = bounds.left();
            rowHeight = 0;
        }
        out << QRectF(QPointF(x, y), child);
        x += child.width() + spacing;
        rowHeight = std::max(rowHeight, child.height());
    }
    return out;
}

void FlowRow::addItem(QLayoutItem *item)
{
    m_items << item;
    invalidate();
}

void FlowRow::insertWidget(int index, QWidget *widget)
{
    addChildWidget(widget);
    m_items.insert(std::clamp<qsizetype>(index, 0, m_items.size()), new QWidgetItem(widget));
    invalidate();
}

QLayoutItem *FlowRow::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    QLayoutItem *item = m_items.takeAt(index);
    invalidate();
    return item;
}

QList<QSizeF> FlowRow::childSizes() const
{
    QList<QSizeF> sizes;
    for (QLayoutItem *item : m_items) {
        // Must match the test in setGeometry, which pairs these sizes with its shown items by
        // index.
        if (item->widget() && item->widget()->isHidden())
            continue;
        sizes << QSizeF(item->sizeHint());
    }
    return sizes;
}

int FlowRow::heightForWidth(int width) const
{
    // Rounded up so that a fractional height doesn't cut off the last row.
    return int(std::ceil(fit(childSizes(), width, m_spacing, m_limit).height()));
}

QSize FlowRow::sizeHint() const
{
    return fit(childSizes(), std::nullopt, m_spacing, m_limit).toSize();
}

QSize FlowRow::minimumSize() const
{
    // As narrow as the widest child; never asks for the whole row.
    QSize size(0, 0);
    for (const QSizeF &child : childSizes())
        size = size.expandedTo(child.toSize());
    return size;
}

void FlowRow::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    QList<QLayoutItem *> shown;
    for (QLayoutItem *item : m_items)
        if (!item->widget() || !item->widget()->isHidden())
            shown << item;
    const QList<QRectF> rects = place(childSizes(), QRectF(rect), m_spacing);
    for (int i = 0; i < shown.size(); ++i)
        shown[i]->setGeometry(rects[i].toRect());
}
