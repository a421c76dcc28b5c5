#pragma once

#include "model/geometry.h"
#include "model/settingsenums.h"

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <optional>

class Platform;
class QPropertyAnimation;
class TrayController;
class TrayHostingView;

// The tray's window: frameless, translucent, floating over other programs
// without taking the focus when it appears (it takes the keyboard when
// clicked or asked). Its frame is the largest card of its edge with room for
// the card's shadow; the card moves and resizes inside it, and only the card
// (grown by 8 points) takes the pointer: clicks elsewhere reach the windows
// below. Holds its controller without owning it. Main thread only.
class TrayPanel : public QWidget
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
    // The card (grown by 8 points) takes the pointer, or the whole window
    // while a resize or dock gesture runs.
    void updateMouseThrough();
    void setWholeWindowTakesPointer(bool whole);
    void setDocking(bool docking);
    [[nodiscard]] bool isDocking() const { return m_docking; }

    // While set the panel does not take the keyboard.
    void setRefusesKey(bool refuses);
    [[nodiscard]] bool refusesKey() const { return m_refusesKey; }

    void orderFront();
    void orderOut();
    // Shows the panel, fading in over 0.15 s where motion is allowed and a
    // compositor draws translucent windows.
    void fadeIn();
    // Gives the keyboard to the desktop; the panel stays on screen.
    void releaseKeyFocus();

    // The placement record.
    [[nodiscard]] std::optional<TrayEdge> placedEdge() const { return m_placedEdge; }
    [[nodiscard]] std::optional<Rect> placedFrame() const { return m_placedFrame; }
    [[nodiscard]] std::optional<bool> placedMini() const { return m_placedMini; }
    // The card in the window's own coordinates.
    [[nodiscard]] Rect cardInWindow() const { return m_cardInWindow; }
    // How often placement asked for a new window frame.
    [[nodiscard]] int frameRequests() const { return m_frameRequests; }

protected:
    void changeEvent(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void applyFrame(const QRect &frame, bool animated);
    void applyShape();

    QPointer<TrayController> m_controller;
    Platform &m_platform;
    TrayHostingView *m_hosting = nullptr;
    QPointer<QPropertyAnimation> m_frameAnimation;
    QPointer<QPropertyAnimation> m_fade;
    std::optional<TrayEdge> m_placedEdge;
    std::optional<Rect> m_placedFrame;
    std::optional<bool> m_placedMini;
    Rect m_cardInWindow;
    int m_level = -1;
    bool m_docking = false;
    bool m_wholeWindow = false;
    bool m_refusesKey = false;
    int m_frameRequests = 0;
};
