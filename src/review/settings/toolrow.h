#pragma once

#include "review/editor/reviewtool.h"

#include <QList>
#include <QWidget>

class QAbstractButton;
class ReviewSettingsView;

// Draws a tool's review icon in a square box, 1.4 points wide.
void paintToolIcon(QPainter &p, const QRectF &box, ReviewTool tool, const QColor &color);

// One tool's row on the Review page: handle, check box, icon, title and key.
// It is dragged by its whole rectangle, and a drag moving over it moves the
// dragged tool before it (the payload is never read).
class ToolRow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int height = 22;

    ToolRow(ReviewTool tool, ReviewSettingsView &page, QWidget *parent = nullptr);

    [[nodiscard]] ReviewTool tool() const { return m_tool; }
    [[nodiscard]] QAbstractButton *checkBox() const { return m_check; }
    [[nodiscard]] bool isChecked() const;
    // Shows the state; emits nothing.
    void showState(bool checked, bool dragged);
    [[nodiscard]] QColor titleColor() const;

    [[nodiscard]] QSize sizeHint() const override { return {220, height}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    ReviewTool m_tool;
    ReviewSettingsView &m_page;
    QAbstractButton *m_check = nullptr;
    bool m_dragged = false;
    QPoint m_pressedAt;
};

// The narrow picture of the resulting bar: the checked tools' icons in order
// and the caption "Preview".
class ToolBarPreview : public QWidget
{
    Q_OBJECT
public:
    explicit ToolBarPreview(QWidget *parent = nullptr);

    void setTools(const QList<ReviewTool> &tools);
    [[nodiscard]] const QList<ReviewTool> &tools() const { return m_tools; }

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<ReviewTool> m_tools;
};
