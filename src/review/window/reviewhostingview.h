#pragma once

#include <QPointer>
#include <QWidget>

class QKeyEvent;
class ReviewController;
class ReviewView;

// The review window's content: holds the review's root view, hands every key
// press to the controller before the focused widget sees it (unless a focused
// control of the inspector claims the key), tells it of Alt going down and
// up, and passes drags over the rest of the window to the canvas (refused
// while there is none). Main thread only.
class ReviewHostingView : public QWidget
{
    Q_OBJECT
public:
    ReviewHostingView(ReviewController &controller, QWidget *parent);

    [[nodiscard]] ReviewView *view() const { return m_view; }
    // Watches the keys of the window this view is in (its native window);
    // called again whenever that window is made anew.
    void watchKeys();
    // Lays the view out for this view's size now, as its resize would: a
    // hidden window's resizes wait for its showing.
    void layoutNow();

    bool eventFilter(QObject *watched, QEvent *event) override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    [[nodiscard]] QWidget *canvas() const;
    // The focused inspector control asks for the key (a shortcut override).
    [[nodiscard]] bool focusedControlTakes(const QKeyEvent &key) const;
    // Passes a drag event to the canvas at the canvas's own position.
    template<typename Event>
    void forward(Event *event);

    QPointer<ReviewController> m_controller;
    ReviewView *m_view = nullptr;
    QPointer<QObject> m_watched;
    bool m_forwarding = false;
};
