// The tray panel's keys: the tray's key map sees them before the widget with
// the keyboard, which gets every key the map leaves.
#include "tray/panel/traypanel.h"

#include "tray/controller/traycontroller.h"
#include "ui/mainthread.h"

#include <QKeyEvent>

bool TrayPanel::handleKeyEvent(QKeyEvent *event)
{
    UI_ASSERT_MAIN_THREAD();
    if (!m_controller)
        return false;
    const std::pair<int, quint64> key{event->key(), event->timestamp()};
    if (event->type() == QEvent::KeyPress && m_takenKey) {
        // The shortcut check of this very press already ran the command.
        const bool same = *m_takenKey == key;
        m_takenKey.reset();
        if (same)
            return true;
    }
    if (!m_controller->handleKey(*event))
        return false;
    event->accept();
    if (event->type() == QEvent::ShortcutOverride)
        m_takenKey = key;
    return true;
}

void TrayPanel::keyPressEvent(QKeyEvent *e)
{
    // A key sent to the panel itself rather than through its window: the
    // map has not seen it yet (the map takes nothing twice: what it leaves,
    // it leaves untouched).
    if (m_controller && m_controller->handleKey(*e)) {
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}
