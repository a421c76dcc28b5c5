#pragma once

#include "model/geometry.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

class TrayController;

// The floating window of the hover preview beside the tray card. Made once
// and kept: each show replaces the capture and sets the frame again. It never
// takes the focus or the pointer (clicks reach what lies beneath), is shown
// without activating and lies outside the window manager, so nothing moves
// or focuses it. Without a compositor it is cut to the card's outline and
// draws no shadow. Main thread only.
class TrayPreviewPanel : public QWidget
{
    Q_OBJECT
public:
    explicit TrayPreviewPanel(TrayController &controller);
    ~TrayPreviewPanel() override;

    // Shows the preview of `capture` beside the tray `card`, near the
    // hovered `anchor` (both global points, y down).
    void show(const QUuid &capture, const QRectF &anchor, const QRectF &card);

    [[nodiscard]] QUuid capture() const { return m_capture; }
    // The preview card's frame in global points (without the shadow's room).
    [[nodiscard]] QRectF previewFrame() const { return m_preview; }

protected:
    void paintEvent(QPaintEvent *event) override;
    // Hidden, it draws no thumbnail.
    void hideEvent(QHideEvent *event) override;

private:
    QPointer<TrayController> m_controller;
    QUuid m_capture;
    QRectF m_preview;
    bool m_shadow = true;
};
