// Whether the tray is on screen, its layout, its screen and card size, and
// the placement of its panel.
#include "tray/controller/traycontroller.h"

#include "app/appmodel.h"
#include "capture/overlaycontroller.h"
#include "platform/platform.h"
#include "tray/controller/trayplacement.h"
#include "tray/panel/notchdot.h"
#include "tray/panel/traypanel.h"
#include "tray/views/compactmeasures.h"
#include "tray/views/traystrip.h"
#include "tray/views/trayview.h"
#include "ui/material.h"
#include "ui/theme.h"
#include "ui/mainthread.h"

#include <QGuiApplication>
#include <QScreen>
#include <qcoro/qcorotask.h>

// Makes the panel on first use. Code that must not bring one into being tests m_panel instead.
TrayPanel &TrayController::panel()
{
    if (!m_panel) {
        m_panel = std::make_unique<TrayPanel>(*this, m_model.platform());
        // Only after m_panel is set, since this call reads the member to find the window.
        applyCaptureVisibility();
    }
    return *m_panel;
}

// The first match wins: a review hold, then a sheet, then the top edge, then the minimised
// setting. The stored settings are not touched, so the tray falls back to its own layout once the
// hold or the sheet ends. A sheet over a top tray, for one, shows a full card at the edge it was
// last docked to.
TrayController::Layout TrayController::layout() const
{
    const AppSettings &settings = m_model.settings();
    const TrayEdge edge = settings.trayEdge();
    if (m_reviewHolds)
        return {reviewHoldEdge(), false, std::nullopt};
    if (m_sheet)
        return {edge == TrayEdge::top ? m_lastDockedEdge : edge, false, std::nullopt};
    if (edge == TrayEdge::top)
        return {TrayEdge::top, true, std::nullopt};
    if (!settings.trayMinimised())
        return {edge, false, std::nullopt};
    if (edge == TrayEdge::bottom)
        return {TrayEdge::bottom, true, std::nullopt};
    return {edge, true, settings.trayCorner()};
}

TrayEdge TrayController::reviewHoldEdge() const
{
    const TrayEdge edge = m_model.settings().trayEdge();
    // The review needs the tray at a side. Left is kept for a tray that is there, or at the top
    // after being docked left; the rest, the bottom edge included, goes right.
    const bool left = edge == TrayEdge::left || (edge == TrayEdge::top && m_lastDockedEdge == TrayEdge::left);
    return left ? TrayEdge::left : TrayEdge::right;
}

std::optional<PlatformDisplay> TrayController::trayScreen() const
{
    const QList<PlatformDisplay> displays = m_model.platform().displays().displays();
    // An open or folded notch tray stays with the display it was last opened on. If that display
    // is no longer listed, the search goes on with the stored one and then the first.
    if (layout().edge == TrayEdge::top && m_notchScreen) {
        for (const PlatformDisplay &d : displays) {
            if (d.id == *m_notchScreen)
                return d;
        }
    }
    const std::optional<QString> &wanted = m_model.settings().trayDisplay();
    for (const PlatformDisplay &d : displays) {
        if (d.uuid == wanted)
            return d;
    }
    if (displays.isEmpty())
        return std::nullopt;
    return displays.first();
}

TrayController::LayoutKey TrayController::layoutKey() const
{
    const TrayContent c = content();
    const QList<Batch> shown = c.shownBatches();
    LayoutKey key;
    key.layout = layout();
    const bool hasCurrent = !shown.isEmpty() && c.isCurrent(shown.first().id);
    // -1 stands for no current batch, which is not the same as 0, a current batch without tiles.
    // Just the first shown batch can be the current one: with three shown and the first current,
    // others is 2.
    key.current = hasCurrent ? int(c.tiles(shown.first()).size()) : -1;
    key.quick = int(c.shownQuickShots().size());
    key.others = int(shown.size()) - (hasCurrent ? 1 : 0);
    key.selected = !m_selection.isEmpty();
    return key;
}

// A width at the sides, a height at the bottom. The top has no stored extent of its own and gets
// the right side's values.
double TrayController::cardExtent() const
{
    const TrayEdge edge = layout().edge;
    const TrayResize &preset = edge == TrayEdge::bottom ? TrayResize::bottomHeight : TrayResize::sideWidth;
    if (m_sheet)
        return preset.max;
    const AppSettings &settings = m_model.settings();
    const double stored = edge == TrayEdge::left     ? settings.trayWidthLeft()
                        : edge == TrayEdge::bottom ? settings.trayHeightBottom()
                                                   : settings.trayWidthRight();
    // The give is taken off after the clamp, so during a resize the card can go beyond the
    // preset's limits.
    return std::clamp(stored, preset.min, preset.max) - m_resizeGive;
}

