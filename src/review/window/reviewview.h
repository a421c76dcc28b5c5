#pragma once

#include <optional>

#include <QImage>
#include <QPointer>
#include <QWidget>

class QVariantAnimation;
class ReviewController;
class ReviewActions;
class ReviewInspector;
class ReviewNavigation;
class ReviewToast;
class ReviewToolBar;

// The review's root view: a backdrop of black at 0.72 over the screen (a
// click on it closes the review), and the content area beside the tray
// holding the canvas and, on the far side, the tool bar with the inspector
// beside it, and the navigation at the top. Without a compositor the backdrop paints a picture of the
// display taken before the window appeared. Main thread only.
class ReviewView : public QWidget
{
    Q_OBJECT
public:
    static constexpr double backdropOpacity = 0.72;

    ReviewView(ReviewController &controller, QWidget *parent);

    // The display as it was under the window (window-sized, device pixels
    // allowed); null: nothing under the black.
    void setBackdrop(const QImage &picture);
    // The display as it was, `picture` showing the area `frame` (global
    // points): drawn from where the window really is, wherever the window
    // manager put it, and again when it moves.
    void setBackdrop(const QImage &picture, const QRectF &frame);
    [[nodiscard]] const QImage &backdrop() const { return m_backdrop; }
    // Places the content area again from the tray's side and extent.
    void relayout();
    // Paints the tool bar, the navigation and the actions once where
    // nothing shows them: their first paint makes what later ones reuse
    // (their shadows, icons and letters at the display's ratio), which the
    // window's first showing would otherwise wait for.
    void paintControlsAhead();
    [[nodiscard]] QWidget *canvas() const { return m_canvas; }
    [[nodiscard]] ReviewToolBar *toolBar() const { return m_toolBar; }
    // The tool inspector, shown while the controller says so (fading in and
    // out over 0.14 s where motion is allowed).
    [[nodiscard]] ReviewInspector *inspector() const { return m_inspector; }
    [[nodiscard]] ReviewNavigation *navigation() const { return m_navigation; }
    [[nodiscard]] ReviewActions *actions() const { return m_actions; }
    [[nodiscard]] ReviewToast *toast() const { return m_toast; }
    // 1 shown, 0 hidden, between while it fades.
    [[nodiscard]] double inspectorShown() const { return m_inspectorShown; }
    [[nodiscard]] QRect contentArea() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placeInspector();
    // Rows at the window's bottom that the desktop's panels cover where the
    // window stands now (0 without a tray screen).
    [[nodiscard]] double coveredBelow() const;

    ReviewController &m_controller;
    QImage m_backdrop;
    // Where the backdrop's picture lies on the screen; none: over the window.
    std::optional<QRectF> m_backdropFrame;
    // Rows at the window's bottom that the desktop's panels cover, as last
    // laid out.
    double m_coveredBelow = 0;
    bool m_watchesWindow = false;
    QPointer<QWidget> m_canvas;
    ReviewToolBar *m_toolBar = nullptr;
    ReviewInspector *m_inspector = nullptr;
    ReviewNavigation *m_navigation = nullptr;
    ReviewActions *m_actions = nullptr;
    ReviewToast *m_toast = nullptr;
    QVariantAnimation *m_inspectorFade = nullptr;
    double m_inspectorShown = 0;
    QPointF m_inspectorPlace;
    double m_inspectorShift = 0;
};
