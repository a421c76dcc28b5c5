// The review window's keys.
#include "review/editor/reviewcontroller.h"

#include "ui/mainthread.h"

#include <QKeyEvent>

bool ReviewController::handleKey(const QKeyEvent &event)
{
    UI_ASSERT_MAIN_THREAD();
    const Qt::KeyboardModifiers mods =
        event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const bool enter = event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
    if (mods == Qt::NoModifier && m_tool == Tool::crop && (enter || event.key() == Qt::Key_Escape)) {
        finishCrop(enter);
        return true;
    }
    if (event.key() == Qt::Key_Escape) {
        // A selected mark is let go first; with nothing selected the review closes.
        if (m_selectedMarkID)
            setSelectedMarkID(std::nullopt);
        else
            close();
        return true;
    }
    return false;
}
