// The notch tray: opening and folding the tray that hangs from the top of a
// display, and its two companions, the notch watcher and the notch dot.
#include "tray/controller/traycontroller.h"

#include "app/animations.h"
#include "app/appmodel.h"
#include "platform/inputstate.h"
#include "platform/platform.h"
#include "platform/workspace.h"
#include "tray/controller/notchwatcher.h"
#include "tray/panel/notchdot.h"
#include "tray/panel/notchlip.h"
#include "tray/panel/traypanel.h"
#include "ui/mainthread.h"

#include <QMetaObject>
#include <qcoro/qcorotask.h>

NotchWatcher &TrayController::notchWatcher()
{
    if (!m_notchWatcher) {
        m_notchWatcher = std::make_unique<NotchWatcher>(*this, m_model.platform());
        m_notchWatcher->openNotch = [this](const PlatformDisplay &screen) { openNotch(screen); };
        m_notchWatcher->closeNotch = [this](bool animated) { closeNotch(animated); };
        m_notchWatcher->canCloseNotch = [this] { return canCloseNotch(); };
    }
    return *m_notchWatcher;
}

NotchDotPanel &TrayController::notchDot()
{
    if (!m_notchDot)
        m_notchDot = std::make_unique<NotchDotPanel>(m_model.platform());
    return *m_notchDot;
}

void TrayController::updateNotchWatcher()
{
    // Idle until the tray is first shown at the top.
    if (m_notchWatcher || (m_isShown && m_model.settings().trayEdge() == TrayEdge::top))
        notchWatcher().update();
    updateNotchLip();
}

void TrayController::updateNotchLip()
{
    const std::optional<PlatformDisplay> screen =
        m_isShown && !m_notchOpen && layout().edge == TrayEdge::top ? trayScreen() : std::nullopt;
    if (screen && NotchLipPanel::wantedOn(*screen)) {
        if (!m_notchLip)
            m_notchLip = std::make_unique<NotchLipPanel>();
        m_notchLip->showOn(*screen);
    } else if (m_notchLip) {
        m_notchLip->orderOut();
    }
}

void TrayController::flashNotchDot(const PlatformDisplay &display)
{
    UI_ASSERT_MAIN_THREAD();
    notchDot().showOn(display);
}

bool TrayController::motionAllowed() const
{
    return animationsEnabled() && !m_model.platform().workspace().reduceMotion();
}

void TrayController::changeNotchShown(bool shown, bool animated, std::function<void()> completion)
{
    if (shown == m_notchShown) {
        // Already there (a side card docked into the notch is folded from
        // the start): nothing moves, so what waits for the motion runs now.
        if (completion)
            completion();
        return;
    }
    m_notchShown = shown;
    m_notchMotion = {animated, std::move(completion)};
    emit notchShownChanged();
}

void TrayController::notchMotionSettled()
{
    UI_ASSERT_MAIN_THREAD();
    std::function<void()> completion = std::move(m_notchMotion.completion);
    m_notchMotion.completion = nullptr;
    if (completion)
        completion();
}

void TrayController::openNotch(const PlatformDisplay &screen)
{
    UI_ASSERT_MAIN_THREAD();
    if (!m_isShown || layout().edge != TrayEdge::top || m_notchOpen || m_sheet)
        return;
    m_notchScreen = screen.id;
    setNotchOpen(true);
    if (m_notchDot)
        m_notchDot->orderOut();
    TrayPanel &p = panel();
    p.place(false);
    p.setWindowOpacity(1);
    if (motionAllowed()) {
        // The card shows folded first, then drops out of the notch.
        changeNotchShown(false, false);
        p.orderFront();
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_notchOpen)
                    changeNotchShown(true, true);
            },
            Qt::QueuedConnection);
        return;
    }
    changeNotchShown(true, false);
    p.orderFront();
}

void TrayController::openNotchUnderPointer()
{
    UI_ASSERT_MAIN_THREAD();
    Platform &platform = m_model.platform();
    std::optional<PlatformDisplay> screen = platform.displays().displayAt(platform.input().pointerPosition());
    if (!screen)
        screen = trayScreen();
    if (screen)
        openNotch(*screen);
}

void TrayController::closeNotch(bool animated)
{
    UI_ASSERT_MAIN_THREAD();
    if (!m_notchOpen)
        return;
    setNotchOpen(false);
    hidePreview();
    m_summonKeysTask.cancel();
    if (!m_keyDocking)
        m_dockKeys.unregisterAll();
    endNameEditing();
    // With a sheet the tray is a full card at a side: nothing folds.
    if (layout().edge != TrayEdge::top)
        return;
    if (animated && motionAllowed() && m_panel && m_panel->isVisible()) {
        QPointer<TrayController> self(this);
        changeNotchShown(false, true, [self] {
            // Gone only when the tray was not opened again meanwhile.
            if (self && self->layout().edge == TrayEdge::top && !self->m_notchOpen && self->m_panel)
                self->m_panel->orderOut();
        });
        return;
    }
    changeNotchShown(false, false);
    if (m_panel)
        m_panel->orderOut();
}

bool TrayController::canCloseNotch() const
{
    return m_notchOpen && !m_keyDocking && !m_drag && !m_sheet && !m_editingBatchID
        && m_model.platform().input().pressedButtons() == Qt::NoButton;
}
