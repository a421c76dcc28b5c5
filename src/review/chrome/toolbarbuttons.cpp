/*
 * Draws the bar's two kinds of button at fixed sizes. A tool button's look comes from its checked
 * state, set from outside through setActive, and from hovering, which it also reports by signal. A
 * command button draws an icon if it was built with one and otherwise its text, in an ink that
 * follows the enabled state. None of them takes keyboard focus, so a click leaves it where it was.
 */
#include "review/chrome/toolbarbuttons.h"

#include "review/chrome/reviewpalette.h"
#include "ui/theme.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QPainter>

namespace {
constexpr qreal glyphSide = 16;
constexpr qreal iconLineWidth = 1.4;
constexpr qreal cornerRadius = 8;
} // namespace

ToolButton::ToolButton(ReviewTool tool, QWidget *parent) : QAbstractButton(parent), m_tool(tool)
{
    // Checkable so that setActive can check it; the empty nextCheckState keeps a click from
    // toggling it.
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(buttonWidth, buttonHeight);
    setToolTip(tool.help() + QStringLiteral("  ") + tool.key());
    setAccessibleName(tool.help() + QStringLiteral(" (") + tool.key() + u')');
    // Repaints when setActive changes the state; qOverload picks the update that takes no
    // arguments.
    connect(this, &QAbstractButton::toggled, this, qOverload<>(&QWidget::update));
}

QColor ToolButton::fill() const
{
    // Being active wins over hovering, so the current tool looks the same under the pointer.
    if (isActive())
        return reviewPrimary();
    return m_hovering ? reviewFill() : QColor(Qt::transparent);
}

void ToolButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(continuousRoundedRect(rect(), cornerRadius), fill());
    const QColor ink = isActive() ? reviewInk() : reviewPrimary();
    // The 16-point glyph is centred in 36 × 34, at (10, 9).
    ReviewIcon(m_tool.icon(), glyphSide, iconLineWidth)
        .paint(p, QPointF((buttonWidth - glyphSide) / 2, (buttonHeight - glyphSide) / 2), ink);

    const QFont font = Theme::font(8, QFont::DemiBold);
    const QFontMetricsF metrics(font);
    const QString key = m_tool.key();
    p.setFont(font);
    // Set after the icon is painted, so it dims the key letter alone.
    p.setOpacity(0.7);
    p.setPen(ink);
    // The letter ends 3 from the right edge and its descent 1 above the bottom: 5 wide with
    // descent 2, it starts at x = 28 on baseline 31.
    p.drawText(QPointF(buttonWidth - 3 - metrics.horizontalAdvance(key), buttonHeight - 1 - metrics.descent()), key);
}

void ToolButton::enterEvent(QEnterEvent *event)
{
    // Set before the signal, so that a slot asking isHovering or fill sees the new state.
    m_hovering = true;
    update();
    emit hoverChanged(true);
    QAbstractButton::enterEvent(event);
}

void ToolButton::leaveEvent(QEvent *event)
{
    m_hovering = false;
    update();
    emit hoverChanged(false);
    QAbstractButton::leaveEvent(event);
}

bool ToolButton::hitButton(const QPoint &pos) const
{
    // The outline paintEvent fills, tested at the pixel's centre; both must keep the same radius.
    return continuousRoundedRect(rect(), cornerRadius).contains(QPointF(pos) + QPointF(0.5, 0.5));
}

CommandButton::CommandButton(ReviewIcon::Icon icon, const QString &help, const QString &accessibleName,
                             QWidget *parent)
    : QAbstractButton(parent), m_icon(icon)
{
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(buttonWidth, buttonHeight);
    setToolTip(help);
    setAccessibleName(accessibleName);
}

// Leaves the icon unset, which is what sends paintEvent to the text.
CommandButton::CommandButton(const QString &text, const QString &help, const QString &accessibleName,
                             QWidget *parent)
    : QAbstractButton(parent)
{
    setText(text);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(buttonWidth, buttonHeight);
    setToolTip(help);
    setAccessibleName(accessibleName);
}

QColor CommandButton::ink() const
{
    return isEnabled() ? reviewSecondary() : reviewFaint();
}

void CommandButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_icon) {
        ReviewIcon(*m_icon, glyphSide, iconLineWidth)
            .paint(p, QPointF((buttonWidth - glyphSide) / 2, (buttonHeight - glyphSide) / 2), ink());
        return;
    }
    // Centred lines set one point tighter than the font's own spacing.
    const QFont font = Theme::font(10, QFont::Medium);
    const QFontMetricsF metrics(font);
    const QStringList lines = text().split(u'\n');
    const qreal lineHeight = metrics.lineSpacing() - 1;
    // The block of lines is centred as a whole. Two lines with a line height of 11 and an ascent
    // of 9 get their baselines at (30 − 22) / 2 + 9 = 13 and then 24.
    qreal baseline = (buttonHeight - lineHeight * lines.size()) / 2 + metrics.ascent();
    p.setFont(font);
    p.setPen(ink());
    for (const QString &line : lines) {
        p.drawText(QPointF((buttonWidth - metrics.horizontalAdvance(line)) / 2, baseline), line);
        baseline += lineHeight;
    }
}
