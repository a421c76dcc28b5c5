/*
 * Paints a token chip, a drop marker and a glyph button by hand. Their sizes come from class
 * constants or the frame passed in, and for the chip also from its measured title; the painting
 * repeats the same sums, so size and drawing must change together. Clicks and the pressed state
 * are QAbstractButton's, and the two buttons show keyboard focus in the accent colour.
 */
#include "windows/tokenchip.h"

#include "ui/boardicon.h"
#include "ui/buttons.h"
#include "ui/mainthread.h"
#include "ui/theme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {
QFont chipFont()
{
    return Theme::font(12, QFont::Medium);
}
} // namespace

TokenChip::TokenChip(const QString &title, bool inPattern, QWidget *parent)
    : QAbstractButton(parent), m_inPattern(inPattern)
{
    // The title is kept as the button's own text, where title(), sizeHint and paintEvent read it.
    setText(title);
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setToolTip((inPattern ? QStringLiteral("Remove ") : QStringLiteral("Add ")) + title);
    setAccessibleName(title);
}

QSize TokenChip::sizeHint() const
{
    const qreal textWidth = QFontMetricsF(chipFont()).horizontalAdvance(text());
    // Padding, title, gap, symbol, padding: a title 40.3 wide gives 8 + 40.3 + 4 + 9 + 8 = 69.3,
    // rounded up to 70.
    const qreal width = 2 * horizontalPadding + textWidth + gap + symbolSize;
    return QSize(int(std::ceil(width)), int(height));
}

void TokenChip::paintEvent(QPaintEvent *)
{
    UI_ASSERT_MAIN_THREAD();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // `height` is the class's constant 22, which hides QWidget::height(); width() is still the
    // widget's.
    const QRectF box(0, 0, width(), height);
    QColor fill = m_inPattern ? Theme::accent() : QColor(Qt::white);
    fill.setAlphaF(m_inPattern ? 0.22f : 0.08f);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPath(continuousRoundedRect(box, 6));
    if (m_inPattern) {
        QColor border = Theme::accent();
        border.setAlphaF(0.6f);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(border, 1));
        // Half a pixel in, the 1-wide border lies wholly inside the box. The radius shrinks by the
        // same half, from 6 to 5.5, so that both curves stay parallel.
        p.drawPath(continuousRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 5.5));
    }
    const QFont font = chipFont();
    const QFontMetricsF metrics(font);
    p.setFont(font);
    p.setPen(Theme::foreground());
    // The baseline that centres the text: with the middle at 11, an ascent of 11 and a descent of
    // 3 it is 15, and the text fills 4 to 18.
    const qreal baseline = box.center().y() + (metrics.ascent() - metrics.descent()) / 2;
    p.drawText(QPointF(horizontalPadding, baseline), text());
    const qreal x = horizontalPadding + metrics.horizontalAdvance(text()) + gap;
    const BoardIcon symbol{m_inPattern ? BoardGlyph::xmark : BoardGlyph::plus, symbolSize, boldGlyphLineWidth};
    symbol.paint(p, QPointF(x, box.center().y() - symbolSize / 2), Theme::tertiary());
    if (hasFocus()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Theme::accent(), 1.5));
        p.drawPath(continuousRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), 6));
    }
}

DropMarker::DropMarker(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Mouse events pass through to what lies below, so the marker does not get in the way of the
    // pointer.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(width, height);
}

void DropMarker::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::accent());
    p.drawPath(continuousRoundedRect(QRectF(rect()), 1));
}

GlyphButton::GlyphButton(BoardGlyph glyph, qreal glyphSize, const QColor &color, QSizeF frame,
                         std::optional<QColor> background, QWidget *parent)
    : QAbstractButton(parent), m_glyph(glyph), m_glyphSize(glyphSize), m_color(color), m_frame(frame),
      m_background(background)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
}

void GlyphButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The frame sits at the left edge, centred vertically: a frame 20 high in a widget 30 high
    // starts at 5.
    const QRectF box(QPointF(0, (height() - m_frame.height()) / 2), m_frame);
    if (m_background) {
        p.setPen(Qt::NoPen);
        p.setBrush(*m_background);
        p.drawPath(continuousRoundedRect(box, 6));
    }
    const QPointF topLeft(box.center().x() - m_glyphSize / 2, box.center().y() - m_glyphSize / 2);
    // Reached with Tab, the glyph takes the accent colour, on a faint face
    // where the button has none: a ring would not fit the small ones.
    if (hasFocus() && !m_background) {
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::control());
        p.drawPath(continuousRoundedRect(box, 3));
    }
    // Pressed wins over focused, and focused over the button's own colour, so a press also shows
    // on a button that has focus.
    const QColor glyph = isDown() ? Theme::foreground() : hasFocus() ? Theme::accent() : m_color;
    BoardIcon{m_glyph, m_glyphSize, boldGlyphLineWidth}.paint(p, topLeft, glyph);
    if (hasFocus() && m_background)
        paintFocusRing(p, box, 6);
}
