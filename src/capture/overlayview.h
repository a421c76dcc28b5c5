#pragma once

#include "capture/displayinfo.h"
#include "capture/overlayinput.h"
#include "capture/overlaylegend.h"
#include "capture/overlayreadouts.h"

#include <QWidget>

#include <optional>

class OverlayController;
class OverlayPanel;

// Fills its panel: paints the frozen image and the highlight, the key legend
// with its hint, and the readouts, and passes every mouse and key event to
// its input handler. What it draws is computed from the session by
// OverlayLegend and OverlayReadouts; the view only keeps what it drew last.
class OverlayView : public QWidget
{
    Q_OBJECT
public:
    OverlayView(OverlayPanel &panel, OverlayController &controller);

    // The session changed: repaint what depends on it (only the layers'
    // old and new boxes).
    void refresh();
    // This view's display (id, frame in global points, scale).
    [[nodiscard]] DisplayInfo viewDisplay() const;

    // The legend as last drawn; none when this view shows no legend. A press
    // it takes (`LegendModel::takesPress`) starts nothing.
    [[nodiscard]] const std::optional<LegendModel> &lastLegend() const { return m_lastLegend; }
    // The ratio row lists every ratio (while the pointer hovers it).
    [[nodiscard]] bool ratioExpanded() const { return m_ratioExpanded; }
    // Sets the flag and refreshes when it changes.
    void setRatioExpanded(bool expanded);
    // The readout under the area being adjusted, as drawn now (ratio chips:
    // `OverlayReadouts::choiceTargets`, hover: `hoversRatioRow`).
    [[nodiscard]] std::optional<ReadoutColumn> adjustColumn() const;
    // The legend's slide: one frame. Runs after each frame drawn while the
    // bar slides; tests call it after moving the clock.
    void legendTick();
    [[nodiscard]] bool isLegendSliding() const { return m_slide.isRunning(); }
    [[nodiscard]] OverlayInput &input() { return m_input; }

    // The virtual key code of a key event: by X key code where the event has
    // one, else by Qt key on a US layout.
    [[nodiscard]] static std::optional<quint32> virtualKey(const QKeyEvent &e);

Q_SIGNALS:
    // A paint pass ended (for measuring how soon the overlay is on screen).
    void painted();

protected:
    void paintEvent(QPaintEvent *e) override;
    void enterEvent(QEnterEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void keyReleaseEvent(QKeyEvent *e) override;
    bool focusNextPrevChild(bool) override { return false; } // Tab is ours
    void hideEvent(QHideEvent *e) override;

private:
    // Builds the legend, and when it changed invalidates its old and new boxes.
    void updateLegend();
    void invalidate(std::optional<Rect> &last, const std::optional<Rect> &now);

    OverlayPanel &m_panel;
    OverlayController &m_controller;
    OverlayInput m_input;
    std::optional<LegendModel> m_lastLegend;
    std::optional<Rect> m_lastLegendBox;
    std::optional<Rect> m_lastPointerBox;
    std::optional<Rect> m_lastReadoutBox;
    std::optional<Rect> m_lastTagRect;
    bool m_ratioExpanded = false;
    LegendSlide m_slide;
    bool m_tickQueued = false;
};
