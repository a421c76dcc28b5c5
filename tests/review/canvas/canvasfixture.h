#pragma once

#include "review/canvas/canvasview.h"
#include "review/reviewfixture.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>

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

// A capture in a 1600 × 1000 canvas at fit zoom: an 800 × 600 one of scale 1
// shows one view point per canvas pixel. Presses are real mouse events, one
// second apart unless they make a multiple click.
struct PressCanvas : CanvasFixture
{
    using CanvasFixture::CanvasFixture;

    quint64 time = 100000;

    [[nodiscard]] QPointF view(Point canvasPixel) const { return canvas->toView(canvasPixel).toQt(); }

    void send(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers modifiers)
    {
        QMouseEvent event(type, at, canvas->mapToGlobal(at), button, buttons, modifiers);
        event.setTimestamp(time);
        QApplication::sendEvent(canvas.get(), &event);
    }
    void pressView(QPointF at, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool quick = false)
    {
        time += quick ? 100 : 1000;
        send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, modifiers);
        // Qt follows a second press at once with a double click.
        if (quick)
            send(QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton, modifiers);
    }
    void press(Point at, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool quick = false)
    {
        pressView(view(at), modifiers, quick);
    }
    void moveTo(Point at, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        send(QEvent::MouseMove, view(at), Qt::NoButton, Qt::LeftButton, modifiers);
    }
    void release(Point at, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        send(QEvent::MouseButtonRelease, view(at), Qt::LeftButton, Qt::NoButton, modifiers);
    }
    void click(Point at, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool quick = false)
    {
        press(at, modifiers, quick);
        release(at, modifiers);
    }
    void drag(Point from, Point to, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        press(from, modifiers);
        moveTo(from + (to - from) * 0.5, modifiers);
        moveTo(to, modifiers);
        release(to, modifiers);
    }

    Mark add(const Mark &m)
    {
        controller->addMark(m);
        return controller->annotations().marks.back();
    }
    [[nodiscard]] const QList<Mark> &marks() const { return controller->annotations().marks; }
    [[nodiscard]] int undoEntries() const { return int(controller->history().undo.size()); }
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
