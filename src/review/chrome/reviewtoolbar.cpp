/*
 * Builds the vertical bar on one material panel and keeps it in step with the controller and the
 * settings. A change of the bar's tools rebuilds the tool buttons, a change of tool marks the
 * active one, and changes of history, capture or annotations enable or disable the commands.
 * Clicks go to the controller, and the buttons' state follows from its signals. The height, the
 * divider's place and the button positions are worked out separately from the same constants, so
 * the three sums have to change together.
 */
#include "review/chrome/reviewtoolbar.h"

#include "app/appmodel.h"
#include "review/chrome/reviewpalette.h"
#include "review/chrome/toolbarbuttons.h"
#include "review/editor/reviewcontroller.h"

#include "ui/materialwidget.h"

#include <QPainter>

#include <cmath>

namespace {
constexpr int dividerWidth = 26;
constexpr int dividerMargin = 4;
// The divider's slot in the column: 4 above, a line of 1 and 4 below, 9 in all.
constexpr int dividerItem = dividerMargin + 1 + dividerMargin;
} // namespace

ReviewToolBar::ReviewToolBar(ReviewController &controller, QWidget *parent)
    : QWidget(parent), m_controller(controller)
{
    m_panel = new MaterialWidget(MaterialBackground{ThemeMaterial::panel(), 14, true}, this);
    m_divider = new QWidget(m_panel);
    // A plain child widget paints no background of its own; with this it fills itself with the
    // palette's Window colour, set below.
    m_divider->setAutoFillBackground(true);
    QPalette palette = m_divider->palette();
    palette.setColor(QPalette::Window, whiteTint(0.14));
    m_divider->setPalette(palette);
    m_undo = new CommandButton(ReviewIcon::Icon::undo, QStringLiteral("Undo (Ctrl+Z)"), QStringLiteral("Undo"), m_panel);
    m_redo = new CommandButton(ReviewIcon::Icon::redo, QStringLiteral("Redo (Ctrl+Shift+Z)"), QStringLiteral("Redo"),
                               m_panel);
    m_clear = new CommandButton(QStringLiteral("Clear\nall"),
                                QStringLiteral("Clear all marks and the crop (Ctrl+Z brings them back)"),
                                QStringLiteral("Clear all annotations"), m_panel);
    connect(m_undo, &QAbstractButton::clicked, &m_controller, &ReviewController::undo);
    connect(m_redo, &QAbstractButton::clicked, &m_controller, &ReviewController::redo);
    connect(m_clear, &QAbstractButton::clicked, this, &ReviewToolBar::clearAll);

    connect(&m_controller.model().settings(), &AppSettings::reviewToolBarChanged, this, &ReviewToolBar::rebuildTools);
    connect(&m_controller, &ReviewController::toolChanged, this, &ReviewToolBar::updateActive);
    // Resting on a tool's button opens its inspector; leaving starts the hide.
    connect(this, &ReviewToolBar::toolHovered, &m_controller, &ReviewController::showInspector);
    // The three signals share one signature, which lets a single loop connect them.
    for (auto signal : {&ReviewController::historiesChanged, &ReviewController::captureIDChanged,
                        &ReviewController::annotationsChanged})
        connect(&m_controller, signal, this, &ReviewToolBar::updateCommands);
    // Comes after the command buttons and the divider exist, because the layout it ends with moves
    // them too.
    rebuildTools();
    updateCommands();
}

// Counts the divider as one item among the tools and the three commands, with a gap between
// neighbours. With 8 tools there are 12 items: 12 of padding, 272 of tools, 9 for the divider, 90
// of commands and 22 of gaps make 405.
int ReviewToolBar::barHeight() const
{
    const int items = int(m_tools.size()) + 1 + 3;
    return 2 * padding + int(m_tools.size()) * ToolButton::buttonHeight + dividerItem + 3 * CommandButton::buttonHeight
           + (items - 1) * spacing;
}

QRectF ReviewToolBar::surface() const
{
    return m_panel->surface().translated(m_panel->pos());
}

QSize ReviewToolBar::sizeHint() const
{
    // The shadow is painted inside this widget, so its insets are added on every side; rounding up
    // keeps a fractional inset from being cut.
    const QMarginsF room = m_panel->background().shadowInsets();
    return {int(std::ceil(barWidth + room.left() + room.right())),
            int(std::ceil(barHeight() + room.top() + room.bottom()))};
}

// Has to agree with the walk in layoutButtons. With 8 tools the line lies 6 + 8 × 36 + 4 = 298
// below the surface's top, and (48 − 26) / 2 = 11 in from its left.
QRectF ReviewToolBar::dividerRect() const
{
    const QRectF s = surface();
    const qreal top = s.top() + padding + m_tools.size() * (ToolButton::buttonHeight + spacing) + dividerMargin;
    return {s.left() + (barWidth - dividerWidth) / 2.0, top, qreal(dividerWidth), 1};
}

void ReviewToolBar::rebuildTools()
{
    // The old buttons are deleted at once, not later, so this must not be reached from a signal
    // one of them is still emitting.
    qDeleteAll(m_tools);
    m_tools.clear();
    for (ReviewTool tool : m_controller.barTools()) {
        auto *button = new ToolButton(tool, m_panel);
        connect(button, &QAbstractButton::clicked, this, [this, tool] { m_controller.setTool(tool, false); });
        connect(button, &ToolButton::hoverChanged, this, [this, tool](bool hovering) {
            emit toolHovered(hovering ? std::optional(tool) : std::nullopt);
        });
        // A child added to a parent that is already visible stays hidden until it is shown.
        button->show();
        m_tools.append(button);
    }
    updateActive();
    updateGeometry();
    // Needed even when the size stays the same: no resize event would come, and the new buttons
    // would all lie in the panel's corner.
    layoutButtons();
    emit barHeightChanged(barHeight());
}

void ReviewToolBar::layoutButtons()
{
    // First, because the divider's rectangle and the surface are both read from the panel's
    // geometry.
    m_panel->setGeometry(rect());
    m_divider->setGeometry(dividerRect().toRect());
    const QRectF s = m_panel->surface();
    const int left = int(s.left());
    const int top = int(s.top());
    int y = top + padding;
    for (ToolButton *button : std::as_const(m_tools)) {
        button->move(left + (barWidth - ToolButton::buttonWidth) / 2, y);
        y += ToolButton::buttonHeight + spacing;
    }
    y += dividerItem + spacing;
    for (CommandButton *button : {m_undo, m_redo, m_clear}) {
        button->move(left + (barWidth - CommandButton::buttonWidth) / 2, y);
        y += CommandButton::buttonHeight + spacing;
    }
}

void ReviewToolBar::updateActive()
{
    // Setting the checked state does not emit clicked, so this cannot call setTool again.
    for (ToolButton *button : std::as_const(m_tools))
        button->setActive(button->tool() == m_controller.tool());
}

void ReviewToolBar::updateCommands()
{
    const ReviewController::History history = m_controller.history();
    m_undo->setEnabled(!history.undo.isEmpty());
    m_redo->setEnabled(!history.redo.isEmpty());
    m_clear->setEnabled(!m_controller.annotations().isEmpty());
}

void ReviewToolBar::clearAll()
{
    // The selected mark is about to go, so the selection is let go before the commit.
    m_controller.setSelectedMarkID(std::nullopt);
    Annotations cleared;
    // Everything else stays at its default, so a field added to Annotations is cleared too unless
    // it is copied here.
    cleared.stepRestart = m_controller.annotations().stepRestart;
    m_controller.commit(cleared);
}

void ReviewToolBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutButtons();
}
