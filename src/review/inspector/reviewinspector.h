#pragma once

#include "review/inspector/inspectorplacement.h"

#include <QWidget>

class InspectorPanel;
class MaterialWidget;
class QScrollArea;
class ReviewController;

// The inspector's outer view: the column beside the tool bar in which the
// panel sits, 212 points wide, as tall as its content up to `maxHeight`,
// lined up with its anchor's tool-bar button, scrolling when it does not
// fit, on the panel material. It reports the pointer entering and leaving
// the drawn panel (never the padding above it) to the controller.
//
// The widget is the column grown by the room the panel's shadow needs
// (`outsets`); the host places the column's top-left at outsets' left/top.
// Showing, hiding and the sideways shift are the host's.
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

    // The content's last measured height at 212 points; 200 before the first.
    [[nodiscard]] qreal contentHeight() const { return m_contentHeight; }
    void setContentHeight(qreal height);
    // Measures the content now (also done after each of its layouts).
    void measure();

    [[nodiscard]] InspectorPlacement::Frame frame() const;
    // The drawn panel in this widget's coordinates.
    [[nodiscard]] QRect panelRect() const;
    [[nodiscard]] static QMargins outsets();

    [[nodiscard]] InspectorPanel *panel() const { return m_panel; }
    [[nodiscard]] QScrollArea *scrollArea() const { return m_scroll; }
    // The widget whose enter and leave are reported: exactly the drawn panel.
    [[nodiscard]] QWidget *hoverArea() const { return m_frame; }

    [[nodiscard]] QSize sizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    ReviewController &m_controller;
    qreal m_maxHeight = 500;
    qreal m_barTop = 0;
    qreal m_contentHeight = InspectorPlacement::initialContentHeight;
    MaterialWidget *m_material;
    QWidget *m_frame;
    QScrollArea *m_scroll;
    InspectorPanel *m_panel;
};
