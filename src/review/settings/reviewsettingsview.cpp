/*
 * Lets the user choose and order the tools of the review tool bar. The stored setting is the only
 * source: static functions turn it into the listed, checked and previewed tools, and each edit
 * computes a new list of names and writes it back. The setting's change signal then leads to
 * showList, which puts the rows in order and refreshes the preview, so edits do not touch the rows
 * themselves. Only the drag state lives in the page.
 */
#include "review/settings/reviewsettingsview.h"

#include "app/appsettings.h"
#include "review/settings/toolrow.h"
#include "ui/settingskit.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

ReviewSettingsView::ReviewSettingsView(AppSettings &settings, QWidget *parent)
    : SettingsPage(0, parent), m_settings(settings)
{
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(18);

    auto *listColumn = new QWidget;
    listColumn->setFixedWidth(220);
    auto *column = new QVBoxLayout(listColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_list = new QVBoxLayout;
    m_list->setSpacing(0);
    // Each tool's row is made once and kept for the page's life; showList gives it its place in
    // the layout.
    for (const ReviewTool &tool : ReviewTool::allCasesList())
        m_rows.insert(tool, new ToolRow(tool, *this, listColumn));
    column->addLayout(m_list);
    auto *note = new Note(QStringLiteral("Unchecked tools leave the bar; their keys still work. Drag to reorder. "
                                         "Select is always shown."));
    note->setContentsMargins(0, 0, 0, 0);
    column->addSpacing(8);
    column->addWidget(note);
    column->addSpacing(2);
    auto *restore = new QPushButton(QStringLiteral("Restore defaults"));
    restore->setFlat(true);
    restore->setCursor(Qt::PointingHandCursor);
    restore->setFont(Theme::font(12));
    restore->setStyleSheet(QStringLiteral("QPushButton { color: #2E7BFF; border: none; padding: 0; text-align: left; }"));
    connect(restore, &QPushButton::clicked, this, &ReviewSettingsView::restoreDefaults);
    column->addWidget(restore, 0, Qt::AlignLeft);
    m_restore = restore;
    row->addWidget(listColumn, 0, Qt::AlignTop);

    m_preview = new ToolBarPreview;
    row->addWidget(m_preview, 0, Qt::AlignTop);
    row->addStretch(1);
    addRow(new SettingsRow(QStringLiteral("Tool bar"), {content}));

    connect(&settings, &AppSettings::reviewToolBarChanged, this, &ReviewSettingsView::showList);
    showList();
}

QList<ReviewTool> ReviewSettingsView::listedTools(const std::optional<QStringList> &stored)
{
    const QList<ReviewTool> all = ReviewTool::allCasesList();
    // No stored list and an empty one differ: without a list every tool is checked, while an empty
    // list leaves only select.
    if (!stored)
        return all;
    QList<ReviewTool> listed;
    for (const QString &name : *stored)
        if (const auto tool = ReviewTool::fromRawValue(name))
            listed << *tool;
    // Tools the list does not name still need a row, so they follow in case order. With tools A,
    // B, C, D and C, A stored, the result is C, A, B, D.
    for (const ReviewTool &tool : all)
        if (!listed.contains(tool))
            listed << tool;
    return listed;
}

QList<ReviewTool> ReviewSettingsView::checkedTools(const std::optional<QStringList> &stored)
{
    if (!stored)
        return ReviewTool::allCasesList();
    // Select goes in first, so it is checked even when the list does not name it. This order is
    // not the bar's order; previewTools takes that from listedTools.
    QList<ReviewTool> checked{ReviewTool::select};
    for (const QString &name : *stored)
        if (const auto tool = ReviewTool::fromRawValue(name); tool && !checked.contains(*tool))
            checked << *tool;
    return checked;
}

QList<ReviewTool> ReviewSettingsView::previewTools(const std::optional<QStringList> &stored)
{
    const QList<ReviewTool> checked = checkedTools(stored);
    QList<ReviewTool> preview;
    for (const ReviewTool &tool : listedTools(stored))
        if (checked.contains(tool))
            preview << tool;
    return preview;
}

QList<ReviewTool> ReviewSettingsView::listedTools() const
{
    return listedTools(m_settings.reviewToolBar());
}

QList<ReviewTool> ReviewSettingsView::checkedTools() const
{
    return checkedTools(m_settings.reviewToolBar());
}

QList<ReviewTool> ReviewSettingsView::previewTools() const
{
    return previewTools(m_settings.reviewToolBar());
}

void ReviewSettingsView::setTool(ReviewTool tool, bool checked)
{
    const QList<ReviewTool> current = previewTools();
    QList<ReviewTool> next;
    if (checked) {
        // Walking the listed order puts the newly checked tool where its row stands now, not at
        // the end.
        for (const ReviewTool &t : listedTools())
            if (current.contains(t) || t == tool)
                next << t;
    } else {
        // An unchecked tool's name leaves the setting and its position goes with it: its row then
        // falls in with the unnamed tools in case order. For select only the name goes, as
        // checkedTools adds it again.
        next = current;
        next.removeAll(tool);
    }
    store(next);
}

void ReviewSettingsView::move(ReviewTool dragged, ReviewTool target)
{
    if (dragged == target)
        return;
    QList<ReviewTool> order = listedTools();
    order.removeAll(dragged);
    // Looked up after the dragged tool is taken out, so the index fits the shortened list. In A,
    // B, C, D, dragging A onto C leaves B, C, D, finds C at 1 and gives B, A, C, D. A target not
    // in the list puts the tool last.
    const qsizetype at = order.indexOf(target);
    order.insert(at < 0 ? order.size() : at, dragged);
    const QList<ReviewTool> checked = checkedTools();
    QList<ReviewTool> next;
    // The setting names checked tools only, so a new place for an unchecked tool is not kept.
    for (const ReviewTool &t : order)
        if (checked.contains(t))
            next << t;
    store(next);
}

void ReviewSettingsView::restoreDefaults()
{
    // Clears the setting instead of writing every name, which brings back all tools in case order.
    m_settings.setReviewToolBar(std::nullopt);
}

void ReviewSettingsView::setDragging(std::optional<ReviewTool> tool)
{
    if (tool == m_dragging)
        return;
    m_dragging = tool;
    // The drag state is not part of the setting, so no change signal would redraw the rows.
    showList();
}

QList<ToolRow *> ReviewSettingsView::rows() const
{
    // Read from the layout, since the hash of rows has no order.
    QList<ToolRow *> out;
    for (int i = 0; i < m_list->count(); ++i)
        if (auto *row = qobject_cast<ToolRow *>(m_list->itemAt(i)->widget()))
            out << row;
    return out;
}

void ReviewSettingsView::store(const QList<ReviewTool> &tools)
{
    QStringList names;
    for (const ReviewTool &tool : tools)
        names << tool.rawValue();
    m_settings.setReviewToolBar(names);
}

void ReviewSettingsView::showList()
{
    // The rows are kept and only put in order: one of them may be the source
    // of the drag that caused this change.
    const QList<ReviewTool> listed = listedTools();
    const QList<ReviewTool> checked = checkedTools();
    // Deleting a layout item leaves its widget alone; the rows stay children of the list column.
    while (m_list->count() > 0)
        delete m_list->takeAt(0);
    for (const ReviewTool &tool : listed) {
        ToolRow *row = m_rows.value(tool);
        // A name stored twice is listed twice, but its row can stand only once and keeps the first
        // place.
        if (!row || m_list->indexOf(row) >= 0)
            continue;
        m_list->addWidget(row);
        row->showState(checked.contains(tool), m_dragging == tool);
    }
    m_preview->setTools(previewTools());
}
