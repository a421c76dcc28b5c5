#include "review/editor/reviewcontroller.h"

#include "app/appmodel.h"
#include "platform/inputstate.h"
#include "platform/platform.h"
#include "ui/mainthread.h"

#include <QApplication>

#include <chrono>

void ReviewController::showInspector(const std::optional<Tool> &tool)
{
    UI_ASSERT_MAIN_THREAD();
    if (!tool) {
        scheduleInspectorHide();
        return;
    }
    m_inspectorHide.cancel();
    if (*tool != Tool::crop)
        setInspectorAnchor(tool);
    const std::optional<Mark> selected = selectedMark();
    const Tool reference = selected ? Tool::forMark(selected->kind.type()) : m_tool;
    setPreviewTool(*tool == reference || *tool == Tool::crop ? std::nullopt : tool);
    setInspectorShown(*tool != Tool::crop);
}

void ReviewController::hoverInspector(bool entering)
{
    UI_ASSERT_MAIN_THREAD();
    if (!entering) {
        scheduleInspectorHide();
        return;
    }
    m_inspectorHide.cancel();
    if (!m_inspectorShown || !m_previewTool)
        return;
    const Tool previewed = *m_previewTool;
    setPreviewTool(std::nullopt);
    const std::optional<Mark> selected = selectedMark();
    if (!selected || Tool::forMark(selected->kind.type()) != previewed)
        setTool(previewed);
}

void ReviewController::scheduleInspectorHide()
{
    UI_ASSERT_MAIN_THREAD();
    m_inspectorHide.cancel();
    QPointer<ReviewController> self(this);
    m_inspectorHide = m_model.platform().clock().schedule(std::chrono::milliseconds(350), [self] {
        if (!self)
            return;
        // A menu of ours tracking the pointer, or a press, keeps it up.
        const bool busy = self->m_inspectorHolds > 0
            || self->m_model.platform().input().pressedButtons() != Qt::NoButton
            || QApplication::activePopupWidget() != nullptr;
        if (busy)
            self->scheduleInspectorHide();
        else
            self->hideInspector();
    });
}

void ReviewController::hideInspector()
{
    UI_ASSERT_MAIN_THREAD();
    setInspectorShown(false);
    setPreviewTool(std::nullopt);
}
