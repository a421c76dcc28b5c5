#pragma once

#include "ui/material.h"

#include <QWidget>

#include <optional>

// A widget drawn on a material: the surface fills the widget less the room
// its shadow needs, children lie on the fill, and the hairline edge is drawn
// over them by a small overlay kept on top. Children are not clipped to the
// rounded outline (widgets cannot be); custom-painted content clips itself
// with shape().
class MaterialWidget : public QWidget
{
    Q_OBJECT
public:
    explicit MaterialWidget(const MaterialBackground &background, QWidget *parent = nullptr);

    [[nodiscard]] const MaterialBackground &background() const { return m_background; }
    void setBackground(const MaterialBackground &background);
    // Pixels behind the surface, where we own them; none by default.
    void setBackdrop(std::optional<Backdrop> backdrop);

    // The surface in widget coordinates: the rectangle less the shadow room.
    [[nodiscard]] QRectF surface() const;
    [[nodiscard]] QPainterPath shape() const { return m_background.shape(surface()); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void childEvent(QChildEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    MaterialBackground m_background;
    std::optional<Backdrop> m_backdrop;
    QWidget *m_edge = nullptr;
};
