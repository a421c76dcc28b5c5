/*
 * Resolves button styles to colours and paddings, and measures and draws buttons from the result.
 * A style's look turns its flags and the pressed state into a ButtonLook, which buttonSize and
 * paintButton then share. These two must agree on font, icon width and gap, or labels would no
 * longer fit the size that was asked for. ThemeButton and BoardButton store only their style
 * settings and work out the look again for each size hint and paint.
 */
#include "ui/buttons.h"

#include "ui/mainthread.h"
#include "ui/theme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {
constexpr qreal iconSize = 14;
constexpr qreal iconGap = 5;

QFont buttonFont()
{
    return Theme::font(ButtonLook::fontSize, QFont::Medium);
}

// The text colour passed in counts only for buttons that are not primary, which is how primary
// wins over danger. Pressing fades a primary button to 0.85 but gives the others a different fill.
ButtonLook lookFor(bool primary, bool pressed, QColor text)
{
    ButtonLook look;
    look.text = primary ? Theme::ink() : text;
    look.fill = primary ? Theme::foreground() : (pressed ? Theme::edge() : Theme::control());
    look.opacity = primary && pressed ? 0.85 : 1.0;
    return look;
}
} // namespace

ButtonLook ThemeButtonStyle::look(bool pressed) const
{
    ButtonLook look = lookFor(primary, pressed, danger ? Theme::danger() : Theme::foreground());
    look.leadingPadding = 14;
    look.trailingPadding = 14;
    return look;
}

ButtonLook BoardButtonStyle::look(bool pressed) const
{
    const QColor text = kind == Kind::danger ? Theme::danger() : Theme::foreground();
    ButtonLook look = lookFor(kind == Kind::primary, pressed, text);
    look.leadingPadding = hasIcon ? 9 : 11;
    look.trailingPadding = 11;
    return look;
}

// A label 40 wide with an icon in the board style takes 9 + 40 + 11 + 14 + 5 = 79. An icon without
// a label drops the gap of 5.
QSizeF buttonSize(const ButtonLook &look, const QString &text, std::optional<BoardGlyph> icon)
{
    const QFontMetricsF metrics(buttonFont());
    qreal width = look.leadingPadding + metrics.horizontalAdvance(text) + look.trailingPadding;
    if (icon)
        width += iconSize + (text.isEmpty() ? 0 : iconGap);
    return {width, ButtonLook::height};
}

void paintFocusRing(QPainter &p, const QRectF &rect, qreal radius)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Replaces whatever opacity the painter had, so the ring shows at full strength.
    p.setOpacity(1);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Theme::accent(), 1.5));
    // The pen is centred on its path, so an inset of half its 1.5 width keeps the whole line
    // inside the rectangle. The radius shrinks by the same amount, but not below zero.
    p.drawPath(continuousRoundedRect(rect.adjusted(0.75, 0.75, -0.75, -0.75), std::max<qreal>(0, radius - 0.75)));
    p.restore();
}

void paintButton(QPainter &p, const QRectF &rect, const ButtonLook &look, const QString &text,
                 std::optional<BoardGlyph> icon)
{
    UI_ASSERT_MAIN_THREAD();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Multiplied so that a fade set by the caller is kept: 0.5 with a look of 0.85 gives 0.425.
    p.setOpacity(p.opacity() * look.opacity);
    p.setPen(Qt::NoPen);
    p.setBrush(look.fill);
    p.drawPath(continuousRoundedRect(rect, ButtonLook::cornerRadius));

    // The content keeps its natural width and is centred in what the layout
    // gives the button, as a label in a wider frame would be.
    const QFont font = buttonFont();
    const QFontMetricsF metrics(font);
    const qreal textWidth = metrics.horizontalAdvance(text);
    const qreal contentWidth = textWidth + (icon ? iconSize + (text.isEmpty() ? 0 : iconGap) : 0);
    const qreal natural = look.leadingPadding + contentWidth + look.trailingPadding;
    // Half the spare width goes in front: content with a natural width of 79 in a rectangle of 100
    // moves right by 10.5. In a narrower rectangle the shift is zero, so the content starts at its
    // leading padding and runs over on the right.
    qreal x = rect.left() + look.leadingPadding + std::max<qreal>(0, (rect.width() - natural) / 2);
    if (icon) {
        BoardIcon{*icon, iconSize, 1.5}.paint(p, QPointF(x, rect.center().y() - iconSize / 2), look.text);
        x += iconSize + iconGap;
    }
    p.setFont(font);
    p.setPen(look.text);
    // Centres the font's height, not the visible letters: with ascent 12, descent 4 and the centre
    // at 15, the baseline is 19 and the text spans 7 to 23.
    const qreal baseline = rect.center().y() + (metrics.ascent() - metrics.descent()) / 2;
    p.drawText(QPointF(x, baseline), text);
    p.restore();
}

ThemeButton::ThemeButton(const QString &text, ThemeButtonStyle style, QWidget *parent)
    : QPushButton(text, parent), m_style(style)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
}

void ThemeButton::setButtonStyle(ThemeButtonStyle style)
{
    m_style = style;
    updateGeometry();
    update();
}

QSize ThemeButton::sizeHint() const
{
    // Pressing changes no padding, so the unpressed look gives the size for both states.
    const QSizeF size = buttonSize(m_style.look(false), text(), std::nullopt);
    return QSize(int(std::ceil(size.width())), int(size.height()));
}

void ThemeButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintButton(p, QRectF(rect()), currentLook(), text());
    if (hasFocus())
        paintFocusRing(p, QRectF(rect()), ButtonLook::cornerRadius);
}

BoardButton::BoardButton(const QString &text, BoardButtonStyle::Kind kind, std::optional<BoardGlyph> icon,
                         QWidget *parent)
    : QPushButton(text, parent), m_kind(kind), m_icon(icon)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
}

void BoardButton::setKind(BoardButtonStyle::Kind kind)
{
    // The kind affects colours but not paddings, so a repaint is enough. setGlyph changes the
    // width and therefore asks for a new layout too.
    m_kind = kind;
    update();
}

void BoardButton::setGlyph(std::optional<BoardGlyph> icon)
{
    m_icon = icon;
    updateGeometry();
    update();
}

QSize BoardButton::sizeHint() const
{
    const QSizeF size = buttonSize(buttonStyle().look(false), text(), m_icon);
    return QSize(int(std::ceil(size.width())), int(size.height()));
}

void BoardButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintButton(p, QRectF(rect()), currentLook(), text(), m_icon);
    if (hasFocus())
        paintFocusRing(p, QRectF(rect()), ButtonLook::cornerRadius);
}

bool BoardButton::hitButton(const QPoint &pos) const
{
    // Tests the centre of the pixel, so (0, 0) is checked at (0.5, 0.5), against the same outline
    // that paintButton fills.
    return continuousRoundedRect(QRectF(rect()), ButtonLook::cornerRadius).contains(QPointF(pos) + QPointF(0.5, 0.5));
}
