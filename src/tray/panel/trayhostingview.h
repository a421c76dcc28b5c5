#pragma once

#include "model/geometry.h"
#include "model/settingsenums.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QDropEvent;
class TrayController;
class TrayPanel;
class TrayScene;

// The tray panel's content: the tray's view, filling it; without a view the
// card's bare surface where placement put the card. Main thread only.
class TrayHostingView : public QWidget
{
    Q_OBJECT
public:
    TrayHostingView(TrayController &controller, TrayPanel &panel);

    [[nodiscard]] TrayController &controller() const;
    // The tray's view, kept over the card; not owned until given.
    void setContent(QWidget *content);
    [[nodiscard]] QWidget *content() const { return m_content.data(); }
    // The content's scene, when it is one (or holds one).
    [[nodiscard]] TrayScene *scene() const;
    // The card's rectangle in this view.
    [[nodiscard]] QRectF cardRect() const;
    // Follows the card: placement moved or resized it.
    void cardChanged();

    static constexpr qreal cardRadius = 18;

    // The resize band of the card's inner edge: its width inside and outside
    // the card, for a full card and a minimised strip.
    static constexpr double bandInside = 6;
    static constexpr double bandOutside = 4;
    static constexpr double miniBandInside = 9;
    static constexpr double miniBandOutside = 6;

    // The edge whose resize band holds a point of this view (bounds
    // included); none in the notch, with a sheet open or while a name is
    // edited.
    [[nodiscard]] std::optional<TrayEdge> resizeEdge(Point p) const;
    // Shows the resize cursor on a band, the arrow off it; true on a band.
    bool updateResizeCursor(Point p);
    [[nodiscard]] bool resizeCursorShown() const { return m_resizeCursorShown; }
    // The pointer left the view; `buttonHeld` keeps a resize cursor on.
    void pointerLeft(bool buttonHeld);

    // Drops: only a drag out of the tray itself is taken; it is offered the
    // copy action where the controller finds a place for it, anything from
    // another program nothing (and never reaches the controller).
    [[nodiscard]] Qt::DropAction dropOperation(const QDropEvent &event);

protected:
    void paintEvent(QPaintEvent *e) override;
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dragMoveEvent(QDragMoveEvent *e) override;
    void dragLeaveEvent(QDragLeaveEvent *e) override;
    void dropEvent(QDropEvent *e) override;

private:
    [[nodiscard]] bool altHeld() const;

    QPointer<TrayController> m_controller;
    TrayPanel &m_panel;
    QPointer<QWidget> m_content;
    bool m_resizeCursorShown = false;
};
