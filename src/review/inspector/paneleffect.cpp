/*
 * Paints a shadow and then the widget over it, both at one opacity. At full opacity the widget is
 * drawn directly, otherwise as a single pixmap.
 */
#include "review/inspector/paneleffect.h"

#include <QPainter>

#include <algorithm>

PanelEffect::PanelEffect(const MaterialBackground &background, QObject *parent)
    : QGraphicsEffect(parent), m_background(background)
{
}

void PanelEffect::setOpacity(qreal opacity)
{
    opacity = std::clamp<qreal>(opacity, 0, 1);
    if (opacity == m_opacity)
        return;
    m_opacity = opacity;
    update();
}

QRectF PanelEffect::boundingRectFor(const QRectF &rect) const
{
    // Room for the shadow; without it the shadow would be clipped at the widget's edge.
    return rect.marginsAdded(m_background.shadowInsets());
}

void PanelEffect::draw(QPainter *painter)
{
    if (m_opacity <= 0)
        return;
    const QRectF surface = sourceBoundingRect(Qt::LogicalCoordinates);
    painter->save();
    // Multiplied, not replaced: 0.5 under a painter already at 0.5 gives 0.25.
    painter->setOpacity(painter->opacity() * m_opacity);
    if (m_background.drawsShadow && m_background.material.shadow)
        paintShadow(*painter, surface, m_background.cornerRadius, *m_background.material.shadow);
    painter->restore();
    if (m_opacity >= 1) {
        drawSource(painter);
        return;
    }
    // Children drawn one over another at an opacity would show through each
    // other: the whole is faded as one picture.
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::NoPad);
    if (pixmap.isNull())
        return;
    painter->save();
    painter->setOpacity(painter->opacity() * m_opacity);
    // The pixmap and its offset are in device coordinates, so a transform left in place would be
    // applied twice.
    painter->setWorldTransform(QTransform());
    painter->drawPixmap(offset, pixmap);
    painter->restore();
}
