/*
 * Draws a still sample of the pointer aids and fades two label rows in and out below the loupe.
 * Each row has a switch and a "shown" value; a setter flips the switch, animate() moves the value
 * towards 0 or 1, and every step asks for a repaint. rows() turns the two values into rectangles
 * and opacities, and paintEvent() draws what it returns, so the layout has one source. The widget
 * takes no focus and reports itself as invisible to accessibility clients.
 */
#include "windows/pointerpreview.h"

#include "ui/monodigits.h"
#include "ui/motion.h"
#include "ui/theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QPainter>
#include <QRadialGradient>

namespace {

const QStringList positionParts{QStringLiteral("947, 351 pt"), QStringLiteral("1894, 702 px")};
// paintEvent compares a row's parts with this list to tell the key-hint row from the position row,
// so the two lists must differ.
const QStringList keyHintParts{QStringLiteral("←"), QStringLiteral("→"), QStringLiteral("↑"), QStringLiteral("↓"),
                               QStringLiteral("1 px ·"), QStringLiteral("Shift"), QStringLiteral("10 px")};

QFont rowFont()
{
    return Theme::font(8, QFont::DemiBold);
}

QFont chipFont()
{
    return Theme::font(7, QFont::DemiBold);
}

// Decides by the text itself: in the key-hint row all but these two strings are drawn as keys. A
// plain text changed or added in keyHintParts must be changed here as well, or it turns into a
// chip.
bool isChip(const QString &part)
{
    return part != QStringLiteral("1 px ·") && part != QStringLiteral("10 px");
}

// The width of one part of a row: a key chip at least 10 wide, or text.
qreal partWidth(const QString &part, bool chips)
{
    // Text 17 wide gives a chip of 21, with 2 to spare on each side; an arrow 5 wide would give 9
    // and is raised to 10.
    if (chips && isChip(part))
        return std::max<qreal>(10, QFontMetricsF(chipFont()).horizontalAdvance(part) + 4);
    return MonoDigits::width(part, rowFont());
}

// Must use the same padding (5 at each end), gaps and part widths as paintRow, or the texts would
// not fill the background evenly. Seven key-hint parts have six gaps: 10 + 18 = 28 plus the parts
// themselves.
qreal rowWidth(const QStringList &parts, bool chips)
{
    const qreal spacing = chips ? 3 : 4;
    qreal width = 2 * 5;
    for (const QString &part : parts)
        width += partWidth(part, chips);
    return width + spacing * (parts.size() - 1);
}

void paintRow(QPainter &p, const PointerPreview::Row &row, bool chips)
{
    // Opacity, pen, brush and font are restored at the end, so one row's fading does not carry
    // over to the next.
    p.save();
    p.setOpacity(row.opacity);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgbF(0, 0, 0, 0.86f));
    p.drawPath(continuousRoundedRect(row.rect, 4));
    const qreal spacing = chips ? 3 : 4;
    qreal x = row.rect.left() + 5;
    const qreal mid = row.rect.center().y();
    for (int i = 0; i < row.parts.size(); ++i) {
        const QString &part = row.parts[i];
        const qreal width = partWidth(part, chips);
        if (chips && isChip(part)) {
            const QRectF chip(x, mid - 5, width, 10);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgbF(1, 1, 1, 0.14f));
            p.drawPath(continuousRoundedRect(chip, 2));
            p.setFont(chipFont());
            p.setPen(Theme::foreground());
            p.drawText(chip, Qt::AlignCenter, part);
        } else {
            const QFontMetricsF metrics(rowFont());
            p.setPen(chips ? Theme::secondary() : (i == 0 ? Theme::foreground() : Theme::tertiary()));
            // The point is the baseline, not the top. With ascent 8 and descent 2 it lies 3 below
            // the middle, so the text reaches from 5 above to 5 below it.
            MonoDigits::draw(p, QPointF(x, mid + (metrics.ascent() - metrics.descent()) / 2), part, rowFont());
        }
        x += width + spacing;
    }
    p.restore();
}

// A picture only: assistive technology is told it is not there.
class HiddenAccessible : public QAccessibleWidget
{
public:
    explicit HiddenAccessible(QWidget *w) : QAccessibleWidget(w, QAccessible::NoRole) {}
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.invisible = true;
        return s;
    }
};

QAccessibleInterface *hiddenFactory(const QString &className, QObject *object)
{
    // Accessibility factories are asked about objects of many classes; null leaves the others to
    // whoever else can answer. The class is matched by its name as a string, so renaming
    // PointerPreview means changing it here.
    if (className == QLatin1String("PointerPreview") && object && object->isWidgetType())
        return new HiddenAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

} // namespace

PointerPreview::PointerPreview(bool position, bool keyHint, QWidget *parent)
    : QWidget(parent), m_position(position), m_keyHint(keyHint), m_positionShown(position ? 1 : 0),
      m_keyHintShown(keyHint ? 1 : 0)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(frameSize);
    // The factory is global to the application, so a static initialiser installs it once, however
    // many previews are made.
    static const bool installed = [] {
        QAccessible::installFactory(hiddenFactory);
        return true;
    }();
    Q_UNUSED(installed);
    setFocusPolicy(Qt::NoFocus);
}

void PointerPreview::setPosition(bool on)
{
    if (on == m_position)
        return;
    m_position = on;
    animate(m_positionAnimation, m_positionShown, on);
}

