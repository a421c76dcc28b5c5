/*
 * Checks the settings page that picks and orders the review's tools, over a settings file in a
 * temporary folder. Tests change the list through check boxes, drag events or the settings object.
 * They then compare the JSON on disk with the page's rows and preview, so storing and showing are
 * checked together.
 */
#include "review/settings/reviewsettingsview.h"

#include "app/appsettings.h"
#include "review/editor/reviewrules.h"
#include "review/settings/toolrow.h"
#include "support/tempdir.h"
#include "ui/theme.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>

namespace {

QStringList namesOf(const QList<ReviewTool> &tools)
{
    QStringList out;
    for (const ReviewTool &t : tools)
        out << t.rawValue();
    return out;
}

// The default order, which tests also use by index: "arrow" is at 1, "line" at 2.
const QStringList allNames{"select", "arrow", "line", "path", "rect", "ellipse", "text", "callout", "highlight",
                           "hide", "step", "magnifier", "ruler", "picker", "crop"};

// Member order matters: `path` needs `dir`, `settings` needs `path`, and the page built on
// `settings` is destroyed before it.
class ReviewPage : public testing::Test
{
protected:
    testsupport::TempDir dir;
    QString path = dir.file(QStringLiteral("settings.json"));
    AppSettings settings{SettingsStore::open(path)};
    std::unique_ptr<ReviewSettingsView> page;

    // Separate from the constructor so that a test can store a list before the page first reads
    // it.
    void build()
    {
        page = std::make_unique<ReviewSettingsView>(settings);
        page->show();
        QApplication::processEvents();
    }
    // Reads the file afresh and without waiting, so a change must be on disk by the time the
    // action returns. A missing file or key gives Undefined, which is not the same as a stored
    // null.
    [[nodiscard]] QJsonValue stored() const
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return QJsonValue::Undefined;
        return QJsonDocument::fromJson(file.readAll()).object().value("reviewToolBar");
    }
    [[nodiscard]] QStringList rowNames() const
    {
        QStringList out;
        for (ToolRow *row : page->rows())
            out << row->tool().rawValue();
        return out;
    }
    // Another program's text dragged onto a row and dropped.
    void dropText(ToolRow *row, const QString &text)
    {
        // The events only point to this data, so it has to outlive both; sendEvent delivers each
        // before returning.
        QMimeData data;
        data.setText(text);
        QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(row, &enter);
        QDropEvent drop(QPointF(5, 5), Qt::MoveAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(row, &drop);
    }
    // A row dragged from `from` enters the row of `over`.
    void dragOver(ReviewTool from, ReviewTool over)
    {
        // The page is told which tool is dragged, as a row does not take that from the text alone.
        page->setDragging(from);
        QMimeData data;
        data.setText(from.rawValue());
        QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(page->row(over), &enter);
    }
};

} // namespace

TEST_F(ReviewPage, WithNoStoredListEveryToolIsListedAndChecked)
{
    build();
    EXPECT_EQ(rowNames(), allNames);
    for (ToolRow *row : page->rows())
        EXPECT_TRUE(row->isChecked()) << row->tool().rawValue().toStdString();
    EXPECT_FALSE(page->row(ReviewTool::select)->checkBox()->isEnabled());
    EXPECT_EQ(page->preview()->tools().size(), 15);
    // Joined in row order, the keys pin each tool to its letter: V for "select", A for "arrow",
    // down to C for "crop".
    QStringList keys;
    for (ToolRow *row : page->rows())
        keys << row->tool().key();
    EXPECT_EQ(keys.join(""), "VALPRETNHBSMUIC");
}

TEST_F(ReviewPage, UncheckingAndCheckingMoveAToolOffAndBackOntoTheBar)
{
    build();
    page->row(ReviewTool::arrow)->checkBox()->click();
    QStringList withoutArrow = allNames;
    withoutArrow.removeAll("arrow");
    EXPECT_EQ(stored().toVariant().toStringList(), withoutArrow);
    // Unchecked tools are listed after the checked ones, and "arrow" is the only one here.
    EXPECT_EQ(rowNames().last(), "arrow");
    EXPECT_FALSE(page->row(ReviewTool::arrow)->isChecked());
    EXPECT_EQ(page->row(ReviewTool::arrow)->titleColor(), Theme::secondary());
    EXPECT_FALSE(page->preview()->tools().contains(ReviewTool::arrow));
    EXPECT_FALSE(ReviewRules::barTools(settings.reviewToolBar()).contains(ReviewTool::arrow));  // the review's bar

    page->row(ReviewTool::arrow)->checkBox()->click();
    // A tool checked again goes to the end of the bar, not back to its old index 1.
    EXPECT_EQ(stored().toVariant().toStringList(), withoutArrow + QStringList{"arrow"});
}

