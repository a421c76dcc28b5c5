/*
 * Resolves a button's style and state to colours, opacity and paddings, and paints the button from
 * them. The size hint and the painting share the same label and content width, so what is measured
 * is what is drawn. Setters that can change the width ask for a new layout as well as a repaint;
 * changes of hover and enabled state just repaint.
 */
#include "review/chrome/rvbutton.h"

#include "review/chrome/reviewpalette.h"
#include "ui/theme.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {
constexpr qreal glyphSize = 13;
constexpr qreal glyphLineWidth = 1.4;
constexpr qreal partGap = 6;

QFont labelFont()
{
    return Theme::font(RVButtonStyle::Label::fontSize, QFont::Medium);
}
} // namespace

RVButtonStyle::Label RVButtonStyle::label(bool pressed, bool hovering, bool enabled) const
{
    Label l;
    l.text = primary ? reviewInk() : reviewPrimary();
    // A primary button shows a press but not hovering; the others look the same pressed or
    // hovered.
    if (primary) {
        l.fill = reviewPrimary();
        if (pressed)
            l.fill.setAlphaF(0.85f);
    } else {
        l.fill = pressed || hovering ? reviewFillRaised() : reviewFill();
    }
    l.opacity = enabled ? 1.0 : 0.4;
    // This follows the style's flag alone: setting a glyph does not change it, so the caller sets
    // both.
    l.leadingPadding = hasIcon ? 9 : 11;
    l.trailingPadding = 11;
    return l;
}

RVButton::RVButton(const QString &text, RVButtonStyle style, QWidget *parent)
    : QPushButton(text, parent), m_style(style)
{
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::NoFocus);
    // Taken once from the first text; a later setText leaves the accessible name as it was.
    setAccessibleName(text);
}

void RVButton::setButtonStyle(RVButtonStyle style)
{
    m_style = style;
    updateGeometry();
    update();
}

void RVButton::setHint(const QString &hint, const QColor &color)
{
    m_hint = hint;
    m_hintColor = color;
    updateGeometry();
    update();
}

void RVButton::setGlyph(std::optional<ReviewIcon::Icon> icon)
{
    m_glyph = icon;
    updateGeometry();
    update();
}

// Must add up the same parts and gaps as paintEvent. A glyph, a text 40 wide and a hint 20 wide
// give 13 + 6 + 40 + 6 + 20 = 85. A glyph without text takes no gap after it.
qreal RVButton::contentWidth() const
{
    const QFontMetricsF metrics(labelFont());
    qreal width = metrics.horizontalAdvance(text());
    if (m_glyph)
        width += glyphSize + (text().isEmpty() ? 0 : partGap);
    if (!m_hint.isEmpty())
        width += partGap + metrics.horizontalAdvance(m_hint);
    return width;
}

QSize RVButton::sizeHint() const
{
    const RVButtonStyle::Label l = currentLabel();
    return {int(std::ceil(l.leadingPadding + contentWidth() + l.trailingPadding)), int(RVButtonStyle::Label::height)};
}

void RVButton::paintEvent(QPaintEvent *)
{
    const RVButtonStyle::Label l = currentLabel();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(l.opacity);
    p.fillPath(continuousRoundedRect(rect(), RVButtonStyle::Label::cornerRadius), l.fill);

    // The label keeps its natural width, centred in what the layout gives.
    const qreal natural = l.leadingPadding + contentWidth() + l.trailingPadding;
    // With a natural width of 105 in a button 125 wide and a padding of 9, drawing starts at 9 +
    // 10 = 19. In a narrower button it starts at the padding and runs over on the right.
    qreal x = l.leadingPadding + std::max<qreal>(0, (width() - natural) / 2);
    if (m_glyph) {
        ReviewIcon(*m_glyph, glyphSize, glyphLineWidth).paint(p, QPointF(x, (height() - glyphSize) / 2), l.text);
        x += glyphSize + (text().isEmpty() ? 0 : partGap);
    }
    const QFont font = labelFont();
    const QFontMetricsF metrics(font);
    p.setFont(font);
    // Centres the font's ascent and descent together: at height 30 with ascent 12 and descent 4
    // the baseline is 19, which leaves 7 above and below.
    const qreal baseline = (height() + metrics.ascent() - metrics.descent()) / 2;
    p.setPen(l.text);
    p.drawText(QPointF(x, baseline), text());
    if (!m_hint.isEmpty()) {
        x += metrics.horizontalAdvance(text()) + partGap;
        p.setPen(m_hintColor);
        p.drawText(QPointF(x, baseline), m_hint);
    }
}

void RVButton::enterEvent(QEnterEvent *event)
{
    m_hovering = true;
    update();
    QPushButton::enterEvent(event);
}

void RVButton::leaveEvent(QEvent *event)
{
    m_hovering = false;
    update();
    QPushButton::leaveEvent(event);
}

void RVButton::changeEvent(QEvent *event)
{
    // The label's opacity depends on the enabled state.
    if (event->type() == QEvent::EnabledChange)
        update();
    QPushButton::changeEvent(event);
}

bool RVButton::hitButton(const QPoint &pos) const
{
    // The same shape as the painted one, tested at the pixel's centre: a click on pixel (0, 0)
    // asks about (0.5, 0.5).
    return continuousRoundedRect(rect(), RVButtonStyle::Label::cornerRadius).contains(QPointF(pos) + QPointF(0.5, 0.5));
}
