#pragma once

#include "ui/popupmenu.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

class MaterialWidget;
class QMenu;
class RVButton;
class ReviewController;

// The zoom menu: Fit, Actual size, Zoom in and Zoom out, each running the
// controller's operation itself.
namespace ZoomMenu {
[[nodiscard]] QList<PopupMenu::Item> items(ReviewController &controller);
// Pops the menu up with its top-left corner 4 points below `button`'s
// bottom-left corner (global coordinates).
QPointer<QMenu> show(ReviewController &controller, const QRect &button);
} // namespace ZoomMenu

// The zoom button: the controller's zoom label ("Fit (67 %)") in digits of
// one width on a rounded fill; a click opens the zoom menu below it.
class ZoomButton : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int buttonHeight = 30;
    static constexpr int padding = 10;

    explicit ZoomButton(ReviewController &controller, QWidget *parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;
    // The menu the last click opened, while it is open.
    [[nodiscard]] QMenu *menu() const { return m_menu; }
    void refresh();
    // Draws every label it may show once where nothing shows it, at this
    // device ratio: their letters are then ready for its first paint.
    static void paintLabelsAhead(double devicePixelRatio);

protected:
    void paintEvent(QPaintEvent *event) override;
    [[nodiscard]] bool hitButton(const QPoint &pos) const override;

private:
    ReviewController &m_controller;
    QPointer<QMenu> m_menu;
};

// The actions panel of the top row: with the crop tool "Cancel" (esc) and
// "Crop" (↩), then always the zoom button; on the panel material, 44 high.
class ReviewActions : public QWidget
{
    Q_OBJECT
public:
    static constexpr int panelHeight = 44;
    static constexpr int padding = 6;
    static constexpr int spacing = 6;

    explicit ReviewActions(ReviewController &controller, QWidget *parent = nullptr);

    [[nodiscard]] RVButton *cancelButton() const { return m_cancel; }
    [[nodiscard]] RVButton *cropButton() const { return m_crop; }
    [[nodiscard]] ZoomButton *zoomButton() const { return m_zoom; }
    [[nodiscard]] QSize sizeHint() const override;
    // The panel's surface in this widget's coordinates (less its shadow's room).
    [[nodiscard]] QRectF surface() const;
    void refresh();

signals:
    void sizeChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    ReviewController &m_controller;
    MaterialWidget *m_panel = nullptr;
    RVButton *m_cancel = nullptr;
    RVButton *m_crop = nullptr;
    ZoomButton *m_zoom = nullptr;
};
