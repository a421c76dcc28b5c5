#pragma once

#include "review/inspector/inspectorplacement.h"
#include "review/inspector/paneleffect.h"

#include <QWidget>

class InspectorPanel;
class MaterialWidget;
class QScrollArea;
class ReviewController;

// The inspector's outer view: the panel that stands in the column beside
// the tool bar, 212 points wide, as tall as its content up to `maxHeight`,
// lined up with its anchor's tool-bar button (sliding there while the
// controller moves the anchor), scrolling when it does not fit, on the panel
// material with its shadow drawn around it. It reports the pointer entering
// and leaving the panel to the controller.
//
// The widget is exactly the drawn panel, so the pointer and clicks beside
// it, above or below it reach what lies there; the host gives the column's
// top-left and places nothing else. A press on the panel that no control
// takes stays with the panel. Showing, hiding and the sideways shift are the
// host's (`setColumnOrigin`, `setOpacity`).
class ReviewInspector : public QWidget
{
public:
    explicit ReviewInspector(ReviewController &controller, QWidget *parent = nullptr);
    ~ReviewInspector() override;

    // The tallest the panel may be, and the tool bar's top in the column.
    void setMaxHeight(qreal maxHeight);
    void setBarTop(qreal barTop);
    [[nodiscard]] qreal maxHeight() const { return m_maxHeight; }
    [[nodiscard]] qreal barTop() const { return m_barTop; }
    // The column's top-left in the parent's coordinates.
    void setColumnOrigin(QPointF origin);
    [[nodiscard]] QPointF columnOrigin() const { return m_columnOrigin; }
    // The panel and its shadow drawn at this opacity (0 … 1).
    void setOpacity(qreal opacity);
    [[nodiscard]] qreal opacity() const;

    // The content's last measured height at 212 points; 200 before the first.
    [[nodiscard]] qreal contentHeight() const { return m_contentHeight; }
    void setContentHeight(qreal height);
    // Measures the content now (also done after each of its layouts).
    void measure();

    // Where the panel stands in the column now, sliding included.
    [[nodiscard]] InspectorPlacement::Frame frame() const;
    // The drawn panel in this widget's coordinates: all of it.
    [[nodiscard]] QRect panelRect() const { return rect(); }
    // The room the panel's shadow takes around it.
    [[nodiscard]] static QMargins outsets();

    // One of the panel's controls has the window's keyboard focus.
    [[nodiscard]] bool holdsKeyboard() const;

    [[nodiscard]] InspectorPanel *panel() const { return m_panel; }
    [[nodiscard]] QScrollArea *scrollArea() const { return m_scroll; }
    // The widget whose enter and leave are reported: exactly the drawn panel.
    [[nodiscard]] QWidget *hoverArea() const { return m_frame; }

    [[nodiscard]] QSize sizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void place();

    ReviewController &m_controller;
    qreal m_maxHeight = 500;
    qreal m_barTop = 0;
    QPointF m_columnOrigin;
    PanelEffect *m_effect;
    qreal m_contentHeight = InspectorPlacement::initialContentHeight;
    MaterialWidget *m_material;
    QWidget *m_frame;
    QScrollArea *m_scroll;
    InspectorPanel *m_panel;
};
