#pragma once

#include "review/inspector/inspectormenu.h"
#include "ui/adjustableaccessible.h"

#include <QWidget>

#include <optional>

class ReviewController;

// The fill row's controls for rectangles and ellipses: the fill colour menu
// and the fill strength slider. Both write through the controller's style
// setters and are rebuilt with the row, which passes the current values.

// "Same as line" or one of the twelve palette colours.
class FillMenu : public InspectorMenu
{
    Q_OBJECT
public:
    // `selected`: the fill colour, none for the line's; `line`: the line's colour.
    FillMenu(ReviewController &controller, std::optional<quint32> selected, quint32 line, QWidget *parent = nullptr);

    // The button's title for a fill colour: "Same as line", a palette
    // colour's name, else its "#RRGGBB".
    [[nodiscard]] static QString titleFor(std::optional<quint32> selected);
};

// The fill strength, 0 … 100 %, on a 120 × 18 track with the value beside it.
// A drag (a plain click counts) makes one undo step however many values it
// passes through.
class FillSlider : public QWidget, public AccessibleAdjustable
{
    Q_OBJECT
public:
    static constexpr int trackWidth = 120;
    static constexpr int trackHeight = 18;
    static constexpr qreal knobDiameter = 14;
    static constexpr int valueWidth = 34;

    FillSlider(ReviewController &controller, qint64 percent, QWidget *parent = nullptr);
    ~FillSlider() override;

    [[nodiscard]] qint64 percent() const { return m_percent; }
    // The value shown, while the row keeps this slider through a drag.
    void setPercent(qint64 percent);
    [[nodiscard]] bool dragging() const { return m_dragging; }
    [[nodiscard]] QWidget *track() const { return m_track; }
    [[nodiscard]] QString valueText() const;

    // The percent a pointer at x on the track gives.
    [[nodiscard]] static qint64 percentAt(qreal x, qreal width = trackWidth);
    // The knob's leading edge and the filled part's width at a percent.
    [[nodiscard]] static qreal knobOffset(qint64 percent, qreal width = trackWidth);
    [[nodiscard]] static qreal filledWidth(qint64 percent, qreal width = trackWidth);

    // The track's pointer: a press starts a drag, moves follow it, a
    // release ends it.
    void dragTo(qreal x);
    void endDrag();

    [[nodiscard]] QString adjustableText() const override { return valueText(); }
    [[nodiscard]] Range adjustableRange() const override { return {double(m_percent), 0, 100, 5}; }
    void adjustBy(int direction) override;

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ReviewController &m_controller;
    qint64 m_percent;
    bool m_dragging = false;
    QWidget *m_track;
};
