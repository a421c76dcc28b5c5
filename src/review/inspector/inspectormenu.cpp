/*
 * Provides the inspector's pop-up button, with an optional swatch, a title and an up-down glyph,
 * and the menu it opens. sizeHint and paintEvent add up the same constants from left to right, so
 * a change to one needs the other. A click builds a fresh QMenu from the stored items, whose
 * handlers do the actual work. holdInspector separately counts what keeps the inspector open.
 */
#include "review/inspector/inspectormenu.h"

#include "review/chrome/reviewsvgpath.h"
#include "review/editor/reviewcontroller.h"
#include "ui/theme.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace {

constexpr qreal swatchSide = 14;
constexpr qreal swatchRadius = 5;
constexpr qreal gap = 6;
constexpr qreal leading = 8;
constexpr qreal trailing = 6;
constexpr QSizeF glyphSize(8, 10);
constexpr qreal cornerRadius = 6;
constexpr int menuGap = 4;

QColor colourOf(quint32 rgb)
{
    // Drops whatever the top byte holds and makes the colour opaque: 0x12FF8800 becomes
    // 0xFFFF8800.
    return QColor::fromRgb(QRgb(0xFF000000u | (rgb & 0xFFFFFFu)));
}

QColor whiteAt(float opacity)
{
    QColor c(Qt::white);
    c.setAlphaF(opacity);
    return c;
}

} // namespace

QPainterPath UpDownGlyph::path(const QRectF &frame)
{
    // Parsed once, in an 8 × 10 box; the divisors below must match that box.
    static const QPainterPath unit = ReviewSVGPath::path(u"M1.5 3.5L4 1l2.5 2.5M1.5 6.5L4 9l2.5-2.5");
    QTransform t;
    t.translate(frame.left(), frame.top());
    // Points are scaled first and then moved, although translate is called first, since QTransform
    // applies the latest operation first.
    t.scale(frame.width() / 8, frame.height() / 10);
    return t.map(unit);
}

InspectorMenu::InspectorMenu(const QString &title, std::optional<quint32> swatch, QList<Item> items, QWidget *parent)
    : QAbstractButton(parent), m_swatch(swatch), m_items(std::move(items))
{
    // Title and font come before resize, because sizeHint measures both.
    setText(title);
    setFocusPolicy(Qt::NoFocus);
    setFont(Theme::font(12));
    connect(this, &QAbstractButton::clicked, this, &InspectorMenu::showMenu);
    resize(sizeHint());
}

QSize InspectorMenu::sizeHint() const
{
    // A 60-point title gives 8 + 60 + 6 + 8 + 6 = 88, or 108 with a swatch.
    qreal width = leading + QFontMetricsF(font()).horizontalAdvance(text()) + gap + glyphSize.width() + trailing;
    if (m_swatch)
        width += swatchSide + gap;
    return {int(std::ceil(width)), buttonHeight};
}

bool InspectorMenu::hitButton(const QPoint &pos) const
{
    // Tests the pixel's centre against the painted shape, so clicks in the cut-off corners miss.
    return continuousRoundedRect(QRectF(rect()), cornerRadius).contains(QPointF(pos) + QPointF(0.5, 0.5));
}

void InspectorMenu::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(continuousRoundedRect(QRectF(rect()), cornerRadius), whiteAt(0.08f));
    const qreal midY = height() / 2.0;
    qreal x = leading;
    if (m_swatch) {
        const QRectF r(x, midY - swatchSide / 2, swatchSide, swatchSide);
        p.fillPath(continuousRoundedRect(r, swatchRadius), colourOf(*m_swatch));
        p.setPen(QPen(whiteAt(0.25f), 0.5));
        // Inset by half the pen's width, so the outline's outer edge falls on the swatch's edge.
        p.drawPath(continuousRoundedRect(r.adjusted(0.25, 0.25, -0.25, -0.25), swatchRadius - 0.25));
        x += swatchSide + gap;
    }
    const QFontMetricsF metrics(font());
    p.setPen(Theme::foreground());
    p.setFont(font());
    p.drawText(QPointF(x, midY + (metrics.ascent() - metrics.descent()) / 2), text());
    x += metrics.horizontalAdvance(text()) + gap;
    QPen chevron(Theme::secondary(), 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(chevron);
    p.setBrush(Qt::NoBrush);
    p.drawPath(UpDownGlyph::path(QRectF(QPointF(x, midY - glyphSize.height() / 2), glyphSize)));
}

QImage InspectorMenu::swatchImage(quint32 rgb, qreal side, qreal devicePixelRatio)
{
    // A side of 14 at ratio 2 makes 28 pixels; the drawing below stays in points and leaves a
    // 1-point margin.
    const int pixels = int(std::lround(side * devicePixelRatio));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(1, 1, side - 2, side - 2), 4, 4);
    p.fillPath(path, colourOf(rgb));
    return image;
}

void InspectorMenu::showMenu()
{
    // Without an active application window the click opens nothing.
    if (!QApplication::activeWindow())
        return;
    if (m_menu)
        m_menu->close();
    auto *menu = new QMenu(this);
    // popup returns at once, so the menu deletes itself on closing, taking its actions and handler
    // copies along.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const qreal dpr = devicePixelRatioF();
    for (const Item &item : m_items) {
        QAction *action = menu->addAction(item.title);
        action->setCheckable(true);
        // The ticks come from the items given at construction; choosing an entry does not update
        // them here.
        action->setChecked(item.checked);
        if (item.swatch)
            action->setIcon(QIcon(QPixmap::fromImage(swatchImage(*item.swatch, swatchSide, dpr))));
        // The entry's handler is copied into the action: the menu owns it.
        connect(action, &QAction::triggered, menu, [run = item.action] {
            if (run)
                run();
        });
    }
    m_menu = menu;
    menu->popup(mapToGlobal(QPoint(0, height() + menuGap)));
}

void holdInspector(bool open, ReviewController &controller)
{
    // Pair each open with one close, as several holders share the count; a surplus close stays at
    // zero.
    controller.setInspectorHolds(std::max(0, controller.inspectorHolds() + (open ? 1 : -1)));
    if (!open)
        controller.scheduleInspectorHide();
}
