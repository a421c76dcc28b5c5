#pragma once

#include "review/chrome/reviewicon.h"
#include "review/editor/reviewtool.h"

#include <QAbstractButton>

// One tool of the tool bar: its icon on a rounded rectangle, filled while the
// tool is the current one (or lightly while hovered), its key letter in the
// bottom corner. The rounded rectangle is the hit area. The active button is
// checked, so that accessibility reports it selected; a click never changes
// that by itself: the controller decides which tool is current.
class ToolButton : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int buttonWidth = 36;
    static constexpr int buttonHeight = 34;

    explicit ToolButton(ReviewTool tool, QWidget *parent = nullptr);

    [[nodiscard]] ReviewTool tool() const { return m_tool; }
    [[nodiscard]] bool isActive() const { return isChecked(); }
    void setActive(bool active) { setChecked(active); }
    [[nodiscard]] bool isHovering() const { return m_hovering; }
    // The rounded rectangle's fill now; transparent for none.
    [[nodiscard]] QColor fill() const;

    [[nodiscard]] QSize sizeHint() const override { return {buttonWidth, buttonHeight}; }

signals:
    // The pointer entered (true) or left (false) the button.
    void hoverChanged(bool hovering);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void nextCheckState() override {}
    [[nodiscard]] bool hitButton(const QPoint &pos) const override;

private:
    ReviewTool m_tool;
    bool m_hovering = false;
};

// Undo, Redo or Clear all: an icon or a two-line text in a 36 × 30 frame
// that takes clicks over its whole rectangle, drawn in reviewSecondary while
// enabled and reviewFaint while disabled.
class CommandButton : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int buttonWidth = 36;
    static constexpr int buttonHeight = 30;

    CommandButton(ReviewIcon::Icon icon, const QString &help, const QString &accessibleName, QWidget *parent = nullptr);
    CommandButton(const QString &text, const QString &help, const QString &accessibleName, QWidget *parent = nullptr);

    [[nodiscard]] QColor ink() const;
    [[nodiscard]] QSize sizeHint() const override { return {buttonWidth, buttonHeight}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<ReviewIcon::Icon> m_icon;
};
