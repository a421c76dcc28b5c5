/*
 * Shows, slides and hides the inspector as tools are pointed at and as the pointer enters or
 * leaves it. Showing or entering cancels a pending hide; leaving starts a 350 ms wait that ends in
 * a hide, or in another wait while something holds the inspector open. A tool that differs from
 * the current reference is only previewed until the pointer enters the inspector.
 */
#include "review/editor/reviewcontroller.h"

#include "app/appmodel.h"
#include "platform/inputstate.h"
#include "platform/platform.h"
#include "ui/mainthread.h"
#include "ui/motion.h"

#include <QApplication>

#include <chrono>

namespace {

// Ease-out over 0.12 s: the anchor's slide and the hide.
const MotionCurve &inspectorCurve()
{
    static const MotionCurve curve(TimingCurve{{0, 0}, {0.58, 1}, 0.12});
    return curve;
}

} // namespace

void ReviewController::showInspector(const std::optional<Tool> &tool)
{
    UI_ASSERT_MAIN_THREAD();
    if (!tool) {
        scheduleInspectorHide();
        return;
    }
    m_inspectorHide.cancel();
    if (*tool != Tool::crop) {
        const std::optional<Tool> from = m_inspectorAnchor;
        setInspectorAnchor(tool);
        // A hidden inspector appears at its anchor; a shown one slides there.
        if (m_inspectorShown && from != tool)
            animateInspector(from);
    }
    const std::optional<Mark> selected = selectedMark();
    // With a mark selected, its own tool is the reference: asking for that tool previews nothing,
    // even while another tool is active.
    const Tool reference = selected ? Tool::forMark(selected->kind.type()) : m_tool;
    setPreviewTool(*tool == reference || *tool == Tool::crop ? std::nullopt : tool);
    // Crop takes the inspector down at once, without the wait, and leaves the anchor where it was.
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
    // A selected mark of the previewed kind keeps the active tool as it is; otherwise the preview
    // becomes the choice.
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
        // Still held: look again in another 350 ms.
        if (busy)
            self->scheduleInspectorHide();
        else {
            self->hideInspector();
            self->animateInspector(std::nullopt);
        }
    });
}

void ReviewController::hideInspector()
{
    UI_ASSERT_MAIN_THREAD();
    setInspectorShown(false);
    setPreviewTool(std::nullopt);
}

void ReviewController::animateInspector(const std::optional<Tool> &from)
{
    if (m_inspectorAnimation) {
        // Disconnected before the stop, so the old run can't write into the motion value the new
        // one is about to reset.
        m_inspectorAnimation->disconnect(this);
        m_inspectorAnimation->stop();
    }
    m_inspectorAnchorFrom = from;
    auto *animation = new MotionAnimation(this);
    animation->setCurve(inspectorCurve());
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_inspectorMotion = value.toDouble();
        emit inspectorMotionChanged();
    });
    m_inspectorAnimation = animation;
    // Zero is announced before the run starts, so listeners begin at the starting point and not at
    // the last run's end.
    m_inspectorMotion = 0;
    emit inspectorMotionChanged();
    Motion::run(animation, QAbstractAnimation::DeleteWhenStopped);
}
