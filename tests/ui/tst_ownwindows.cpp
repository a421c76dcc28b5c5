#include <gtest/gtest.h>

#include "ui/ownwindows.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <memory>

namespace {

// A window of ours allowed no larger than the screen it is placed on, its
// own smaller largest size kept, and a base size of none written as 0 (at a
// scale of 2 Qt would write -2, which fluxbox takes for the smallest size).
TEST(OwnWindowLimits, TheLargestSizeIsTheScreensAndAWindowsOwnSmallerOneStays)
{
    QWidget window;
    window.winId();
    limitToScreen(&window, QRect(0, 0, 1280, 720));
    EXPECT_EQ(window.maximumSize(), QSize(1280, 720));
    EXPECT_EQ(window.windowHandle()->maximumSize(), QSize(1280, 720));
    EXPECT_EQ(window.windowHandle()->baseSize(), QSize(0, 0));

    // Placed on a larger screen: the earlier screen's limit goes.
    limitToScreen(&window, QRect(1280, 0, 2560, 1440));
    EXPECT_EQ(window.maximumSize(), QSize(2560, 1440));

    // A fixed size of the window's own is kept where it fits.
    window.setFixedSize(400, 300);
    limitToScreen(&window, QRect(0, 0, 1280, 720));
    EXPECT_EQ(window.maximumSize(), QSize(400, 300));
    // And bounded where it does not, until a screen where it fits again.
    limitToScreen(&window, QRect(0, 0, 320, 1000));
    EXPECT_EQ(window.maximumSize(), QSize(320, 300));
    limitToScreen(&window, QRect(0, 0, 1280, 720));
    EXPECT_EQ(window.maximumSize(), QSize(400, 300));
}

// Once asked for, every top-level window is limited at its show, before it
// is mapped, to the screen it shows on; a child widget is left alone.
TEST(OwnWindowLimits, EveryWindowIsLimitedAtItsShow)
{
    // Ended with the test: the other tests' windows keep their sizes.
    const std::unique_ptr<QObject> limits(limitOwnWindowsToTheirScreens());
    ASSERT_TRUE(limits);
    QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    QWidget window;
    auto *child = new QWidget(&window);
    window.winId();
    QSize atShow;
    struct Spy : QObject
    {
        QWidget *watched;
        QSize *seen;
        bool eventFilter(QObject *o, QEvent *e) override
        {
            if (o == watched && e->type() == QEvent::Show)
                *seen = watched->windowHandle()->maximumSize();
            return false;
        }
    } spy;
    spy.watched = &window;
    spy.seen = &atShow;
    window.installEventFilter(&spy);
    window.resize(200, 100);
    window.show();
    EXPECT_EQ(window.maximumSize(), screen->geometry().size());
    // The application's filter ran before the window's own saw the show.
    EXPECT_EQ(atShow, screen->geometry().size());
    EXPECT_EQ(child->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    window.hide();
}

} // namespace