void TrayController::storeCardExtent(double extent)
{
    AppSettings &settings = m_model.settings();
    // Goes by the edge the tray is shown at, not the one in the settings: during a review hold, a
    // bottom tray's extent is stored as the right side's width.
    switch (layout().edge) {
    case TrayEdge::left:
        settings.setTrayWidthLeft(extent);
        break;
    case TrayEdge::right:
        settings.setTrayWidthRight(extent);
        break;
    case TrayEdge::bottom:
        settings.setTrayHeightBottom(extent);
        break;
    case TrayEdge::top:
        break;
    }
}

Size TrayController::fittedCardSize(const Rect &area) const
{
    using namespace TrayPlacement;
    const Layout l = layout();
    const MiniContent mini = miniContent();
    const double wide = area.width() - 2 * margin;
    const double tall = area.height() - 2 * margin;
    switch (l.edge) {
    case TrayEdge::top: {
        const std::optional<PlatformDisplay> screen = trayScreen();
        // The height hangs from the lower end of the bar of the display the tray is on, so it can
        // differ between displays. 86 serves when there is none.
        const double height = screen ? notchZone(*screen).barBottom + 54 : 86;
        // The smallest of three widths: what the content asks for, the widest notch tray, and the
        // area less its margins.
        return {std::min({NotchTrayView::width(mini), widestNotch, wide}), height};
    }
    case TrayEdge::left:
    case TrayEdge::right:
        if (l.mini)
            return {miniThickness, std::min(MiniTrayView::length(mini, true), tall)};
        // A full side card fills the height of the area, and only its width can be set.
        return {cardExtent(), tall};
    case TrayEdge::bottom:
        if (l.mini)
            return {std::min(MiniTrayView::length(mini, false), wide), miniThickness};
        // The strip widens for older batches or quick shots and for a selection, so changing the
        // selection can change the card's size.
        const bool others = !mini.older.isEmpty() || mini.quick > 0;
        return {std::min(stripWidth(cardExtent(), mini.tiles, others, !m_selection.isEmpty(),
                                    TrayStripView::titleRowWidth(*this)),
                         wide),
                cardExtent()};
    }
    return {};
}

bool TrayController::hasAnythingToShow() const
{
    const TrayContent c = content();
    // A toast on its own too: a discard that left nothing still offers undo.
    return m_sheet || m_feedback || !c.shownBatches().isEmpty() || !c.shownQuickShots().isEmpty()
        || !visibleCaptures().isEmpty();
}

void TrayController::toggle()
{
    UI_ASSERT_MAIN_THREAD();
    // Shown but folded in the notch counts as not open yet, so the toggle opens it rather than
    // hiding it.
    if (m_isShown && layout().edge == TrayEdge::top && !m_notchOpen) {
        openNotchUnderPointer();
    } else if (m_isShown) {
        hide(true);
        // Returns before the dock keys are registered, as hide has just dropped them.
        return;
    } else {
        show();
        // show leaves a top tray folded, so it takes this second step to be seen. If there was
        // nothing to show, openNotch does nothing.
        if (layout().edge == TrayEdge::top && !m_notchOpen)
            openNotchUnderPointer();
    }
    // Ctrl with the arrows docks the tray for the next few seconds.
    registerDockKeys();
}

void TrayController::show()
{
    UI_ASSERT_MAIN_THREAD();
    // Cleared ahead of the check for content, so an empty tray asked for by the user no longer
    // counts as hidden by them.
    m_hiddenByUser = false;
    if (!hasAnythingToShow())
        return;
    applyCaptureVisibility();
    // Comes before the watcher is updated, because that reads the shown state to decide whether to
    // start.
    setShown(true);
    updateNotchWatcher();
    if (layout().edge == TrayEdge::top && !m_notchOpen) {
        // The notch tray waits, folded, to be opened.
        if (m_panel)
            m_panel->orderOut();
        return;
    }
    fadeIn();
}

void TrayController::hide(bool byUser)
{
    UI_ASSERT_MAIN_THREAD();
    // The name edit ends while the panel is still up, before any of the state below changes.
    endNameEditing();
    if (m_panel)
        m_panel->orderOut();
    hidePreview();
    m_summonKeysTask.cancel();
    // While the tray is being docked by key, the keys stay registered, or hiding it would cut the
    // docking short.
    if (!m_keyDocking)
        m_dockKeys.unregisterAll();
    setShown(false);
    setNotchOpen(false);
    // Reads the shown and open flags, so both have to be cleared first.
    updateNotchWatcher();
    if (m_notchDot)
        m_notchDot->orderOut();
    // Only ever set here; a hide by the program leaves an earlier choice of the user standing, and
    // show clears it.
    if (byUser)
        m_hiddenByUser = true;
}

void TrayController::bringToFront()
{
    UI_ASSERT_MAIN_THREAD();
    if (!m_isShown || !m_panel || (layout().edge == TrayEdge::top && !m_notchOpen))
        return;
    m_panel->orderFront();
}

