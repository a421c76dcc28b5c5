// Docking the tray at an edge or in a corner, minimising it, and the dock
// keys (Ctrl with an arrow key) with key docking.
#include "tray/controller/traycontroller.h"

#include "app/appmodel.h"
#include "platform/inputstate.h"
#include "platform/platform.h"
#include "platform/workspace.h"
#include "tray/controller/notchwatcher.h"
#include "tray/panel/traypanel.h"
#include "ui/mainthread.h"

#include <qcoro/qcorotask.h>

#include <cstdlib>

// Moves the tray between its docking places, by call or by Ctrl with an arrow key. A key press
// looks up the present place in dockGrid, picks the next one in the arrow's direction and hands it
// to dock, which writes the settings before it lays the tray out again. The dock keys are live for
// a limited time after registerDockKeys, and longer while key docking lasts or the pointer is on
// the card. Key docking itself lasts until a poll on the clock finds Ctrl released.
QString TrayController::dockKeyID(quint32 keyCode)
{
    return QStringLiteral("dock-%1").arg(keyCode);
}

void TrayController::toggleMinimised()
{
    UI_ASSERT_MAIN_THREAD();
    if (m_reviewHolds) {
        m_model.platform().workspace().beep();
        return;
    }
    hidePreview();
    AppSettings &settings = m_model.settings();
    if (layout().edge == TrayEdge::top) {
        // Out of the notch: a full card at the edge it was last docked to.
        settings.setTrayMinimised(false);
        setNotchOpen(false);
        std::optional<PlatformDisplay> screen;
        if (m_notchScreen)
            screen = m_model.platform().displays().display(*m_notchScreen);
        // The notch may have no screen noted, or one that can no longer be found; the tray's own
        // screen serves then.
        if (!screen)
            screen = trayScreen();
        dock(m_lastDockedEdge, screen, std::nullopt);
        return;
    }
    settings.setTrayMinimised(!settings.trayMinimised());
    relayout();
}

// The top edge is not kept in m_lastDockedEdge, so that leaving the notch has a side to go back
// to. A corner counts only at the left or right edge and is cleared for the others.
void TrayController::dock(TrayEdge edge, const std::optional<PlatformDisplay> &screen,
                          std::optional<TrayCorner> corner)
{
    UI_ASSERT_MAIN_THREAD();
    hidePreview();
    if (edge != TrayEdge::top)
        m_lastDockedEdge = edge;
    // Relies on key docking having begun before this call. Otherwise the top edge takes the other
    // branch and the notch starts closed.
    if (edge == TrayEdge::top && m_keyDocking) {
        // A dock key opens the notch tray at once, without its reveal.
        m_notchScreen = screen ? std::optional(screen->id) : std::nullopt;
        setNotchOpen(true);
        setNotchShown(true);
    } else {
        setNotchOpen(false);
    }
    AppSettings &settings = m_model.settings();
    const bool side = edge == TrayEdge::left || edge == TrayEdge::right;
    settings.setTrayCorner(side ? corner : std::nullopt);
    // A corner is always the mini strip; a centred side keeps the state.
    if (corner && side)
        settings.setTrayMinimised(true);
    settings.setTrayEdge(edge);
    // Without a screen, or with one that has no uuid, the display stored earlier stays.
    if (screen && screen->uuid)
        settings.setTrayDisplay(screen->uuid);
    updateNotchWatcher();
    relayout();
}

void TrayController::registerDockKeys()
{
    UI_ASSERT_MAIN_THREAD();
    if (!m_isShown || (layout().edge == TrayEdge::top && !m_notchOpen))
        return;
    renewDockKeys();
    // Calling this again starts the time anew instead of letting the earlier timer end it.
    m_summonKeysTask.cancel();
    QPointer<TrayController> self(this);
    m_summonKeysTask = m_model.platform().clock().schedule(summonKeysTime, [self] {
        if (!self)
            return;
        self->m_summonKeysTask = {};
        // If key docking or the pointer keeps the keys now, no new timer is set here;
        // endKeyDocking drops them later if the pointer is off the card by then.
        if (!self->m_keyDocking && !self->pointerOnCard())
            self->m_dockKeys.unregisterAll();
    });
}

void TrayController::renewDockKeys()
{
    UI_ASSERT_MAIN_THREAD();
    for (const DockKey &key : dockKeyDirections) {
        QPointer<TrayController> self(this);
        // A key the X server refuses is simply not live.
        (void)m_dockKeys.registerHotKey(dockKeyID(key.keyCode), KeyCombo{key.keyCode, KeyCombo::Modifiers::command},
                                        [self, key] {
                                            if (self)
                                                self->dockKeyPressed(key.dx, key.dy);
                                        });
    }
}

