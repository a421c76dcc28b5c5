// The notch tray's open row over a real tray folder.
#include "cellfixture.h"

#include "tray/views/batchtile.h"
#include "tray/views/capturecell.h"
#include "tray/views/compactmeasures.h"

using namespace cellfixture;

namespace {

// `trip` in the current batch 1 (started by the user when `started`), `quick`
// quick shots, `older` one-capture batches before it.
TrayIndex notchIndex(QList<int> trip, bool current, int quick, int older, bool started = false)
{
    TrayIndex index;
    // Ids from 20 for the older captures and from 30 for the quick shots keep them apart from
    // Trip's, which go up to 13.
    for (int i = 0; i < older; ++i)
        index.batches.append(named(trayfixture::batch(10 + i, {20 + i}), "Older"));
    if (current) {
        // The batch starts empty and takes its captures in the order of `trip`, so the last one
        // listed is the newest.
        Batch t = named(trayfixture::batch(1, {}, started), "Trip");
        for (int c : trip)
            t.captureIDs.append(uuid(c));
        index.batches.append(t);
        index.currentBatchID = t.id;
    }
    for (int i = 0; i < quick; ++i)
        index.quickShots.append(QuickShot{uuid(30 + i), taken(30 + i)});
    return index;
}

// The arguments for notchIndex, one tray content per row. `trip` is a QList because it owns its
// numbers; an initializer_list kept in a struct would outlive the array behind it.
struct RowCase
{
    const char *name;
    QList<int> trip;
    bool current;
    int quick;
    int older;
    bool started;
};

class NotchRow : public CellTest
{
protected:
    // Builds and lays out the row for a given available width. The default of 2000 is wide enough
    // for every case of the width table to keep its natural width.
    void buildRow(qreal available = 2000)
    {
        scene->resize(int(std::min<qreal>(available, 2000)), 200);
        // `available` is captured by value because the scene holds on to the builder after this
        // call.
        scene->setBuilder([this, available](QSizeF) {
            TrayElement root = scenefixture::tree({});
            root.children.push_back(NotchTrayView::make(*scene, available));
            return root;
        });
        scene->layoutNow();
    }
    [[nodiscard]] const TrayElement &row() const { return scene->root().children.at(0); }
    // Replaces the displays with a single 1920 × 1080 one whose top panel is `bar` deep. Call it
    // before buildRow, since the row's top padding depends on that depth.
    void withTopPanel(double bar)
    {
        platform->virtualDisplays().setDisplays({trayfixture::topDisplay(1, Rect(0, 0, 1920, 1080), bar)});
    }
};

class NotchRowWidth : public NotchRow, public testing::WithParamInterface<RowCase>
{};

} // namespace

TEST_P(NotchRowWidth, IsTheCardsWidthForItsContent)
{
    const RowCase &c = GetParam();
    loadIndex(notchIndex(c.trip, c.current, c.quick, c.older, c.started));
    buildRow();
    // NotchTrayView::width works from the content alone, so it has to match what the row really
    // lays out.
    EXPECT_EQ(row().frame.width(), NotchTrayView::width(tray().miniContent()));
    // Every piece lies inside the card's padding, in order, none overlapping.
    qreal right = 0;
    // `right` is the end of the previous piece, and 0 means there is none yet: the first piece has
    // to clear the card's padding, later ones the spacing. The 0.001 absorbs floating-point error.
    for (const TrayElement &e : row().children) {
        EXPECT_GE(e.frame.left(), right + (right > 0 ? NotchTrayView::spacing : NotchTrayView::leading) - 0.001)
            << e.key.toStdString();
        right = e.frame.right();
    }
    // The same padding must be left free after the last piece.
    EXPECT_LE(right, row().frame.width() - NotchTrayView::leading + 0.001);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NotchRowWidth,
    testing::Values(RowCase{"TwoCurrent", {1, 2}, true, 0, 0, false},
                    RowCase{"Empty", {}, false, 0, 0, false},
                    RowCase{"EmptyStartedBatch", {}, true, 0, 0, true},
                    RowCase{"QuickAndOlder", {}, false, 2, 1, false},
                    RowCase{"Everything", {1, 2, 3}, true, 1, 2, false},
                    RowCase{"ManyCaptures", {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13}, true, 0, 0, false}),
    [](const testing::TestParamInfo<RowCase> &info) { return std::string(info.param.name); });

