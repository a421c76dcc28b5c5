#include "review/editor/reviewcontroller.h"

#include "ui/mainthread.h"

void ReviewController::setTool(Tool tool, bool spring)
{
    UI_ASSERT_MAIN_THREAD();
    if (!spring) {
        setSpringLoaded(false);
        setSpringReleasePending(false);
    }
    if (tool == Tool::crop) {
        if (m_tool == Tool::crop)
            return;
        m_toolBeforeCrop = m_tool;
        setCropDraft(m_annotations.crop);
    } else if (m_tool == Tool::crop) {
        finishCrop(false);
    }
    setToolValue(tool);
    if (tool != Tool::select && tool != Tool::crop)
        setLastTool(tool);
    setSelectedMarkID(std::nullopt);
}
