#pragma once

#include "model/geometry.h"

#include <QImage>
#include <QWidget>

// The picture of a drag out of the tray, in a small window of its own that
// follows the pointer. QDrag cannot change its picture while it runs, and a
// batch drag changes it when the folder mode flips; so QDrag gets an empty
// picture and this window shows the real one. It takes no input, so the
// drop target under it is still found.
class DragPictureWindow : public QWidget
{
    Q_OBJECT
public:
    // The picture's top-right corner sits this far right of and above the pointer.
    static constexpr double offsetRight = 140;
    static constexpr double offsetUp = 100;

    DragPictureWindow();

    // The picture, drawn at its own device pixel ratio.
    void setImage(const QImage &image);
    [[nodiscard]] const QImage &image() const { return m_image; }
    // Places the window for the pointer at a global point.
    void follow(Point pointer);
    // The window's top-left for a picture of `size` points and the pointer.
    [[nodiscard]] static Point origin(Point pointer, Size size);

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QImage m_image;
};
