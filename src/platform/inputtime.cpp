#include "platform/inputtime.h"

#include <QCoreApplication>
#include <QEvent>
#include <QInputEvent>
#include <QPointer>

namespace inputtime {
namespace {

std::uint32_t g_last = 0;

class Follower : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            // Only what came from the window system: a copy Qt passes on to
            // a widget carries the same time, events made in code none.
            if (event->spontaneous())
                note(static_cast<QInputEvent *>(event)->timestamp());
            break;
        default:
            break;
        }
        return false;
    }
};

} // namespace

void follow()
{
    // One follower for the application, gone with it (a test program makes
    // one application after another).
    static QPointer<Follower> follower;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || (follower && follower->parent() == app))
        return;
    follower = new Follower(app);
    app->installEventFilter(follower);
}

void note(std::uint64_t time)
{
    // X11 times are 32-bit milliseconds.
    if (time != 0)
        g_last = std::uint32_t(time);
}

std::uint32_t last()
{
    return g_last;
}

} // namespace inputtime
