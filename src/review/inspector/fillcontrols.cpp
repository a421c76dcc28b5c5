/*
 * Offers a fill's colour and strength and writes both through ReviewController. The menu turns its
 * entries into closures that set the colour, while the slider's track forwards left-button events
 * to the slider, which converts x to a percent, redraws and passes the value on. The first step of
 * a drag opens a continuous edit; release or destruction closes it. The static geometry functions
 * serve both pointer handling and painting, so the knob stays under the pointer.
 */
#include "review/inspector/fillcontrols.h"

#include "model/marklook.h"
#include "review/editor/reviewcontroller.h"
#include "review/inspector/inspectorparts.h"
#include "ui/material.h"
#include "ui/monodigits.h"
#include "ui/theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// The strong row, then the pastel one.
std::array<MarkColor, 12> fillPalette()
{
    std::array<MarkColor, 12> out{};
    std::copy(MarkColor::strong().begin(), MarkColor::strong().end(), out.begin());
    // Pastels start at slot 6, so the strong row must hold exactly six colours to leave no default
    // entries and lose none, and the pastel row at most six to stay inside the array.
    std::copy(MarkColor::pastel().begin(), MarkColor::pastel().end(), out.begin() + 6);
    return out;
}

QList<InspectorMenu::Item> fillItems(ReviewController &controller, std::optional<quint32> selected, quint32 line)
{
    // An empty `selected` checks this entry and no palette one, as an empty optional equals no
    // rgb. A colour outside the palette checks nothing.
    QList<InspectorMenu::Item> items{
        {QStringLiteral("Same as line"), line, !selected, [&controller] { controller.setFillColour(std::nullopt); }}};
    for (const MarkColor c : fillPalette()) {
        const quint32 rgb = c.rgb();
        // `rgb` is captured by value because it ends with the loop pass; the controller is
        // captured by reference and must outlive the menu.
        items.append({InspectorText::titleCase(c.rawValue()), rgb, selected == rgb, [&controller, rgb] {
                          controller.setFillColour(rgb);
                      }});
    }
    return items;
}

QPainterPath capsule(const QRectF &r) { return continuousRoundedRect(r, r.height() / 2); }

// The track: groove, filled part and knob; it reports the pointer to the slider.
class FillTrack : public QWidget
{
public:
    explicit FillTrack(FillSlider &slider) : QWidget(&slider), m_slider(slider)
    {
        setFixedSize(FillSlider::trackWidth, FillSlider::trackHeight);
    }

protected:
    void mousePressEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton)
            m_slider.dragTo(e->position().x());
    }
    void mouseMoveEvent(QMouseEvent *e) override
    {
        // Qt keeps sending moves to the pressed widget outside its bounds, so x may be negative or
        // beyond the width; percentAt clamps it.
        if (e->buttons() & Qt::LeftButton)
            m_slider.dragTo(e->position().x());
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton)
            m_slider.endDrag();
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal w = width();
        const qreal mid = height() / 2.0;
        p.fillPath(capsule(QRectF(0, mid - 2, w, 4)), whiteAt(0.16));
        // The fill ends at the knob's centre: at 0 % it is 7 points long and hidden under the
        // knob, at 100 % it is 113 of 120.
        p.fillPath(capsule(QRectF(0, mid - 2, FillSlider::filledWidth(m_slider.percent(), w), 4)), Theme::secondary());
        const qreal d = FillSlider::knobDiameter;
        const QRectF knob(FillSlider::knobOffset(m_slider.percent(), w), mid - d / 2, d, d);
        paintShadow(p, knob, d / 2, ThemeShadow{1, 1.5, 0.4}, false);
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::foreground());
        p.drawEllipse(knob);
    }

private:
    FillSlider &m_slider;
};

} // namespace

FillMenu::FillMenu(ReviewController &controller, std::optional<quint32> selected, quint32 line, QWidget *parent)
    : InspectorMenu(titleFor(selected), selected ? selected : std::optional<quint32>(line),
                    fillItems(controller, selected, line), parent)
{
    setToolTip(QStringLiteral("Fill colour"));
    setAccessibleName(QStringLiteral("Fill colour"));
}

