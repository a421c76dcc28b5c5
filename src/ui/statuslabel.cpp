/*
 * Draws a status line as an antialiased dot with text beside it. Both the measuring and the
 * painting use labelFont and the same dot and gap constants, so the hinted size fits what is
 * drawn.
 */
#include "ui/statuslabel.h"

#include "ui/theme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

StatusLabel::StatusLabel(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

StatusLabel::StatusLabel(const QString &text, const QColor &color, QWidget *parent) : StatusLabel(parent)
{
    m_text = text;
    m_color = color;
}

void StatusLabel::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    // The hint's width depends on the text, so the layout has to ask again; setColor only needs a
    // repaint.
    updateGeometry();
    update();
}

void StatusLabel::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

QFont StatusLabel::labelFont()
{
    return Theme::font(12);
}

QSize StatusLabel::sizeHint() const
{
    const QFontMetricsF metrics(labelFont());
    const qreal width = dotSize + gap + metrics.horizontalAdvance(m_text);
    const qreal height = std::max(dotSize, metrics.height());
    // Rounded up so that a fraction is not cut off: 8 + 6 + 40.3 gives 55.
    return QSize(int(std::ceil(width)), int(std::ceil(height)));
}

void StatusLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal mid = height() / 2.0;
    p.setPen(Qt::NoPen);
    p.setBrush(m_color);
    p.drawEllipse(QRectF(0, mid - dotSize / 2, dotSize, dotSize));
    const QFont font = labelFont();
    const QFontMetricsF metrics(font);
    p.setFont(font);
    p.setPen(Theme::secondary());
    // The point is the baseline, so ascent and descent are balanced around the middle: with 11 and
    // 3 it lies 4 below.
    p.drawText(QPointF(dotSize + gap, mid + (metrics.ascent() - metrics.descent()) / 2), m_text);
}
