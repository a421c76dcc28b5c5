#pragma once

#include "review/canvas/canvasview.h"
#include "review/reviewfixture.h"

#include <QImage>

#include <memory>

namespace testsupport {

// A capture open in review, shown in a 1600 × 1000 canvas with the tray held
// on the right: at fit zoom 1 an 800 × 600 capture lies at (550, 226).
struct CanvasFixture : ReviewFixture
{
    QUuid id;
    std::unique_ptr<CanvasView> canvas;

    explicit CanvasFixture(QSize size = {800, 600}, double scale = 1)
    {
        id = file(size, scale);
        controller->load(id);
        canvas = std::make_unique<CanvasView>(*controller);
        canvas->resize(1600, 1000);
        canvas->show();
    }
    ~CanvasFixture() { canvas.reset(); }

    [[nodiscard]] QImage grab() const { return canvas->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    // The colour shown at a canvas pixel's view point.
    [[nodiscard]] QColor shownAt(const QImage &grabbed, Point canvasPixel) const
    {
        const Point v = canvas->toView(canvasPixel);
        return grabbed.pixelColor(int(std::floor(v.x)), int(std::floor(v.y)));
    }
    [[nodiscard]] QColor shownAt(Point canvasPixel) const { return shownAt(grab(), canvasPixel); }

    void changeState(const std::function<void(CanvasState &)> &change)
    {
        CanvasState s = canvas->state();
        change(s);
        canvas->setState(s);
    }
};

// Whether each channel is within `tolerance` of the expected one.
inline ::testing::AssertionResult near(const QColor &actual, const QColor &expected, int tolerance)
{
    if (std::abs(actual.red() - expected.red()) <= tolerance && std::abs(actual.green() - expected.green()) <= tolerance
        && std::abs(actual.blue() - expected.blue()) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << actual.red() << ", " << actual.green() << ", " << actual.blue()
                                         << "), expected (" << expected.red() << ", " << expected.green() << ", "
                                         << expected.blue() << ") ± " << tolerance;
}

} // namespace testsupport