QString FillMenu::titleFor(std::optional<quint32> selected)
{
    if (!selected)
        return QStringLiteral("Same as line");
    // Searches the same palette the menu lists, so the button's title matches the checked entry;
    // the base constructor can call this early because it is static.
    for (const MarkColor c : fillPalette())
        if (c.rgb() == *selected)
            return InspectorText::titleCase(c.rawValue());
    return MarkColor::hexString(*selected);
}

// The track only stores the reference here, so handing it a slider still under construction works;
// it reads the percent later, when painting.
FillSlider::FillSlider(ReviewController &controller, qint64 percent, QWidget *parent)
    : QWidget(parent), m_controller(controller), m_percent(percent), m_track(new FillTrack(*this))
{
    AdjustableAccessible::install();
    setAccessibleName(QStringLiteral("Fill"));
    setFixedHeight(trackHeight);
}

FillSlider::~FillSlider()
{
    // Going mid-drag must not leave the next edits joined to this one.
    if (m_dragging)
        m_controller.setContinuousEdit(ContinuousEdit::none);
}

void FillSlider::setPercent(qint64 percent)
{
    if (percent == m_percent)
        return;
    m_percent = percent;
    // The track paints the knob and the slider paints the number, so both need a repaint.
    m_track->update();
    update();
    AdjustableAccessible::valueChanged(this);
}

QString FillSlider::valueText() const { return QStringLiteral("%1 %").arg(m_percent); }

qint64 FillSlider::percentAt(qreal x, qreal width)
{
    // The knob's centre travels from 7 to 113 on a 120-point track, so x = 60 gives 53 / 106 = 50
    // %. The lower bound of 1 prevents dividing by zero on a track no wider than the knob.
    const qreal p = (x - knobDiameter / 2) / std::max<qreal>(width - knobDiameter, 1);
    if (p <= 0)
        return 0;
    return std::lround(std::min<qreal>(p, 1) * 100);
}

// Inverse of percentAt: 50 % puts the leading edge at 53 and the centre at 60.
qreal FillSlider::knobOffset(qint64 percent, qreal width) { return (width - knobDiameter) * qreal(percent) / 100; }

qreal FillSlider::filledWidth(qint64 percent, qreal width) { return knobOffset(percent, width) + knobDiameter / 2; }

void FillSlider::dragTo(qreal x)
{
    // Only the first call of a drag opens the edit, and it does so before setFill, so the press's
    // own value already belongs to it.
    if (!m_dragging) {
        m_dragging = true;
        // A colour pick still open would end at the drag's first commit and
        // reset the continuous edit, leaving every later step its own undo
        // entry: it ends first (its colour stays).
        m_controller.endColourPick();
        m_controller.setContinuousEdit(ContinuousEdit::started);
    }
    const qint64 next = percentAt(x, m_track->width());
    setPercent(next);
    m_controller.setFill(next);
}

void FillSlider::endDrag()
{
    // A release without a drag leaves the controller's continuous edit alone.
    if (!m_dragging)
        return;
    m_dragging = false;
    m_controller.setContinuousEdit(ContinuousEdit::none);
}

void FillSlider::adjustBy(int direction)
{
    // Steps of 5 match adjustableRange and stop at the ends: 98 goes to 100. Each step is written
    // outside any drag bracket.
    const qint64 next = std::clamp<qint64>(m_percent + 5 * direction, 0, 100);
    setPercent(next);
    m_controller.setFill(next);
}

QSize FillSlider::sizeHint() const { return {188, trackHeight}; }

void FillSlider::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont f = font();
    const QString text = valueText();
    const qreal w = MonoDigits::width(text, f);
    const QFontMetricsF metrics(f);
    // Centres the ascent-to-descent box: height 18, ascent 12 and descent 3 put the baseline at
    // 13.5.
    const qreal baseline = (height() + metrics.ascent() - metrics.descent()) / 2;
    p.setPen(Theme::foreground());
    MonoDigits::draw(p, QPointF(width() - w, baseline), text, f);
}