TEST_F(NotchRow, AtTheCapTheThumbnailsScrollAndTheRowKeepsItsEnds)
{
    loadIndex(notchIndex({1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13}, true, 0, 0));
    // Makes sure the content really is wider than the cap; otherwise the checks below would say
    // nothing about scrolling.
    ASSERT_GT(NotchTrayView::width(tray().miniContent()), 720);
    buildRow(720);
    EXPECT_EQ(row().frame.width(), 720);
    const TrayElement *expand = scene->element(QStringLiteral("notch/expand"));
    const TrayElement *scroller = scene->element(QStringLiteral("notch/scroll"));
    ASSERT_TRUE(expand && scroller);
    // The expand button keeps its place at the right end, so the thumbnails' scroller is what
    // gives up the missing width.
    EXPECT_EQ(expand->frame.right(), 720 - NotchTrayView::leading);
    EXPECT_LT(scroller->frame.right(), expand->frame.left());
    EXPECT_EQ(scroller->children.at(0).key, StripThumb::key(uuid(13))) << "newest first";
}

TEST_F(NotchRow, TheRowSitsBelowTheTopPanelOrThirtySixDownWithoutAScreen)
{
    loadIndex(notchIndex({1}, true, 0, 0));
    withTopPanel(27);
    buildRow();
    // The row starts 4 points below the panel: 27 + 4 = 31. Without a screen the lip is taken as
    // 32 deep, and the same 4 points give 36.
    EXPECT_EQ(NotchTrayView::topPadding(tray()), 31);
    EXPECT_EQ(NotchTrayView::notchSize(tray()), QSizeF(200, 27)) << "a 200-pt lip as deep as the panel";
    EXPECT_EQ(scene->element(QStringLiteral("notch/handle"))->frame.top(), 31);
    // The top padding of 31, the 38-point row and 12 points below it make 81.
    EXPECT_EQ(row().frame.height(), 31 + 38 + 12);

    // With no display there is no tray screen, so the fixed fallback measures have to step in.
    platform->virtualDisplays().setDisplays({});
    ASSERT_FALSE(tray().trayScreen());
    EXPECT_EQ(NotchTrayView::topPadding(tray()), 36);
    EXPECT_EQ(NotchTrayView::notchSize(tray()), QSizeF(200, 32));
}

TEST_F(NotchRow, TheCountHandleCountsQuickShotsAndDocksTheExpandButtonShowsTheFullTray)
{
    loadIndex(notchIndex({1, 2}, true, 2, 0));
    buildRow();
    const TrayElement *handle = scene->element(QStringLiteral("notch/handle"));
    ASSERT_TRUE(handle);
    // Two captures in Trip and two quick shots make 4.
    EXPECT_EQ(handle->help, "Tray, 4 captures; drag to dock it on another edge");
    EXPECT_EQ(handle->frame.size(), QSizeF(20, 38));
    EXPECT_TRUE(spotsAt(handle->frame.center()).contains(TraySpot::handle()));

    const TrayElement *expand = scene->element(QStringLiteral("notch/expand"));
    ASSERT_TRUE(expand);
    // Unlike the bar's expand button, this one names no count, since the handle at the other end
    // carries it.
    EXPECT_EQ(expand->help, "Show the full tray (Ctrl+Alt+M)");
    EXPECT_EQ(expand->accessibleName, "Show the full tray");
    const bool before = model.settings().trayMinimised();
    click(scene.get(), expand->frame.center());
    EXPECT_NE(model.settings().trayMinimised(), before) << "the click toggles the minimised tray";
}
