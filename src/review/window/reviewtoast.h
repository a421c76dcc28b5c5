#pragma once

#include <QWidget>

class RVButton;
class SizedFont;
class ReviewController;

// The review's feedback toast: the controller's feedback text and, with an
// action title, a button that takes the toast away before running the
// action (so an action that shows a new toast keeps it). Exists on screen
// exactly while the controller holds a feedback; a newer one replaces the
// text in place. Main thread only.
class ReviewToast : public QWidget
{
    Q_OBJECT
public:
    static constexpr int minimumHeight = 44;
    static constexpr int minimumWidthWithButton = 264;
    // Room around the card for its shadow (blur 12, 8 down).
    static constexpr int shadowRoom = 20;

    explicit ReviewToast(ReviewController &controller, QWidget *parent = nullptr);

    [[nodiscard]] QString text() const { return m_text; }
    [[nodiscard]] RVButton *button() const { return m_button; }
    // The card in this widget's coordinates (less the shadow's room).
    [[nodiscard]] QRectF card() const;
    [[nodiscard]] QSize sizeHint() const override;
    void refresh();

signals:
    void sizeChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    [[nodiscard]] static const SizedFont &textFont();
    [[nodiscard]] QSizeF cardSize() const;
    void runAction();

    ReviewController &m_controller;
    QString m_text;
    RVButton *m_button = nullptr;
};
