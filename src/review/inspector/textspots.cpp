/*
 * Shows the places a mark's text label can take and lets the user choose one. The fixed list from
 * spots() drives everything: each entry gets an invisible button at its position, and painting
 * walks the same list to draw dots and the chip. A click passes its place to the owner's callback,
 * and the selection moves only when the owner hands a style to setStyle. The selected place is
 * derived from that style each time, never stored separately.
 */
#include "review/inspector/textspots.h"

#include "ui/theme.h"

#include <QPainter>

#include <array>

namespace {

using Vertical = MarkTextStyle::Vertical;
using Align = MarkTextStyle::Align;
using Outside = MarkTextStyle::Outside;

const QRectF outline(30, 18, 128, 60);
constexpr QSizeF chipSize(26, 14);

// A place's hit area and accessible element; the picker draws it.
class SpotButton : public QAbstractButton
{
public:
    explicit SpotButton(QWidget *parent) : QAbstractButton(parent)
    {
        setCheckable(true);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override {}
    void nextCheckState() override {}
};

} // namespace

QString TextSpots::Spot::label() const
{
    // An outside place is named by its outside value alone; its vertical and align are only
    // fillers.
    if (outside)
        return QStringLiteral("Outside, ") + outside->rawValue();
    static const std::array<const char *, 3> verticals{"top", "middle", "bottom"};
    static const std::array<const char *, 3> aligns{"left", "centre", "right"};
    return QString::fromLatin1(verticals[vertical.index()]) + u' ' + QString::fromLatin1(aligns[align.index()]);
}

QPointF TextSpots::Spot::position() const
{
    // The inner places sit 9 points in from the outline, which spans 30 to 158 by 18 to 78: 30 + 9
    // = 39 and 158 - 9 = 149 across, 27 and 69 down.
    static const std::array<qreal, 3> xs{39, 94, 149};
    static const std::array<qreal, 3> ys{27, 48, 69};
    if (!outside)
        return {xs[align.index()], ys[vertical.index()]};
    // Indexed by the outside case, so the entries must keep the order of its cases: three above,
    // left, right, three below. They stand 9 points off the outline above and below, 12 at the
    // sides.
    static const std::array<QPointF, 8> around{QPointF(39, 9),   QPointF(94, 9),  QPointF(149, 9),
                                               QPointF(18, 48),  QPointF(170, 48), QPointF(39, 87),
                                               QPointF(94, 87),  QPointF(149, 87)};
    return around[outside->index()];
}

const QList<TextSpots::Spot> &TextSpots::spots()
{
    static const QList<Spot> all = [] {
        QList<Spot> list;
        for (const Vertical v : Vertical::allCases())
            for (const Align a : Align::allCases())
                list.append({v, a, std::nullopt});
        // Outside places all carry middle and centre, the same fillers current() uses; equality
        // compares all three fields, so the two must agree.
        for (const Outside o : Outside::allCases())
            list.append({Vertical::middle, Align::centre, o});
        return list;
    }();
    return all;
}

TextSpots::Spot TextSpots::current(const MarkTextStyle &style)
{
    // The style's own vertical and align are dropped here. A style with top, left and an outside
    // value would otherwise equal no entry of spots(), and no button would be checked.
    if (style.outside)
        return {Vertical::middle, Align::centre, style.outside};
    return {style.vertical, style.align, std::nullopt};
}

TextSpots::TextSpots(const MarkTextStyle &style, std::function<void(const Spot &)> choose, QWidget *parent)
    : QWidget(parent), m_style(style), m_choose(std::move(choose))
{
    for (const Spot &spot : spots()) {
        auto *button = new SpotButton(this);
        const QPointF centre = spot.position();
        button->setGeometry(QRectF(centre - QPointF(hitSize.width() / 2, hitSize.height() / 2), hitSize).toRect());
        button->setToolTip(spot.label());
        button->setAccessibleName(QStringLiteral("Text ") + spot.label());
        connect(button, &QAbstractButton::clicked, this, [this, spot] {
            if (m_choose)
                m_choose(spot);
        });
        m_buttons.append(button);
    }
    // Needs all the buttons in place, since it indexes them alongside spots().
    setStyle(style);
    resize(sizeHint());
}

void TextSpots::setStyle(const MarkTextStyle &style)
{
    m_style = style;
    const Spot chosen = selected();
    for (qsizetype i = 0; i < spots().size(); ++i) {
        const bool on = spots()[i] == chosen;
        m_buttons[i]->setChecked(on);
        if (on)
            m_buttons[i]->raise();
    }
    update();
}

QAbstractButton *TextSpots::button(const Spot &spot) const
{
    // An outside place with other fillers than middle and centre is not in the list and gives
    // null.
    const qsizetype at = spots().indexOf(spot);
    return at >= 0 ? m_buttons[at] : nullptr;
}

void TextSpots::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Stroked inside its edge.
    p.strokePath(continuousRoundedRect(outline.adjusted(0.7, 0.7, -0.7, -0.7), 5 - 0.7),
                 QPen(Theme::secondary(), 1.4));
    const Spot chosen = selected();
    for (const Spot &spot : spots()) {
        // The chosen place gets the chip instead of a dot.
        if (spot == chosen)
            continue;
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::tertiary());
        p.drawEllipse(spot.position(), 2.5, 2.5);
    }
    // The chip last: it is wider than its place and covers the neighbours' dots.
    const QRectF chip(chosen.position() - QPointF(chipSize.width() / 2, chipSize.height() / 2), chipSize);
    // Painted over the outline too: at the left outside place, centred on x = 18, the 26-point
    // chip reaches from 5 to 31 and crosses the outline's edge at 30.
    p.fillPath(continuousRoundedRect(chip, 3), Theme::foreground());
    QFont font = Theme::font(9, QFont::Bold);
    p.setFont(font);
    p.setPen(Theme::ink());
    p.drawText(chip, Qt::AlignCenter, QStringLiteral("Aa"));
}
