// The tray as the save-as window's host: opening it for the selection, and
// its outcome shown as the tray's toast.
#include "exportfixture.h"

#include "tray/panel/traypanel.h"
#include "windows/saveascontroller.h"
#include "windows/saveaswindow.h"

#include <QKeyEvent>
#include <QTest>

using namespace exportfixture;
using namespace std::chrono_literals;

namespace {

class TraySaveAs : public ExportTest
{
protected:
    ~TraySaveAs() override
    {
        // The window is hidden here because the derived destructor runs first, while the fixture
        // and its tray still exist. There is no window if the test never opened one.
        if (SaveAsWindow *w = tray().saveAs().window())
            w->hide();
    }
};

} // namespace

TEST_F(TraySaveAs, ShiftCtrlSOpensSaveAsForTheSelectionWithThePreviewHidden)
{
    const QUuid a = file();
    const QUuid b = file();
    tray().setSelection({a, b});
    tray().setPreviewID(a);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    // The event is sent straight to the panel and handled before the call returns, so the results
    // can be checked at once and no window needs the keyboard focus.
    QCoreApplication::sendEvent(&tray().panel(), &press);
    SaveAsController &saveAs = tray().saveAs();
    ASSERT_NE(saveAs.window(), nullptr);
    EXPECT_TRUE(saveAs.window()->isVisible());
    // The selection is a set without order. The window gets the captures in the tray's display
    // order.
    EXPECT_EQ(saveAs.ids(), tray().selectedInOrder());
    EXPECT_EQ(tray().previewID(), std::nullopt);
    EXPECT_EQ(&saveAs, &tray().saveAs());
}

TEST_F(TraySaveAs, NothingOpensWithoutCaptures)
{
    tray().openSaveAs({});
    EXPECT_EQ(tray().saveAs().window(), nullptr);
}

TEST_F(TraySaveAs, TheOutcomeIsTheTraysToast)
{
    const QUuid a = file();
    tray().openSaveAs({a});
    SaveAsController &saveAs = tray().saveAs();
    const std::optional<Batch> batch = tray().batchContaining(a);
    ASSERT_TRUE(batch);
    EXPECT_EQ(saveAs.batchTitle(), tray().title(*batch));
    saveAs.setName(QStringLiteral("shot"));
    testsupport::waitFor(saveAs.save());
    ASSERT_TRUE(tray().feedback());
    EXPECT_EQ(tray().feedback()->text, "1 saved to Shots");
    EXPECT_EQ(tray().feedback()->icon, TrayFeedback::Icon::check);
    EXPECT_EQ(tray().feedback()->actionTitle, "Show");
    tray().feedback()->action();
    // The name typed in is numbered, so "shot" becomes shot-01.png even for a single capture.
    EXPECT_EQ(platform->virtualWorkspace().revealed(), QList<QStringList>{{saveFolder() + "/shot-01.png"}});
    advance(3s);
    EXPECT_EQ(tray().feedback(), std::nullopt);

    // A failure offers the settings window.
    int opened = 0;
    tray().openSettings = [&] { ++opened; };
    tray().openSaveAs({a});
    saveAs.setName(QStringLiteral("shot"));
    saveAs.setChoice(SaveAsConflictChoice::replace);
    // The folder is placed beneath shot-01.png, the file saved above. A folder cannot be made
    // inside a file, so this save must fail.
    saveAs.useFolder(saveFolder() + "/shot-01.png/below");
    testsupport::waitFor(saveAs.save());
    ASSERT_TRUE(tray().feedback());
    EXPECT_EQ(tray().feedback()->text, "1 not saved: folder missing");
    EXPECT_EQ(tray().feedback()->icon, TrayFeedback::Icon::warning);
    tray().feedback()->action();
    EXPECT_EQ(opened, 1);
    // The warning from this window lasts ten seconds as well: it is there after nine and gone
    // after one more.
    advance(9s);
    EXPECT_TRUE(tray().feedback());
    advance(1s);
    EXPECT_EQ(tray().feedback(), std::nullopt);
}
