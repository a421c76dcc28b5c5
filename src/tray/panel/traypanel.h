#pragma once

#include "model/geometry.h"
#include "model/settingsenums.h"
#include "tray/controller/traytypes.h"
#include "ui/keyboardreturn.h"

#include <QMarginsF>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <memory>
#include <optional>

class DockTargetsPanel;
class Platform;
class QKeyEvent;
class QMouseEvent;
class QPropertyAnimation;
class TrayController;
class TrayHostingView;

// The tray's window: frameless, translucent, floating over other programs
// without taking the keyboard when it appears or is raised: it refuses the
// keyboard (X11: input false in its WM_HINTS, and a user time of 0 at each
// map) until a click on its card or a field asks for it, and again once it
// has lost it. Its frame is the largest card of its edge with room for
// the card's shadow; the card moves and resizes inside it, and only the card
// (grown by 8 points, but not into the 12-point band along the screen's
// edges) takes the pointer: clicks elsewhere reach the windows below. Holds
// its controller without owning it. Main thread only.
class TrayPanel : public QWidget, public KeyboardTaker
{
    Q_OBJECT
public:
    TrayPanel(TrayController &controller, Platform &platform);
    ~TrayPanel() override;

    [[nodiscard]] TrayHostingView &hosting() const { return *m_hosting; }

    // Sizes and positions the panel for the controller's layout on its
    // screen: animated when asked, allowed and shown; the window itself moves
    // only when its edge or screen changed or something else moved it.
    void place(bool animated);
    // The panel's level: 26 in the notch layout or while docking by drag; 3
    // with keep-on-top, while the review holds the tray or during key
    // docking; else 0. 3 and 26 keep the window above others.
    void updateLevel();
    [[nodiscard]] int level() const { return m_level; }
    // The card (grown by 8 points short of the screen's edge band) takes
    // the pointer, or the whole window while a resize or dock gesture runs.
    void updateMouseThrough();
    void setWholeWindowTakesPointer(bool whole);
    void setDocking(bool docking);
    [[nodiscard]] bool isDocking() const { return m_docking; }

    // While set the panel does not take the keyboard. Set from the start
    // and whenever the panel loses the keyboard, so that no window manager
    // hands it the keyboard on its own (at its map, or from a window that
    // closed or was unmapped); a click on the card or a sheet that needs
    // typing lifts it.
    void setRefusesKey(bool refuses);
    [[nodiscard]] bool refusesKey() const { return m_refusesKey; }
    [[nodiscard]] bool refusesKeyboard() const override { return m_refusesKey; }
    // Brings the panel front and asks for the keyboard for the user's input
    // at `inputTime` (inputtime.h): where the user has put the keyboard
    // elsewhere since, it stays there. Without a time, the last input's.
    void takeKeyboard(std::uint32_t inputTime);
    void takeKeyboard();
    // The other program's window that had the keyboard when the panel last
    // asked for it (the last one before our windows had it, where the window
    // manager handed the panel the keyboard on the click itself), until the
    // keyboard moves on to another program's window. The panel stands beside
    // the user's program rather than in its place: a review opened from it
    // gives the keyboard back there.
    [[nodiscard]] const std::optional<ActiveWindow> &keyboardTakenFrom() const { return m_keyboardFrom; }
    // Given back by a window of ours that closed (the settings window the
    // tray opened): takes it while shown.
    bool takeKeyboardBack() override;

    void orderFront();
    void orderOut();
    // Shows the panel, fading in over 0.15 s where motion is allowed and a
    // compositor draws translucent windows.
    void fadeIn();
    // Gives the keyboard to the desktop; the panel stays on screen.
    void releaseKeyFocus();

    // Pointer gestures ------------------------------------------------------
    // A press on a capture, header or batch tile armed to drag it out, with
    // the press point in the hosting view and on the desktop.
    struct PendingDrag
    {
        TrayDrag subject;
        Point point;
        Point global;
    };
    // A press on the handle: the pointer and the panel's frame then.
    struct PendingDock
    {
        Point start;
        Rect frame;
    };
    // A press on the resize band: the pointer, the card's extent, whether
    // the tray was minimised, and the edge.
    struct PendingResize
    {
        Point start;
        double size = 0;
        bool mini = false;
        TrayEdge edge = TrayEdge::right;
    };
    // Distances a press must move before it drags, docks or resizes.
    static constexpr double dragThreshold = 4;
    static constexpr double dockThreshold = 4;
    static constexpr double resizeThreshold = 2;

    // The gesture state machine: every left-button press, move and release
    // on the panel comes here before any view; true when it consumed it.
    bool handleMouse(QMouseEvent *event);
    // Every key press (and shortcut check) on the panel, before the focused
    // widget: the tray's key map first; true when it took the key.
    bool handleKeyEvent(QKeyEvent *event);