void TrayController::dockKeyPressed(int dx, int dy)
{
    UI_ASSERT_MAIN_THREAD();
    Workspace &workspace = m_model.platform().workspace();
    if (m_reviewHolds) {
        workspace.beep();
        return;
    }
    const AppSettings &settings = m_model.settings();
    const TrayEdge edge = settings.trayEdge();
    const bool side = edge == TrayEdge::left || edge == TrayEdge::right;
    // A stored corner counts only while the tray is minimised. A full card at a side is looked up
    // as centred, even if a corner is still in the settings.
    const std::optional<TrayCorner> corner = side && settings.trayMinimised() ? settings.trayCorner() : std::nullopt;
    const DockPlace *from = nullptr;
    for (const DockPlace &place : dockGrid) {
        if (place.edge == edge && place.corner == corner) {
            from = &place;
            break;
        }
    }
    if (!from)
        return;
    // The nearest placement within 45° of the arrow; ties to the earlier one.
    const DockPlace *chosen = nullptr;
    int best = 0;
    for (const DockPlace &place : dockGrid) {
        if (&place == from)
            continue;
        const int ddx = place.column - from->column;
        const int ddy = place.row - from->row;
        // dot is the distance along the arrow and cross the distance off its line. For dx 1, dy 0,
        // a place 2 columns right and 1 row down has dot 2 and cross 1 and scores 12; one 3
        // columns right in the same row scores 3 and wins. A place 1 right and 2 down has cross 2
        // above dot 1 and is left out.
        const int dot = ddx * dx + ddy * dy;
        const int cross = std::abs(ddx * dy - ddy * dx);
        if (dot <= 0 || dot < cross)
            continue;
        const int score = 10 * cross + dot;
        if (!chosen || score < best) {
            chosen = &place;
            best = score;
        }
    }
    if (!chosen) {
        workspace.beep();
        return;
    }
    // A press within the summon time starts that time again, so a series of presses does not run
    // out of live keys.
    if (m_summonKeysTask.isPending())
        registerDockKeys();
    // Comes before dock, which opens the notch at the top edge only when key docking is already
    // on.
    beginKeyDocking();
    dock(chosen->edge, trayScreen(), chosen->corner);
    // A tray hidden meanwhile stays hidden (the keys outlive the hide while
    // key docking lasts).
    if (m_isShown && !(layout().edge == TrayEdge::top && !m_notchOpen)) {
        TrayPanel &p = panel();
        p.updateLevel();
        p.orderFront();
    } else if (m_panel) {
        m_panel->updateLevel();
    }
}

void TrayController::beginKeyDocking()
{
    UI_ASSERT_MAIN_THREAD();
    setKeyDocking(true);
    // X11 tells no one else of modifier changes: Ctrl is read on the clock.
    if (!m_keyDockPoll.isPending()) {
        QPointer<TrayController> self(this);
        m_keyDockPoll = m_model.platform().clock().schedule(keyDockPollInterval, [self] {
            if (self)
                self->pollKeyDocking();
        });
    }
}

// Each poll schedules the next one itself; the chain ends once Ctrl is up or key docking was ended
// elsewhere.
void TrayController::pollKeyDocking()
{
    if (!m_keyDocking)
        return;
    if (!m_model.platform().input().modifiers().testFlag(Qt::ControlModifier)) {
        endKeyDocking();
        return;
    }
    QPointer<TrayController> self(this);
    m_keyDockPoll = m_model.platform().clock().schedule(keyDockPollInterval, [self] {
        if (self)
            self->pollKeyDocking();
    });
}

void TrayController::endKeyDocking()
{
    UI_ASSERT_MAIN_THREAD();
    if (!m_keyDocking)
        return;
    setKeyDocking(false);
    m_keyDockPoll.cancel();
    // Read once, before the notch may close, so the keys and the notch are decided by the same
    // pointer position.
    const bool onCard = pointerOnCard();
    // While the summon time still runs, the keys are left to its timer, which drops them unless
    // something holds them then.
    if (!m_summonKeysTask.isPending() && !onCard)
        m_dockKeys.unregisterAll();
    if (m_panel)
        m_panel->updateLevel();
    if (layout().edge == TrayEdge::top && m_notchOpen && !onCard)
        closeNotch(true);
}

// The card's place is relative to its window and the pointer's is not, so the window's origin is
// added: a card at 10, 5 in a window at 100, 200 is tested at 110, 205. False when there is no
// panel or it is hidden.
bool TrayController::pointerOnCard() const
{
    if (!m_panel || !m_panel->isVisible())
        return false;
    const Rect c = m_panel->cardInWindow();
    const QPoint origin = m_panel->geometry().topLeft();
    const Rect card(c.minX() + origin.x(), c.minY() + origin.y(), c.width(), c.height());
    return card.contains(m_model.platform().input().pointerPosition());
}
