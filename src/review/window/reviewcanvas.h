#pragma once

#include <QWidget>

class ReviewController;

// The bridge between the review's layout and its canvas: makes the canvas
// view once, and after each change of what the canvas draws asks it to
// repaint and, unless a text is being typed, gives it the keyboard on the
// next turn of the event loop.
namespace ReviewCanvas {

// The canvas view for the controller, a child of `parent`.
[[nodiscard]] QWidget *make(ReviewController &controller, QWidget *parent);
// Keeps `canvas` following the controller.
void follow(ReviewController &controller, QWidget *canvas);

} // namespace ReviewCanvas

// Stands in for the editing canvas: draws the rendered capture fitted into
// the canvas's free area. Takes no drags and no edits; clicks beside the
// picture go on to the backdrop.
class ReviewCanvasPlaceholder : public QWidget
{
    Q_OBJECT
public:
    ReviewCanvasPlaceholder(ReviewController &controller, QWidget *parent);

    // The side of the tool column, which the picture keeps clear of.
    void setToolColumnLeft(bool left);
    // Where the picture is drawn, in this widget's coordinates.
    [[nodiscard]] QRectF imageRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    ReviewController &m_controller;
    bool m_toolColumnLeft = true;
};
