#pragma once

#include "review/chrome/reviewicon.h"

#include <QAbstractButton>
#include <QWidget>

#include <limits>
#include <optional>

class MaterialWidget;
class ReviewController;

// One of the navigation's step buttons: the icon in a 16 × 24 frame, drawn
// in reviewSecondary when enabled and reviewFaint when not (a disabled one
// takes no clicks).
class StepButton : public QAbstractButton
{
    Q_OBJECT
public:
    StepButton(ReviewIcon::Icon icon, QWidget *parent);
    [[nodiscard]] QSize sizeHint() const override { return {16, 24}; }
    // The colour the icon is drawn in now.
    [[nodiscard]] QColor iconColour() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ReviewIcon::Icon m_icon;
};

// The review's navigation panel: previous and next capture, "3 of 7" and the
// capture's file name (cut in the middle, the whole name as its tooltip),
// on the panel material, 44 high. Follows the controller. Main thread only.
class ReviewNavigation : public QWidget
{
    Q_OBJECT
public:
    static constexpr int panelHeight = 44;
    static constexpr int padding = 14;
    static constexpr int spacing = 10;

    explicit ReviewNavigation(ReviewController &controller, QWidget *parent = nullptr);

    [[nodiscard]] StepButton *previousButton() const { return m_previous; }
    [[nodiscard]] StepButton *nextButton() const { return m_next; }
    // "3 of 7"; "0 of 0" without a capture.
    [[nodiscard]] QString counterText() const;
    // "· " and the name as drawn, cut in the middle only where the panel
    // would not fit its room otherwise; empty without one.
    [[nodiscard]] QString shownName() const;
    // The widest the panel's surface may be (its row's room beside the
    // actions); unbounded until the window sets it.
    void setRoom(double width);
    [[nodiscard]] double room() const { return m_room; }
    [[nodiscard]] QSize sizeHint() const override;
    // The panel's surface in this widget's coordinates (less its shadow's room).
    [[nodiscard]] QRectF surface() const;

    // Reads the controller again (position, siblings, name).
    void refresh();

    [[nodiscard]] static QFont counterFont();
    [[nodiscard]] static QFont nameFont();

signals:
    // Its size follows the counter and the name: the window places it again.
    void sizeChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    [[nodiscard]] std::optional<QString> fileName() const;
    // The surface's width with the buttons and the counter, without the name.
    [[nodiscard]] double widthWithoutName() const;
    // Sizes itself to its contents again.
    void fit();

    ReviewController &m_controller;
    MaterialWidget *m_panel = nullptr;
    StepButton *m_previous = nullptr;
    StepButton *m_next = nullptr;
    QWidget *m_texts = nullptr;
    double m_room = std::numeric_limits<double>::infinity();
};
