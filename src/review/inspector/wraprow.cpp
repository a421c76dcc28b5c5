#include "review/inspector/wraprow.h"

#include <QWidget>

#include <algorithm>
#include <cmath>

WrapRow::WrapRow(qreal spacing, QWidget *parent) : QLayout(parent), m_spacing(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

WrapRow::~WrapRow()
{
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

QSizeF WrapRow::measure(const QList<QSizeF> &children, qreal spacing, std::optional<qreal> width)
{
    const qreal available = width.value_or(defaultWidth);
    qreal x = 0;
    qreal y = 0;
    qreal rowHeight = 0;
    qreal widest = 0;
    for (const QSizeF &child : children) {
        // A child at the start of a row never wraps.
        if (x > 0 && x + child.width() > available) {
            y += rowHeight + spacing;
            x = 0;
            rowHeight = 0;
        }
        widest = std::max(widest, x + child.width());
        x += child.width() + spacing;
        rowHeight = std::max(rowHeight, child.height());
    }
    return {std::min(widest, available), y + rowHeight};
}

QList<QRectF> WrapRow::place(const QList<QSizeF> &children, qreal spacing, const QRectF &bounds)
{
    QList<QRectF> frames;
    frames.reserve(children.size());
    qreal x = bounds.left();
    qreal y = bounds.top();
    qreal rowHeight = 0;
    for (const QSizeF &child : children) {
        if (x > bounds.left() && x + child.width() > bounds.right()) {
            y += rowHeight + spacing;
            x = bounds.left();
            rowHeight = 0;
        }
        frames.append(QRectF(QPointF(x, y), child));
        x += child.width() + spacing;
        rowHeight = std::max(rowHeight, child.height());
    }
    return frames;
}

void WrapRow::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

QLayoutItem *WrapRow::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items[index] : nullptr;
}

QLayoutItem *WrapRow::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

QList<QSizeF> WrapRow::idealSizes() const
{
    QList<QSizeF> sizes;
    for (QLayoutItem *item : m_items) {
        if (!item->isEmpty())
            sizes.append(QSizeF(item->sizeHint()));
    }
    return sizes;
}

QSize WrapRow::sizeHint() const
{
    return measure(idealSizes(), m_spacing).toSize();
}

int WrapRow::heightForWidth(int width) const
{
    return int(std::ceil(measure(idealSizes(), m_spacing, qreal(width)).height()));
}

void WrapRow::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    const QList<QRectF> frames = place(idealSizes(), m_spacing, QRectF(rect));
    qsizetype at = 0;
    for (QLayoutItem *item : m_items) {
        if (!item->isEmpty())
            item->setGeometry(frames[at++].toRect());
    }
}
