#include "ui/outsidepress.h"

#include <QCoreApplication>
#include <QEvent>

OutsidePress::OutsidePress(QWidget *inside, std::function<void()> pressed)
    : QObject(inside), m_inside(inside), m_pressed(std::move(pressed))
{
}

OutsidePress::~OutsidePress()
{
    setArmed(false);
}

void OutsidePress::setArmed(bool armed)
{
    if (armed == m_armed)
        return;
    m_armed = armed;
    if (QCoreApplication *app = QCoreApplication::instance()) {
        if (armed)
            app->installEventFilter(this);
        else
            app->removeEventFilter(this);
    }
}

bool OutsidePress::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if ((type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick) || !m_inside
        || !watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    // A press left unhandled goes on to the parents: each of them is in the
    // same place, so one outside is outside whoever gets it next.
    if (widget->window() != m_inside->window() || widget == m_inside || m_inside->isAncestorOf(widget))
        return false;
    m_pressed();
    return false;
}
