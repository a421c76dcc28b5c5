// Drops into the tray: the hosting view is the drop target of drags out of
// the tray; the controller decides where they land.
#include "tray/panel/trayhostingview.h"

#include "app/appmodel.h"
#include "platform/inputstate.h"
#include "platform/platform.h"
#include "tray/controller/traycontroller.h"
#include "tray/controller/traydragsource.h"
#include "ui/mainthread.h"

#include <QDropEvent>

bool TrayHostingView::altHeld() const
{
    // Read at each call: the published kind and the drop follow the key.
    return m_controller && m_controller->model().platform().input().modifiers().testFlag(Qt::AltModifier);
}

Qt::DropAction TrayHostingView::dropOperation(const QDropEvent &event)
{
    UI_ASSERT_MAIN_THREAD();
    // Another program's data never comes as the tray's own drag data.
    if (!m_controller || !TrayDragSource::isTrayDrag(event.mimeData()))
        return Qt::IgnoreAction;
    // The view fills the panel: its points are the tray's, y down.
    if (!m_controller->updateDrop(altHeld(), Point::fromQt(event.position())))
        return Qt::IgnoreAction;
    return event.possibleActions().testFlag(Qt::CopyAction) ? Qt::CopyAction : Qt::IgnoreAction;
}

void TrayHostingView::dragEnterEvent(QDragEnterEvent *e)
{
    if (!TrayDragSource::isTrayDrag(e->mimeData())) {
        e->ignore();
        return;
    }
    // Taken even where nothing would land yet, so that the moves keep coming;
    // they refuse the drop until it would do something.
    e->setDropAction(dropOperation(*e));
    e->accept();
}

void TrayHostingView::dragMoveEvent(QDragMoveEvent *e)
{
    const Qt::DropAction action = dropOperation(*e);
    if (action == Qt::IgnoreAction) {
        e->ignore();
        return;
    }
    e->setDropAction(action);
    e->accept();
}

void TrayHostingView::dragLeaveEvent(QDragLeaveEvent *e)
{
    // (0, 0) lies in the panel's shadow room, outside every spot: the
    // marker, the target and the kind go.
    if (m_controller)
        m_controller->updateDrop(false, Point{0, 0});
    e->accept();
}

void TrayHostingView::dropEvent(QDropEvent *e)
{
    if (!m_controller || !TrayDragSource::isTrayDrag(e->mimeData()) || !m_controller->performDrop(altHeld())) {
        e->ignore();
        return;
    }
    e->setDropAction(Qt::CopyAction);
    e->accept();
}
