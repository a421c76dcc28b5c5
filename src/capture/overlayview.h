#pragma once

#include "capture/overlayinput.h"

#include <QWidget>

class OverlayController;
class OverlayPanel;

// Fills its panel: paints the frozen image and the highlight, and passes every
// mouse and key event to its input handler. The key legend, hints and
// readouts draw here too once they exist.
class OverlayView : public QWidget
{
    Q_OBJECT
public:
    OverlayView(OverlayPanel &panel, OverlayController &controller);

    // The session changed: repaint what depends on it.
    void refresh();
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

private:
    OverlayPanel &m_panel;
    OverlayInput m_input;
};