void PointerPreview::setKeyHint(bool on)
{
    if (on == m_keyHint)
        return;
    m_keyHint = on;
    animate(m_keyHintAnimation, m_keyHintShown, on);
}

// Starts from the present value rather than from the far end: a row switched off at 0.6 goes from
// 0.6 to 0 without a jump. The old run is stopped first, so two runs never write the same value.
// With motion not allowed the value is set directly and one repaint follows.
void PointerPreview::animate(QPointer<QVariantAnimation> &animation, qreal &shown, bool on)
{
    if (animation)
        animation->stop();
    const qreal target = on ? 1 : 0;
    if (!Motion::isAllowed()) {
        shown = target;
        update();
        return;
    }
    auto *run = new MotionAnimation(this);
    run->setCurve(Motion::tray());
    run->setStartValue(shown);
    run->setEndValue(target);
    // The reference must outlive the run. It does, since both callers pass a member of this widget
    // and the connection ends with the widget.
    connect(run, &QVariantAnimation::valueChanged, this, [this, &shown](const QVariant &value) {
        shown = value.toReal();
        update();
    });
    animation = run;
    // The run deletes itself when it stops; the guarded pointer then becomes null, which animate()
    // checks before stopping it.
    run->run(QAbstractAnimation::DeleteWhenStopped);
}

QList<PointerPreview::Row> PointerPreview::rows() const
{
    QList<Row> out;
    // Each row takes up gap and height in proportion to its shown value, so the lower row slides
    // as the upper one goes. With both at 1 they start at 92 and 110. With the position row at 0.5
    // it starts at 90 and the key hints at 101.
    qreal y = loupeTop + loupeSide;
    auto add = [&](qreal shown, const QStringList &parts, bool chips) {
        if (shown <= 0)
            return;
        y += rowGap * shown;
        const qreal width = rowWidth(parts, chips);
        // The value can pass 1 when the curve overshoots; the place may follow it, but the opacity
        // is capped.
        out << Row{QRectF((frameSize.width() - width) / 2, y, width, rowHeight), parts, std::min<qreal>(1, shown)};
        y += rowHeight * shown;
    };
    add(m_positionShown, positionParts, false);
    add(m_keyHintShown, keyHintParts, true);
    return out;
}

void PointerPreview::loupeGrid(QPainter &p, qreal side)
{
    const qreal c = side / 9;
    p.save();
    for (int r = 0; r < 9; ++r) {
        for (int k = 0; k < 9; ++k) {
            const QRectF cell(k * c, r * c, c, c);
            p.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.12f), 0.5));
            p.setBrush(r >= 4 && k >= 4 ? loupeBlue() : loupeLight());
            p.drawRect(cell);
        }
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::black, 1));
    // Drawn after all the cells, since a neighbour painted later would cover part of the outline.
    p.drawRect(QRectF(4 * c, 4 * c, c, c));
    p.restore();
}

void PointerPreview::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(QPointF(0, 0), QSizeF(frameSize));
    p.setPen(Qt::NoPen);
    p.setBrush(backdrop());
    p.drawPath(continuousRoundedRect(frame, 8));

    // The crosshair, 15 × 15 at (20, 14), pixel-aligned.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(QRectF(20, 14 + 7, 15, 1), Qt::white);
    p.fillRect(QRectF(20 + 7, 14, 1, 15), Qt::white);
    // Cuts a gap of 5 × 5 out of the crossing lines by painting the backdrop over it, which leaves
    // four arms of 5. The single centre pixel is put back afterwards, so the order matters.
    p.fillRect(QRectF(20 + 5, 14 + 5, 5, 5), backdrop());
    p.fillRect(QRectF(20 + 7, 14 + 7, 1, 1), Qt::white);
    p.setRenderHint(QPainter::Antialiasing, true);

    // The loupe with its shadow (black at 0.4, 4 around, 2 down).
    const QRectF loupe((frame.width() - loupeSide) / 2, loupeTop, loupeSide, loupeSide);
    const QPointF shadowCentre = loupe.center() + QPointF(0, 2);
    QRadialGradient shadow(shadowCentre, loupeSide / 2 + 4);
    // The shadow's radius is 29 + 4 = 33, so it stays at full strength up to 29/33, about 0.88,
    // and fades to nothing over the last 4.
    const qreal edge = (loupeSide / 2) / (loupeSide / 2 + 4);
    shadow.setColorAt(0, QColor::fromRgbF(0, 0, 0, 0.4f));
    shadow.setColorAt(edge, QColor::fromRgbF(0, 0, 0, 0.4f));
    shadow.setColorAt(1, Qt::transparent);
    p.setBrush(shadow);
    p.drawEllipse(shadowCentre, loupeSide / 2 + 4, loupeSide / 2 + 4);
    p.save();
    QPainterPath circle;
    circle.addEllipse(loupe);
    // The square grid is cut to the circle. The clip and the shifted origin end with the restore
    // below, so the rim is drawn in widget coordinates.
    p.setClipPath(circle);
    p.translate(loupe.topLeft());
    p.setRenderHint(QPainter::Antialiasing, false);
    loupeGrid(p, loupeSide);
    p.restore();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.6f), 1));
    // Half the pen's width inwards, so the rim of 1 stays inside the 58 × 58 square.
    p.drawEllipse(loupe.adjusted(0.5, 0.5, -0.5, -0.5));

    const QList<Row> shown = rows();
    for (const Row &row : shown)
        paintRow(p, row, row.parts == keyHintParts);
}
