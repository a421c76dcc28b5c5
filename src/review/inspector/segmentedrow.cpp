/*
 * Draws a row of equal segments and reports clicks on them. Invisible buttons on top supply the
 * hit areas and accessible elements, while the row paints background, selection and labels itself.
 * A click goes out through the owner's callback and changes nothing here; the look changes when
 * the owner calls setSelected. Painting, button geometry and hit testing all take their shapes
 * from segmentRect, so they agree at any width.
 */
#include "review/inspector/segmentedrow.h"

#include "ui/theme.h"

#include <QPainter>

#include <cmath>

namespace {

constexpr qreal segmentRadius = 6;
constexpr qreal rowRadius = 8;

// One segment's hit area and accessible element; the row draws it.
class SegmentButton : public QAbstractButton
{
public:
    SegmentButton(QWidget *parent, std::function<QRectF()> shape) : QAbstractButton(parent), m_shape(std::move(shape))
    {
        setCheckable(true);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override {}
    // The selection comes from the owner, never from a click.
    void nextCheckState() override {}
    bool hitButton(const QPoint &pos) const override
    {
        // The shape is in the row's coordinates and is moved into the button's. Adding half a
        // point tests the pixel's centre, so the cut-off corners do not react.
        const QRectF shape = m_shape().translated(-QPointF(geometry().topLeft()));
        return continuousRoundedRect(shape, segmentRadius).contains(QPointF(pos) + QPointF(0.5, 0.5));
    }

private:
    std::function<QRectF()> m_shape;
};

} // namespace

SegmentedRow::SegmentedRow(int count, std::optional<int> selected, std::function<void(int)> choose, Label label,
                           QWidget *parent)
    : QWidget(parent), m_choose(std::move(choose)), m_label(std::move(label))
{
    for (int i = 0; i < std::max(count, 0); ++i) {
        // The rectangle is asked for at each hit test, so it follows later changes of the row's
        // width.
        auto *segment = new SegmentButton(this, [this, i] { return segmentRect(i); });
        connect(segment, &QAbstractButton::clicked, this, [this, i] {
            if (m_choose)
                m_choose(i);
        });
        m_segments.append(segment);
    }
    // Has to follow the loop: the index is checked against the number of buttons made so far.
    setSelected(selected);
    resize(sizeHint());
}

void SegmentedRow::setSelected(std::optional<int> index)
{
    m_selected = index && *index >= 0 && *index < count() ? index : std::nullopt;
    for (int i = 0; i < count(); ++i)
        m_segments[i]->setChecked(isSelected(i));
    update();
}

void SegmentedRow::setHelp(int index, const QString &help)
{
    if (QAbstractButton *s = segment(index)) {
        s->setToolTip(help);
        s->setAccessibleName(help);
    }
}

QRectF SegmentedRow::segmentRect(int index) const
{
    // Three segments in 188 points get (188 - 4) / 3 = 61.33 each, so segment 1 runs from 63.33 to
    // 124.67.
    const qreal width = count() > 0 ? (this->width() - 2 * padding) / count() : 0;
    return {padding + index * width, padding, width, segmentHeight};
}

void SegmentedRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    for (int i = 0; i < count(); ++i) {
        const QRectF r = segmentRect(i);
        // Rounded outwards so the button covers its whole fractional segment; the -1 is there
        // because this QRect constructor takes an inclusive corner. 63.33 to 124.67 becomes
        // columns 63 to 124, and neighbours may share a column.
        m_segments[i]->setGeometry(QRect(QPoint(int(std::floor(r.left())), int(std::floor(r.top()))),
                                         QPoint(int(std::ceil(r.right())) - 1, int(std::ceil(r.bottom())) - 1)));
    }
}

void SegmentedRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor background(Qt::white);
    background.setAlphaF(0.08f);
    p.fillPath(continuousRoundedRect(QRectF(rect()), rowRadius), background);
    for (int i = 0; i < count(); ++i) {
        const QRectF r = segmentRect(i);
        if (isSelected(i))
            p.fillPath(continuousRoundedRect(r, segmentRadius), Theme::foreground());
        if (m_label) {
            // Saved and restored so that a label's pen, font or clip does not carry over to the
            // next segment.
            p.save();
            m_label(p, r, i, isSelected(i) ? Theme::ink() : Theme::secondary());
            p.restore();
        }
    }
}
