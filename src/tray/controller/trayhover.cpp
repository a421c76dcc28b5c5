// The hover preview: a larger picture of the thumbnail under the pointer
// beside the card, with Space as a global hot key that opens it in review.
#include "tray/controller/traycontroller.h"

#include "app/appmodel.h"
#include "platform/inputstate.h"
#include "platform/platform.h"
#include "tray/panel/trayhostingview.h"
#include "tray/panel/traypanel.h"
#include "tray/panel/traypreviewpanel.h"
#include "ui/mainthread.h"

#include <QPointer>

void TrayController::hoverChanged(const QUuid &capture, const std::optional<QRectF> &frame)
{
    UI_ASSERT_MAIN_THREAD();
    m_hoverTask.cancel();
    Clock &clock = m_model.platform().clock();
    if (!frame) {
        m_hoverTask = clock.schedule(previewHideDelay, [this] { hidePreview(); });
        return;
    }
    // A double click comes at least a press later.
    expectReview(capture);
    const bool immediate =
        m_previewID || (m_previewLastShown && clock.now() - *m_previewLastShown < previewQuickReturn);
    if (immediate) {
        showPreview(capture, *frame);
        return;
    }
    const QRectF at = *frame;
    m_hoverTask = clock.schedule(previewShowDelay, [this, capture, at] { showPreview(capture, at); });
}

void TrayController::showPreview(const QUuid &capture, const QRectF &frame)
{
    // Nothing over a drag, a sheet or a held button: the pointer is busy.
    if (m_drag || m_sheet || m_model.platform().input().pressedButtons() != Qt::NoButton)
        return;
    setPreviewID(capture);
    QRectF anchor = frame;
    QRectF card;
    if (m_panel) {
        // The hosting view's space is y down, like the desktop's.
        anchor.moveTopLeft(m_panel->hosting().mapToGlobal(frame.topLeft()));
        const Rect inWindow = m_panel->cardInWindow();
        const QPoint origin = m_panel->geometry().topLeft();
        card = QRectF(inWindow.minX() + origin.x(), inWindow.minY() + origin.y(), inWindow.width(), inWindow.height());
    }
    madePreviewPanel().show(capture, anchor, card);
    QPointer<TrayController> self(this);
    m_previewKeys.registerHotKey(previewSpaceKeyID, KeyCombo{previewSpaceKeyCode, {}}, [self] {
        if (self)
            self->previewSpacePressed();
    });
}

void TrayController::previewSpacePressed()
{
    UI_ASSERT_MAIN_THREAD();
    if (!m_previewID)
        return;
    const QUuid capture = *m_previewID;
    hidePreview();
    openReview(capture);
}

TrayPreviewPanel &TrayController::madePreviewPanel()
{
    if (auto *made = qobject_cast<TrayPreviewPanel *>(m_previewPanel.data()))
        return *made;
    m_ownPreviewPanel = std::make_unique<TrayPreviewPanel>(*this);
    m_previewPanel = m_ownPreviewPanel.get();
    applyCaptureVisibility();
    return *m_ownPreviewPanel;
}
