/*
 * Gives tests of the "Copied" message a controller running on a virtual platform, with helpers to
 * drive it and read where it is. A test calls make first, since the helpers that read the card or
 * send events use the message it creates. Time passes only through advance, and closes and reviews
 * count the callbacks. Mouse events take the view's coordinates, while the pointer position and
 * the global rectangles use the screen's.
 */
#pragma once

#include "menubar/copiedmessage.h"
#include "menubar/copiedmessageview.h"
#include "support/virtualdesktop.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWindow>

#include "app/animations.h"
#include "ui/motion.h"

#include <chrono>
#include <memory>

namespace testsupport {

using namespace std::chrono_literals;

// A "Copied" message on a virtual 1440 × 900 screen, its pointer and clock
// moved by hand.
class CopiedFixture : public testing::Test
{
protected:
    const Rect screen{0, 0, 1440, 900};

    void SetUp() override
    {
        // The platform has to exist before input() is used. The two switches below are not part of
        // the fixture object, so TearDown has to put them back for later tests.
        platform = makeVirtualPlatform({{screen}});
        input().setPointerPosition({700, 600});
        setAnimationsEnabled(false);
        CopiedMessageController::setCompositingOverride(false);
    }
    void TearDown() override
    {
        // The controller refers to the platform, so it goes first, while the platform is still
        // alive.
        message.reset();
        setAnimationsEnabled(true);
        CopiedMessageController::setCompositingOverride(std::nullopt);
    }

    void make(bool withReview = false, bool atTop = false, QImage image = {}, double scale = 2)
    {
        // A test that does not care about the picture gets a plain 400 × 200 one.
        if (image.isNull()) {
            image = QImage(400, 200, QImage::Format_ARGB32_Premultiplied);
            image.fill(QColor(40, 120, 220));
        }
        // Without withReview the function stays empty, which is how the controller is told that
        // there is no review action.
        std::function<void()> review;
        if (withReview)
            review = [this] { ++reviews; };
        message = std::make_unique<CopiedMessageController>(*platform, image,
                                                            QUrl::fromLocalFile("/tmp/x/shot.png"), screen,
                                                            atTop, review, scale);
        message->onClose = [this] { ++closes; };
    }

    VirtualInputState &input() { return platform->virtualInput(); }
    void advance(std::chrono::nanoseconds by) { platform->virtualClock().advance(by); }
    // Moves the pointer and lets the watcher see it.
    void moveTo(Point p)
    {
        input().setPointerPosition(p);
        advance(std::chrono::milliseconds(16));
    }
    void moveTo(QPointF p) { moveTo(Point::fromQt(p)); }

    [[nodiscard]] QRectF cardGlobal() const
    {
        // The card is laid out relative to the panel, so the panel's position is added to get
        // screen coordinates.
        return message->view()->geometryNow().card.translated(message->panel()->pos());
    }
    [[nodiscard]] QRectF slotGlobal() const
    {
        return message->view()->geometryNow().slot.translated(message->panel()->pos());
    }
    [[nodiscard]] bool onScreen() const { return message->panel()->isVisible(); }

    // A pointer event at `local` (the view's points) to the panel's native
    // window, where the window system delivers it; Qt passes it on to the
    // widget under the pointer, or to the one a press grabbed it for.
    void send(QEvent::Type type, QPointF local, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        CopiedMessageView *v = message->view();
        QWidget *top = v->window();
        // Asking for winId makes Qt create the native window; before that windowHandle may be
        // null.
        top->winId();
        const QPointF inWindow = v->mapTo(top, local);
        QMouseEvent e(type, inWindow, inWindow, v->mapToGlobal(local), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(top->windowHandle(), &e);
    }
    // The last argument is the state of the buttons after the event: held on a press and while
    // dragging, none on release. A move names no button of its own.
    void press(QPointF local) { send(QEvent::MouseButtonPress, local, Qt::LeftButton, Qt::LeftButton); }
    void drag(QPointF local) { send(QEvent::MouseMove, local, Qt::NoButton, Qt::LeftButton); }
    void hover(QPointF local) { send(QEvent::MouseMove, local, Qt::NoButton, Qt::NoButton); }
    void release(QPointF local) { send(QEvent::MouseButtonRelease, local, Qt::LeftButton, Qt::NoButton); }

    std::unique_ptr<VirtualPlatform> platform;
    // Declared after platform so that it is also destroyed before it.
    std::unique_ptr<CopiedMessageController> message;
    int closes = 0;
    int reviews = 0;
};

} // namespace testsupport