TEST_F(ReviewPage, AStoredListComesFirstAndSelectIsAlwaysChecked)
{
    settings.setReviewToolBar(QStringList{"arrow", "select"});
    build();
    EXPECT_EQ(rowNames().mid(0, 2), (QStringList{"arrow", "select"}));
    EXPECT_EQ(namesOf(page->preview()->tools()), (QStringList{"arrow", "select"}));
    EXPECT_FALSE(page->row(ReviewTool::line)->isChecked());
    EXPECT_EQ(rowNames().size(), 15);

    // "laser" is no tool and "select" is missing. The open page drops the first and adds the
    // second after "arrow"; "line" follows as the first unchecked tool in default order.
    settings.setReviewToolBar(QStringList{"arrow", "laser"});
    EXPECT_EQ(rowNames().mid(0, 3), (QStringList{"arrow", "select", "line"}));
    EXPECT_TRUE(page->row(ReviewTool::select)->isChecked());
    page->row(ReviewTool::line)->checkBox()->click();
    // The click stores the list as shown, so "laser" is gone from the file and "select" is in it.
    EXPECT_EQ(stored().toVariant().toStringList(), (QStringList{"arrow", "select", "line"}));
}

TEST_F(ReviewPage, HoveringARowMovesTheDraggedToolBeforeIt)
{
    build();
    dragOver(ReviewTool::arrow, ReviewTool::line);  // the row directly below
    // "arrow" already stands right before "line", so the order stays, though the full list is now
    // stored.
    EXPECT_EQ(stored().toVariant().toStringList(), allNames);
    dragOver(ReviewTool::arrow, ReviewTool::path);  // two below: down by one
    QStringList moved = allNames;
    // Taking "arrow" out of select, arrow, line, path and putting it before "path" gives select,
    // line, arrow, path: index 1 moves to 2.
    moved.move(1, 2);
    EXPECT_EQ(stored().toVariant().toStringList(), moved);
    EXPECT_EQ(page->dragging(), ReviewTool(ReviewTool::arrow));

    settings.setReviewToolBar(QStringList{"select", "arrow", "line"});
    dragOver(ReviewTool::arrow, ReviewTool::crop);  // an unchecked row
    // An unchecked row has no place on the bar, so the dragged tool goes to the end of the checked
    // ones.
    EXPECT_EQ(stored().toVariant().toStringList(), (QStringList{"select", "line", "arrow"}));
    dragOver(ReviewTool::crop, ReviewTool::select);  // an unchecked tool keeps no place
    EXPECT_EQ(stored().toVariant().toStringList(), (QStringList{"select", "line", "arrow"}));
}

TEST_F(ReviewPage, ADropEndsTheDragAndOtherTextChangesNothing)
{
    settings.setReviewToolBar(QStringList{"select", "arrow"});
    build();
    // No drag was begun on the page, so even text that names a tool moves nothing.
    dropText(page->row(ReviewTool::select), QStringLiteral("arrow"));
    EXPECT_EQ(stored().toVariant().toStringList(), (QStringList{"select", "arrow"}));
    dragOver(ReviewTool::arrow, ReviewTool::select);
    // Entering the row has already stored the move; the drop only ends the drag, whatever its text
    // says.
    dropText(page->row(ReviewTool::select), QStringLiteral("anything"));
    EXPECT_FALSE(page->dragging());
    EXPECT_EQ(stored().toVariant().toStringList(), (QStringList{"arrow", "select"}));
}

TEST_F(ReviewPage, RestoreDefaultsStoresNull)
{
    settings.setReviewToolBar(QStringList{"arrow"});
    build();
    static_cast<QAbstractButton *>(page->restoreButton())->click();
    // The key must be present and hold null, since a missing key would read as Undefined and fail
    // here.
    EXPECT_EQ(stored(), QJsonValue(QJsonValue::Null));
    // A stored null shows the same as no stored list: every tool, checked, in default order.
    EXPECT_EQ(rowNames(), allNames);
    for (ToolRow *row : page->rows())
        EXPECT_TRUE(row->isChecked());
}
