#pragma once

#include "review/editor/reviewtool.h"
#include <QWidget>

#include <QList>

#include <optional>

class CommandButton;
class MaterialWidget;
class ReviewController;
class ToolButton;

// The narrow vertical panel of the review window: a button per tool kept in
// the bar, a divider, then Undo, Redo and Clear all. Its contents follow the
// controller and the settings; the window places it by its size hint. It is
// drawn on the panel material (a MaterialWidget filling it, which holds the
// buttons).
class ReviewToolBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int barWidth = 48;
    static constexpr int padding = 6;
    static constexpr int spacing = 2;
    // Tool buttons stand this far apart, the first `padding` below the top;
    // the inspector lines its panel up with them.
    static constexpr int pitch = 36;

    explicit ReviewToolBar(ReviewController &controller, QWidget *parent = nullptr);

    [[nodiscard]] ReviewController &controller() const { return m_controller; }
    [[nodiscard]] MaterialWidget *panel() const { return m_panel; }
    // The bar's surface in this widget's coordinates (less its shadow's room).
    [[nodiscard]] QRectF surface() const;
    // The bar's own height (without the room of its shadow).
    [[nodiscard]] int barHeight() const;
    [[nodiscard]] const QList<ToolButton *> &toolButtons() const { return m_tools; }
    [[nodiscard]] CommandButton *undoButton() const { return m_undo; }
    [[nodiscard]] CommandButton *redoButton() const { return m_redo; }
    [[nodiscard]] CommandButton *clearButton() const { return m_clear; }
    // The divider's rectangle in this widget's coordinates.
    [[nodiscard]] QRectF dividerRect() const;

    // Removes every mark, the crop, the original origin and the canvas
    // background in one commit (one Undo brings them back); keeps the step
    // restart.
    void clearAll();

    [[nodiscard]] QSize sizeHint() const override;

signals:
    // The pointer rests on a tool's button (the tool) or left it (none).
    void toolHovered(std::optional<ReviewTool> tool);
    void barHeightChanged(int height);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuildTools();
    void layoutButtons();
    void updateActive();
    void updateCommands();

    ReviewController &m_controller;
    MaterialWidget *m_panel = nullptr;
    QWidget *m_divider = nullptr;
    QList<ToolButton *> m_tools;
    CommandButton *m_undo = nullptr;
    CommandButton *m_redo = nullptr;
    CommandButton *m_clear = nullptr;
};
