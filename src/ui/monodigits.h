#pragma once

#include <QFont>
#include <QPointF>
#include <QString>

class QPainter;

// Text whose digits all take one advance (the widest digit's), so that counts
// and times do not jitter as they change. Qt 6.4 cannot switch on the font's
// own tabular figures, so the digits are placed one by one, each centred in
// its cell; other characters keep their natural advance.
namespace MonoDigits {
[[nodiscard]] qreal digitAdvance(const QFont &font);
[[nodiscard]] qreal width(const QString &text, const QFont &font);
// Draws `text` with its baseline starting at `origin`, in the painter's pen.
void draw(QPainter &p, QPointF origin, const QString &text, const QFont &font);
} // namespace MonoDigits
