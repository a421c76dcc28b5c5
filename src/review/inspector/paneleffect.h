#pragma once

#include "ui/material.h"

#include <QGraphicsEffect>

// Draws a floating panel's drop shadow around the widget it is set on, and
// the widget with its shadow at an opacity. The shadow lies outside the
// widget, so the widget itself can be exactly the drawn panel: the pointer
// counts as over it only there, while the shadow still shows.
class PanelEffect : public QGraphicsEffect
{
public:
    explicit PanelEffect(const MaterialBackground &background, QObject *parent = nullptr);

    // 1 opaque (drawn straight through), 0 nothing.
    void setOpacity(qreal opacity);
    [[nodiscard]] qreal opacity() const { return m_opacity; }

    [[nodiscard]] QRectF boundingRectFor(const QRectF &rect) const override;

protected:
    void draw(QPainter *painter) override;

private:
    MaterialBackground m_background;
    qreal m_opacity = 1;
};