void TrayController::setReviewHolds(bool holds)
{
    UI_ASSERT_MAIN_THREAD();
    if (holds == m_reviewHolds)
        return;
    // Set before everything below, because layout reads it and relayout has to place the tray for
    // the new state.
    m_reviewHolds = holds;
    // The review has the keyboard: the tray raised above it takes none (a
    // window manager that gives the keyboard to the window raised or mapped
    // last, or back to the window it gave it before, would take it from the
    // review). The panel refuses it already unless it was just asked for.
    if (m_panel && holds && !m_panel->isActiveWindow())
        m_panel->setRefusesKey(true);
    emit reviewHoldsChanged();
    hidePreview();
    if (holds) {
        // Remembers that the user had put the tray away, so that it can be hidden again after the
        // review even if it was shown in between.
        m_hiddenBeforeReview = !m_isShown && m_hiddenByUser;
        relayout();
    } else if (m_hiddenBeforeReview) {
        m_hiddenBeforeReview = false;
        // Passing true restores the user's mark, which a show during the review would have
        // cleared.
        hide(true);
    } else {
        relayout();
    }
}

void TrayController::relayout()
{
    UI_ASSERT_MAIN_THREAD();
    // Moves a tray that is shown and never brings up a hidden one.
    if (!m_isShown)
        return;
    updateNotchWatcher();
    if (layout().edge == TrayEdge::top && !m_notchOpen) {
        hidePreview();
        if (m_panel && m_panel->isVisible()) {
            // Folded away, animated, by the notch tray's own fold.
            setNotchOpen(true);
            // closeNotch returns at once for a tray that is not open, hence the flag raised just
            // before.
            closeNotch(true);
        }
        return;
    }
    // A panel already on screen glides to its new place; one that is not is placed at once and
    // faded in.
    if (m_panel && m_panel->isVisible())
        m_panel->place(true);
    else
        fadeIn();
}

void TrayController::fadeIn()
{
    UI_ASSERT_MAIN_THREAD();
    // The card's shadow is blurred once per process: on a worker while the
    // window is made and mapped, not in its first paint. Not at launch: the
    // tray may not show before the quiet release.
    if (const std::optional<ThemeShadow> &shadow = ThemeMaterial::tray().shadow) {
        // One shadow for each screen's pixel ratio, since the card may appear on any of them.
        for (const QScreen *screen : QGuiApplication::screens())
            prepareShadow(TrayView::cardRadius, *shadow, screen->devicePixelRatio(), &m_thumbnailPool);
    }
    TrayPanel &p = panel();
    // Placed before it fades in, or it would first appear where it last was.
    p.place(false);
    p.fadeIn();
}

void TrayController::toggleKeepOnTop()
{
    UI_ASSERT_MAIN_THREAD();
    AppSettings &settings = m_model.settings();
    settings.setTrayKeepOnTop(!settings.trayKeepOnTop());
    if (!m_panel)
        return;
    m_panel->updateLevel();
    // Raised only when the setting has just been turned on and the panel can be seen; turning it
    // off changes the level alone.
    if (settings.trayKeepOnTop() && m_isShown && m_panel->isVisible())
        m_panel->orderFront();
}

void TrayController::hidePreview()
{
    UI_ASSERT_MAIN_THREAD();
    // Stops a preview that is still waiting to appear, even when none is open now.
    m_hoverTask.cancel();
    // Noted before the ID is cleared, and only if a preview was open. hoverChanged uses the time
    // to show the next one without the usual delay.
    if (m_previewID)
        m_previewLastShown = m_model.platform().clock().now();
    setPreviewID(std::nullopt);
    if (m_previewPanel)
        m_previewPanel->hide();
    // Space is a global hot key while a preview is up, so it has to be given back here or other
    // programs would go without it.
    m_previewKeys.unregisterAll();
}

void TrayController::screensChanged()
{
    UI_ASSERT_MAIN_THREAD();
    if (!m_isShown)
        return;
    hidePreview();
    // Folded at once: the notch it hung from may be gone.
    closeNotch(false);
    // Moved without animation. A folded top tray needs no placing, as openNotch places it when it
    // opens.
    if (layout().edge != TrayEdge::top && m_panel)
        m_panel->place(false);
    updateNotchLip(); // a top panel may have come or gone
}

void TrayController::applyCaptureVisibility()
{
    UI_ASSERT_MAIN_THREAD();
    const bool capturable = m_model.settings().showInCaptures();
    for (QWidget *w : {static_cast<QWidget *>(m_panel.get()), m_previewPanel.data()}) {
        // Either window may not have been made yet. An invalid QVariant removes the dynamic
        // property instead of setting it to false, so a test for its presence works too.
        if (w)
            w->setProperty(capturableProperty, capturable ? QVariant(true) : QVariant());
    }
}

void TrayController::releaseKeyFocus()
{
    UI_ASSERT_MAIN_THREAD();
    // Asks only a panel that holds the keyboard, so the focus of another window is left alone.
    if (m_panel && m_panel->isVisible() && m_panel->isActiveWindow())
        m_panel->releaseKeyFocus();
}
