#pragma once

#include "review/editor/reviewtool.h"
#include "ui/settingspage.h"

#include <QHash>
#include <QList>
#include <QStringList>

#include <optional>

class AppSettings;
class QVBoxLayout;
class ToolRow;
class ToolBarPreview;

// The Review settings page: which tools stand in the review window's tool
// bar, and in which order. One row per tool (drag handle, check box, icon,
// title, key), a note, "Restore defaults", and a preview of the bar. It keeps
// no copy of the list: everything is derived from the stored setting, and
// every change writes it at once. Select is always on the bar.
class ReviewSettingsView : public SettingsPage
{
    Q_OBJECT
public:
    explicit ReviewSettingsView(AppSettings &settings, QWidget *parent = nullptr);

    // The tools named by the stored list (names of no tool skipped), in
    // stored order, then the others in case order; every tool without one.
    [[nodiscard]] static QList<ReviewTool> listedTools(const std::optional<QStringList> &stored);
    // The named tools plus select; every tool without a stored list.
    [[nodiscard]] static QList<ReviewTool> checkedTools(const std::optional<QStringList> &stored);
    // The listed tools that are checked, in list order.
    [[nodiscard]] static QList<ReviewTool> previewTools(const std::optional<QStringList> &stored);

    [[nodiscard]] QList<ReviewTool> listedTools() const;
    [[nodiscard]] QList<ReviewTool> checkedTools() const;
    [[nodiscard]] QList<ReviewTool> previewTools() const;

    void setTool(ReviewTool tool, bool checked);
    // Puts `dragged` just before `target` and stores the checked tools.
    void move(ReviewTool dragged, ReviewTool target);
    void restoreDefaults();

    [[nodiscard]] const std::optional<ReviewTool> &dragging() const { return m_dragging; }
    void setDragging(std::optional<ReviewTool> tool);

    // The rows in the order they stand.
    [[nodiscard]] QList<ToolRow *> rows() const;
    [[nodiscard]] ToolRow *row(ReviewTool tool) const { return m_rows.value(tool); }
    [[nodiscard]] ToolBarPreview *preview() const { return m_preview; }
    [[nodiscard]] QWidget *restoreButton() const { return m_restore; }

private:
    void store(const QList<ReviewTool> &tools);
    void showList();

    AppSettings &m_settings;
    std::optional<ReviewTool> m_dragging;
    QHash<ReviewTool, ToolRow *> m_rows;
    QVBoxLayout *m_list = nullptr;
    ToolBarPreview *m_preview = nullptr;
    QWidget *m_restore = nullptr;
};
