#include "review/inspector/wraprow.h"

#include <algorithm>

QSizeF WrapRow::measure(const QList<QSizeF> &children, qreal spacing, std::optional<qreal> width)
{
    const qreal available = width.value_or(defaultWidth);
    const QSizeF size = FlowRow::fit(children, available, spacing, defaultWidth);
    // A child wider than the row stands alone on it, unshrunk; the row still
    // asks for no more than its width.
    return {std::min(size.width(), available), size.height()};
}
