/*
 * Draws the ready notice as one row of mark, text and key chips, and puts it on screen. sizeHint()
 * and paintEvent() step through the same margins and spacings from left to right, so a change to
 * the row has to be made in both.
 */
#include "menubar/readymessage.h"

#include "menubar/copiedmessage.h"
#include "menubar/hudpanel.h"
#include "ui/keychips.h"
#include "ui/theme.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <qcoro/qcorotask.h>

namespace {

constexpr qreal marginX = 16;
constexpr qreal marginY = 10;
constexpr qreal spacing = 10;
constexpr qreal markSize = 16;
constexpr qreal chipSize = 20;
// Distance of the message from the bottom of the screen's usable area.
constexpr int bottomOffset = 96;

} // namespace

ReadyMessage::ReadyMessage(const QStringList &shortcut, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
                          | Qt::WindowTransparentForInput),
      m_shortcut(shortcut)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setObjectName(QStringLiteral("readyMessage"));
    // Gives the notice its size even when showReady() finds no screen to place it on.
    resize(sizeHint());
}

QFont ReadyMessage::textFont() const
{
    QFont f(QStringLiteral("Inter"));
    f.setPointSizeF(13);
    return f;
}

// With a text 180 wide and chips ending at 60, the width is 16 + 16 + 10 + 180 + 10 + 60 + 16 =
// 308. Without a shortcut the chips and the gap before them fall away.
QSize ReadyMessage::sizeHint() const
{
    const qreal textWidth = QFontMetricsF(textFont()).horizontalAdvance(text());
    qreal width = marginX + markSize + spacing + textWidth;
    if (!m_shortcut.isEmpty()) {
        const QList<QRectF> chips = KeyChips::chipRects(m_shortcut, chipSize);
        width += spacing + (chips.isEmpty() ? 0 : chips.last().right());
    }
    width += marginX;
    const qreal height = marginY * 2 + std::max<qreal>(chipSize, QFontMetricsF(textFont()).height());
    // toSize() rounds to the nearest whole number, so 308.4 would lose its fraction; the extra
    // point makes it 309.
    return QSizeF(width, height).toSize() + QSize(1, 1);
}

QRect ReadyMessage::placement(QSize size, const QRect &screenArea)
{
    // QRect::bottom() is the last row inside, hence the + 1. On an area of 1920 × 1040 at the
    // origin, a 300 × 40 message lands at x = 810, y = 1040 - 96 - 40 = 904.
    return QRect(QPoint(screenArea.x() + (screenArea.width() - size.width()) / 2, screenArea.bottom() + 1 - bottomOffset - size.height()),
                 size);
}

void ReadyMessage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    p.fillPath(card, Theme::glass());

    const qreal midY = height() / 2.0;
    qreal x = marginX;
    // The check mark in a filled circle.
    const QRectF mark(x, midY - markSize / 2, markSize, markSize);
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::success());
    p.drawEllipse(mark);
    QPainterPath tick;
    tick.moveTo(mark.left() + 4.5, mark.center().y() + 0.5);
    tick.lineTo(mark.left() + 7, mark.center().y() + 3);
    tick.lineTo(mark.right() - 4, mark.top() + 5);
    p.setPen(QPen(Theme::ink(), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(tick);
    x = mark.right() + spacing;

    p.setFont(textFont());
    p.setPen(Theme::foreground());
    const qreal textWidth = QFontMetricsF(textFont()).horizontalAdvance(text());
    // The extra point keeps rounding from clipping the last letter.
    p.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    x += textWidth + spacing;
    if (!m_shortcut.isEmpty())
        KeyChips::paintChips(p, QPointF(x, midY - chipSize / 2), m_shortcut, false, chipSize);
}

void HUDPanel::showReady(const QStringList &shortcut, Duration after)
{
    auto *message = new ReadyMessage(shortcut);
    QScreen *screen = QGuiApplication::primaryScreen();
    if (screen)
        message->setGeometry(ReadyMessage::placement(message->sizeHint(), screen->availableGeometry()));
    // Must come before hide(): setPanel() cancels whatever hide is pending, and in the other order
    // that would be this message's own, leaving it on screen.
    setPanel(message);
    // Runs on by itself; a newer message cancels it through hideTask.
    hide(after);
}
