#pragma once

#include <QAbstractButton>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

// A row of equal segments, at most one of them selected. The owner passes
// the selection in; a click only reports the segment (`choose`), so the row
// shows the new selection once the owner's state comes back.
class SegmentedRow : public QWidget
{
public:
    static constexpr int rowHeight = 28;
    static constexpr qreal padding = 2;
    static constexpr qreal segmentHeight = 24;

    // Draws one segment's label into its rectangle in the given colour
    // (ink on the selected segment, secondary on the others).
    using Label = std::function<void(QPainter &, const QRectF &segment, int index, const QColor &foreground)>;

    SegmentedRow(int count, std::optional<int> selected, std::function<void(int)> choose, Label label,
                 QWidget *parent = nullptr);

    [[nodiscard]] int count() const { return int(m_segments.size()); }
    [[nodiscard]] std::optional<int> selected() const { return m_selected; }
    // A value outside the segments selects none.
    void setSelected(std::optional<int> index);
    // A segment's tool tip and accessible name.
    void setHelp(int index, const QString &help);
    [[nodiscard]] QRectF segmentRect(int index) const;
    [[nodiscard]] QAbstractButton *segment(int index) const { return m_segments.value(index); }

    [[nodiscard]] QSize sizeHint() const override { return {188, rowHeight}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    [[nodiscard]] bool isSelected(int index) const { return m_selected == index; }

    QList<QAbstractButton *> m_segments;
    std::optional<int> m_selected;
    std::function<void(int)> m_choose;
    Label m_label;
};
