#pragma once

#include "model/mark.h"
#include "review/editor/reviewtool.h"
#include "review/inspector/inspectorsections.h"
#include "review/inspector/restartpopover.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class InspectorHeader;
class InspectorRow;
class PaintRow;
class QVBoxLayout;
class ReviewController;

// The inspector's content: a header naming what is edited, then rows of
// controls. It keeps no copy of what it shows: every change the controller
// reports builds header and rows afresh, and every control calls the
// controller, whose answer shows on that next build.
class InspectorPanel : public QWidget
{
public:
    static constexpr int panelWidth = 212;
    // A restart stored larger than this would not survive the record's JSON
    // (integers above 2^53 are refused there), losing the capture on reading.
    static constexpr qint64 maxStepRestart = 999999;

    enum class Body { cropSize, swatch, picture, toolSection, nothingSelected };

    explicit InspectorPanel(ReviewController &controller, QWidget *parent = nullptr);
    ~InspectorPanel() override;

    // What follows the header; the first rule that applies wins.
    [[nodiscard]] static Body bodyFor(ReviewTool current, ReviewTool styleTool, const std::optional<Mark> &styleMark);
    // The look every row shares; the content fills the row's width unless `fill` is false.
    [[nodiscard]] static InspectorRow *row(const QString &label, QWidget *content, bool fill = true);

    [[nodiscard]] InspectorHeader *header() const { return m_header; }
    [[nodiscard]] const QList<InspectorRow *> &rows() const { return m_rows; }
    [[nodiscard]] InspectorRow *rowNamed(const QString &label) const;
    [[nodiscard]] QStringList rowLabels() const;

    // The number the open capture's next step mark gets.
    [[nodiscard]] static qint64 nextStepNumber(const ReviewController &controller);

    // The numbering row's popover is open; each change holds or frees the inspector.
    [[nodiscard]] bool restarting() const { return m_restarting; }
    void setRestarting(bool restarting);
    [[nodiscard]] RestartPopover *restartPopover() const { return m_popover; }
    // The popover's answer: none changes nothing; a number becomes the
    // capture's restart, within 0 … maxStepRestart, as one undoable edit.
    void finishRestart(std::optional<qint64> value);

    // A line width for the style tool's slot and the style mark, with the
    // weight that goes with it, as one undoable edit.
    void setLineWidth(double width);

    // The content's height at the panel's width.
    [[nodiscard]] int contentHeight() const;
    // Told after each build.
    std::function<void()> rebuilt;

    void rebuild();

private:
    // The rows anew around the colour row whose picker is open.
    void refreshRows();
    void followLight();
    QList<InspectorRow *> bodyRows();
    QList<InspectorRow *> toolSection(ReviewTool tool);
    InspectorRow *cropSizeRow();
    QList<InspectorRow *> swatchRows(const Mark &swatch);
    InspectorRow *canvasBackgroundRow(const QString &label);
    InspectorRow *numberingRow();

    ReviewController &m_controller;
    QVBoxLayout *m_layout;
    QPointer<QWidget> m_body;
    InspectorHeader *m_header = nullptr;
    QList<InspectorRow *> m_rows;
    QPointer<QWidget> m_restartButton;
    // The section's colour row and fill slider. While the colour row's picker
    // is open, or the slider is dragged, a change that keeps the tool, the
    // mark and the body only updates them, so the picker and its field's
    // focus stay, and the drag goes on in the same slider.
    InspectorSection::Live m_live;
    // The rows to take over while they are made anew (refreshRows).
    const InspectorSection::Live *m_keep = nullptr;
    struct Key
    {
        ReviewTool current;
        ReviewTool style;
        std::optional<QUuid> mark;
        Body body;
        friend bool operator==(const Key &, const Key &) = default;
    };
    std::optional<Key> m_key;
    bool m_restarting = false;
    QPointer<RestartPopover> m_popover;
};