    // One pointer move of a resize, with the pointer on the desktop.
    void resizeStep(Point pointer);
    // The end of a resize: the card springs back from any give.
    void endResize();
    // One pointer move of a dock drag, and its drop.
    void dockStep(Point pointer);
    void dockDrop(Point pointer);
    [[nodiscard]] const std::optional<PendingDrag> &pendingDrag() const { return m_pendingDrag; }
    [[nodiscard]] const std::optional<QUuid> &pendingClick() const { return m_pendingClick; }
    [[nodiscard]] const std::optional<QUuid> &pendingTrash() const { return m_pendingTrash; }
    [[nodiscard]] const std::optional<QUuid> &pendingHeaderClick() const { return m_pendingHeaderClick; }
    [[nodiscard]] const std::optional<PendingDock> &pendingDock() const { return m_pendingDock; }
    [[nodiscard]] const std::optional<PendingResize> &pendingResize() const { return m_pendingResize; }
    [[nodiscard]] bool isResizing() const { return m_resizing; }
    // The dock targets over the display, made on first use.
    [[nodiscard]] DockTargetsPanel &dockTargets();
    [[nodiscard]] DockTargetsPanel *existingDockTargets() const { return m_dockTargets.get(); }

    // The placement record.
    [[nodiscard]] std::optional<TrayEdge> placedEdge() const { return m_placedEdge; }
    [[nodiscard]] std::optional<Rect> placedFrame() const { return m_placedFrame; }
    [[nodiscard]] std::optional<bool> placedMini() const { return m_placedMini; }
    // The card in the window's own coordinates.
    [[nodiscard]] Rect cardInWindow() const { return m_cardInWindow; }
    // The window's room around the card: the shadow's, less what the display's
    // edges cut off.
    [[nodiscard]] QMarginsF roomAroundCard() const { return m_roomAroundCard; }
    // How often placement asked for a new window frame.
    [[nodiscard]] int frameRequests() const { return m_frameRequests; }

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void moveEvent(QMoveEvent *e) override;
    void hideEvent(QHideEvent *e) override;

private:
    // Follows where the keyboard is outside our windows.
    void activeWindowChanged();
    // Takes the window's new buffer (its pages faulted in and cleared)
    // while the window manager answers the map, instead of at the first
    // paint that waits for them.
    void prepareBuffer();
    bool mousePressed(QMouseEvent *event, Point q, Point global);
    bool mouseDragged(Point q, Point global);
    bool mouseReleased(Point q, Point global);
    void clearClicks();
    void applyFrame(const QRect &frame, bool animated);
    void applyShape();
    void applyKeepAbove();
    // The window's desktops and task bar states: written before each map,
    // asked again once the window manager has mapped it.
    void applyDesktopStates();
    void mapped();
    // Gives the mapped panel the keyboard for the input at `inputTime`,
    // unless the keyboard moved on since; false while it is not mapped.
    bool focusFor(std::uint32_t inputTime);

    QPointer<TrayController> m_controller;
    Platform &m_platform;
    TrayHostingView *m_hosting = nullptr;
    QPointer<QPropertyAnimation> m_frameAnimation;
    QPointer<QPropertyAnimation> m_fade;
    std::optional<TrayEdge> m_placedEdge;
    std::optional<Rect> m_placedFrame;
    std::optional<bool> m_placedMini;
    Rect m_cardInWindow;
    QMarginsF m_roomAroundCard;
    // How far beyond each side of the card the pointer still reaches the tray.
    QMarginsF m_pointerRoom;
    int m_level = -1;
    bool m_docking = false;
    bool m_wholeWindow = false;
    bool m_refusesKey = false;
    // The keyboard was asked for before the window was on the screen: the
    // time of the input that asked, until the map or a hide.
    std::optional<std::uint32_t> m_focusAtMap;
    std::optional<ActiveWindow> m_keyboardFrom;
    // The window that last had the keyboard outside our windows; none when
    // nobody had it.
    std::optional<ActiveWindow> m_lastOutside;
    int m_frameRequests = 0;
    // The window manager put the window elsewhere and was asked once more.
    bool m_placeAskedAgain = false;
    // The free area the card was last placed in.
    std::optional<Rect> m_placedArea;
    // The window manager keeps windows off its panels: the window, its
    // shadow's room included, is placed inside the free area.
    bool m_insideArea = false;
    std::optional<PendingDrag> m_pendingDrag;
    std::optional<QUuid> m_pendingClick;
    std::optional<QUuid> m_pendingTrash;
    std::optional<QUuid> m_pendingHeaderClick;
    std::optional<PendingDock> m_pendingDock;
    std::optional<PendingResize> m_pendingResize;
    bool m_resizing = false;
    // A key the map took at its shortcut check: its press is taken too.
    std::optional<std::pair<int, quint64>> m_takenKey;
    std::unique_ptr<DockTargetsPanel> m_dockTargets;
};
