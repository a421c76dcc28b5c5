/*
 * Paints a widget in two layers: its own paint event puts the material behind the children, and a
 * transparent child overlay paints the edge over them. Both take their rectangle from surface(),
 * so fill and edge stay aligned. A resize, or a widget child added later, raises the overlay again
 * to keep it topmost.
 */
#include "ui/materialwidget.h"

#include <QChildEvent>
#include <QPainter>

namespace {
class EdgeOverlay : public QWidget
{
public:
    explicit EdgeOverlay(MaterialWidget *owner) : QWidget(owner), m_owner(owner)
    {
        // The overlay covers the whole widget, so without this it would take the presses meant for
        // the children.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        m_owner->background().paintEdge(p, m_owner->surface());
    }

private:
    MaterialWidget *m_owner;
};
} // namespace

MaterialWidget::MaterialWidget(const MaterialBackground &background, QWidget *parent)
    : QWidget(parent), m_background(background)
{
    // Made in the body: childEvent runs while the overlay is constructed and
    // must see m_edge as null, not half-initialised.
    m_edge = new EdgeOverlay(this);
    setAttribute(Qt::WA_TranslucentBackground);
    const QMarginsF room = m_background.shadowInsets();
    // Rounded to whole pixels for layouts, while surface() keeps the fraction: an inset of 10.4
    // gives a margin of 10.
    setContentsMargins(room.toMargins());
}

void MaterialWidget::setBackground(const MaterialBackground &background)
{
    m_background = background;
    setContentsMargins(m_background.shadowInsets().toMargins());
    update();
    m_edge->update();
}

void MaterialWidget::setBackdrop(std::optional<Backdrop> backdrop)
{
    m_backdrop = std::move(backdrop);
    update();
}

QRectF MaterialWidget::surface() const
{
    return QRectF(rect()).marginsRemoved(m_background.shadowInsets());
}

void MaterialWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    m_background.paintBehind(p, surface(), m_backdrop ? &*m_backdrop : nullptr);
}

void MaterialWidget::childEvent(QChildEvent *event)
{
    QWidget::childEvent(event);
    // A child added later would cover the edge; raise the overlay once the
    // child is fully constructed.
    if (event->added() && m_edge && event->child() != m_edge && event->child()->isWidgetType())
        QMetaObject::invokeMethod(m_edge, [edge = m_edge] { edge->raise(); }, Qt::QueuedConnection);
}

void MaterialWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Sharing the owner's origin lets the overlay paint with surface() unconverted.
    m_edge->setGeometry(rect());
    m_edge->raise();
}
