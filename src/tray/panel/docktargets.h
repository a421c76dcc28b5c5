#pragma once

#include "model/geometry.h"
#include "model/traygeometry.h"

#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QString>
#include <QWidget>

#include <optional>

struct PlatformDisplay;

// Draws every place the tray can dock on one display as a translucent
// rounded target with a short label, the lit one in the accent colour.
// Local coordinates: the display's frame moved to the origin.
class DockTargetsView : public QWidget
{
    Q_OBJECT
public:
    static constexpr double inset = 12;

    // One target as drawn.
    struct Target
    {
        DockTarget target;
        Rect zone;
        QPainterPath shape; // cut to the zone
        QString label;
        QPointF labelCentre;
    };
    // The targets for a visible frame, the display's top at y 0.
    [[nodiscard]] static QList<Target> targets(const Rect &visible);
    [[nodiscard]] static QString label(DockTarget target);

    explicit DockTargetsView(QWidget *parent = nullptr);

    [[nodiscard]] DockTarget lit() const { return m_lit; }
    [[nodiscard]] const Rect &visibleFrame() const { return m_visible; }
    // Each marks the view for one repaint when the value changes; true then.
    bool setLit(DockTarget lit);
    bool setVisibleFrame(const Rect &visible);
    // How often the view was marked for a repaint.
    [[nodiscard]] int redisplays() const { return m_redisplays; }
    // The outline of every target: the window's shape without a compositor.
    [[nodiscard]] QPainterPath outline() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    DockTarget m_lit = DockTarget::right;
    Rect m_visible;
    int m_redisplays = 0;
};

// The click-through window over one whole display that shows the dock
// targets while the tray is dragged by its handle. It never takes the focus,
// lies over the desktop's own panels (outside the window manager), and is
// left out of our captures. Made once and kept; the dock drag hides it.
class DockTargetsPanel : public QWidget
{
    Q_OBJECT
public:
    DockTargetsPanel();

    [[nodiscard]] DockTargetsView &targets() const { return *m_targets; }
    // Covers the display and lights the target; cheap when nothing changed.
    void showOn(const PlatformDisplay &display, DockTarget lit);

private:
    void applyShape();

    DockTargetsView *m_targets = nullptr;
};
