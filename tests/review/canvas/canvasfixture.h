#pragma once

#include "review/canvas/canvasview.h"
#include "platform/keytable.h"
#include "review/reviewfixture.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QWindow>

#include <memory>

namespace testsupport {

// What the review window's content does with the keys of its window: every
// key press goes to the review's key table before the focused widget sees
// it, and Alt going down and up is told (and goes on as well).
class WindowKeys : public QObject
{
public:
    WindowKeys(ReviewController &controller, QWindow *window) : m_controller(controller), m_window(window)
    {
        window->installEventFilter(this);
    }
    ~WindowKeys() override
    {
        if (m_window)
            m_window->removeEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_window || (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease))
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Alt) {
            m_controller.optionKeyChanged(event->type() == QEvent::KeyPress);
            return false;
        }
        return event->type() == QEvent::KeyPress && !KeyTable::isModifierKey(key->key())
            && m_controller.handleKey(*key);
    }

private:
    ReviewController &m_controller;
    QPointer<QWindow> m_window;
};

// A capture open in review, shown in a 1600 × 1000 canvas with the tray held
// on the right: at fit zoom 1 an 800 × 600 capture lies at (550, 226). The
// canvas is its own window, active, whose keys the review's key table sees
// first, as in the review window.
struct CanvasFixture : ReviewFixture
{
    QUuid id;
    std::unique_ptr<CanvasView> canvas;
    std::unique_ptr<WindowKeys> keys;

    explicit CanvasFixture(QSize size = {800, 600}, double scale = 1)
    {
        id = file(size, scale);
        controller->load(id);
        canvas = std::make_unique<CanvasView>(*controller);
        canvas->resize(1600, 1000);
        canvas->show();
        canvas->activateWindow();
        QApplication::setActiveWindow(canvas.get());
        keys = std::make_unique<WindowKeys>(*controller, canvas->windowHandle());
    }
    ~CanvasFixture()
    {
        keys.reset();
        canvas.reset();
    }

    // A key pressed and released on the canvas's window, with the text it
    // types (for letters, Return and the like Qt's own when not given).
    void key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString &text = {})
    {
        if (text.isEmpty())
            QTest::keyClick(canvas->windowHandle(), Qt::Key(k), modifiers);
        else
            QTest::sendKeyEvent(QTest::Click, canvas->windowHandle(), Qt::Key(k), text, modifiers);
    }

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
// shows one view point per canvas pixel. Presses are the mouse events Qt
// delivers on X11, one second apart unless they make a multiple click: there
// the second press of a double click comes only as the double click, a third
// as a press again.
struct PressCanvas : CanvasFixture
{
    using CanvasFixture::CanvasFixture;

    quint64 time = 100000;
    // A quick next press would make a double click with the last one.
    bool doubleClickArmed = false;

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
        const bool second = quick && doubleClickArmed;
        send(second ? QEvent::MouseButtonDblClick : QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton,
             modifiers);
        doubleClickArmed = !second;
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
    // Press, release, double click, release.
    void doubleClick(Point at, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        click(at, modifiers);
        click(at, modifiers, true);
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
