#include "shell/reviewtraylink.h"

#include "app/appmodel.h"
#include "app/appsettings.h"
#include "platform/platform.h"
#include "platform/windowcapture.h"
#include "tray/controller/traycontroller.h"
#include "tray/panel/traypanel.h"
#include "ui/ownwindows.h"

#include <qcoro/qcorotask.h>

std::optional<TrayScreen> ReviewTrayLink::trayScreen() const
{
    const std::optional<PlatformDisplay> display = m_tray.trayScreen();
    if (!display)
        return std::nullopt;
    return TrayScreen{*display, display->visibleFrame()};
}

TrayEdge ReviewTrayLink::reviewHoldEdge() const
{
    return m_tray.reviewHoldEdge();
}

bool ReviewTrayLink::layoutEdgeIsHorizontal() const
{
    const TrayEdge edge = m_tray.layout().edge;
    return edge == TrayEdge::top || edge == TrayEdge::bottom;
}

double ReviewTrayLink::cardExtent() const
{
    return m_tray.cardExtent();
}

std::optional<QString> ReviewTrayLink::fileName(const QUuid &capture) const
{
    return m_tray.fileName(capture);
}

void ReviewTrayLink::watchCard(QObject *context, std::function<void()> changed)
{
    // What cardExtent, reviewHoldEdge and the layout's edge are read from.
    for (auto signal : {&TrayController::cardSizeChanged, &TrayController::sheetChanged,
                        &TrayController::resizeGiveChanged, &TrayController::reviewHoldsChanged})
        QObject::connect(&m_tray, signal, context, changed);
    AppSettings &settings = m_tray.model().settings();
    for (auto signal : {&AppSettings::trayEdgeChanged, &AppSettings::trayMinimisedChanged,
                        &AppSettings::trayWidthLeftChanged, &AppSettings::trayWidthRightChanged,
                        &AppSettings::trayHeightBottomChanged})
        QObject::connect(&settings, signal, context, changed);
}

void ReviewTrayLink::setReviewHolds(bool holds)
{
    m_tray.setReviewHolds(holds);
    if (!holds)
        keepAboveReview(false);
}

void ReviewTrayLink::show()
{
    m_tray.show();
}

void ReviewTrayLink::bringToFront()
{
    // Raised first, then made transient for the review: icewm does not
    // stack a window above the one it was made transient for while below
    // it, nor raise it there afterwards.
    m_tray.bringToFront();
    keepAboveReview(m_tray.reviewHolds());
    // Where the window manager ignores the raise (i3), its frame goes on
    // top; the keyboard and the window manager's focus stay with the review.
    TrayPanel *panel = m_tray.existingPanel();
    if (m_tray.reviewHolds() && panel && panel->isVisible() && panel->internalWinId())
        m_tray.model().platform().windowCapture().raiseFrame(std::uint32_t(panel->internalWinId()));
}

void ReviewTrayLink::keepAboveReview(bool above)
{
    if (TrayPanel *panel = m_tray.existingPanel())
        ::keepAbove(panel, above ? reviewWindow() : nullptr);
}

void ReviewTrayLink::reveal(const QUuid &capture)
{
    m_tray.reveal(capture);
}

void ReviewTrayLink::refreshThumbnails(const QList<QUuid> &captures, const QUuid &decodedCapture,
                                       const QImage &decoded)
{
    m_tray.refreshThumbnails(captures, decodedCapture, decoded);
}

QCoro::Task<bool> ReviewTrayLink::copy(QList<QUuid> captures)
{
    return m_tray.copy(std::move(captures));
}

QCoro::Task<bool> ReviewTrayLink::save(QList<QUuid> captures)
{
    return m_tray.save(std::move(captures));
}

void ReviewTrayLink::discard(const QList<QUuid> &captures, const std::optional<QUuid> &current)
{
    m_tray.discard(captures, current);
}

void ReviewTrayLink::undo()
{
    m_tray.undo();
}

QSet<QUuid> ReviewTrayLink::pendingDiscard() const
{
    return m_tray.pendingDiscard();
}

void ReviewTrayLink::panelLetsKeyboardGo()
{
    // Refused before the review asks for the keyboard: xfwm4, asked to
    // activate the review just after the panel took it (the press of a
    // double click on a capture there), gives the keyboard to the review
    // and a moment later back to the panel, held above the review, when the
    // panel still takes it.
    if (TrayPanel *panel = m_tray.existingPanel())
        panel->setRefusesKey(true);
}

bool ReviewTrayLink::holdsKeyboard() const
{
    return m_tray.isActive();
}

std::optional<ActiveWindow> ReviewTrayLink::keyboardBeforePanel(std::uint32_t window) const
{
    const TrayPanel *panel = m_tray.existingPanel();
    if (!panel || !panel->internalWinId() || std::uint32_t(panel->internalWinId()) != window)
        return std::nullopt;
    return panel->keyboardTakenFrom();
}

void ReviewTrayLink::setPanelRefusesKey(bool refuses)
{
    // Without a panel nothing could take the keyboard. The panel refuses it
    // on its own until asked for: the end of the refusal leaves it so (the
    // keyboard given back to the tray as the review closed keeps it).
    TrayPanel *panel = m_tray.existingPanel();
    if (panel && refuses && !panel->isActiveWindow())
        panel->setRefusesKey(true);
}
