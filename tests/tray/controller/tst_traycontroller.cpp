// The tray controller's construction, observable fields, hit spots and the
// end of batch-name editing.
#include "trayfixture.h"

#include <QSignalSpy>

using namespace trayfixture;

// Construction ---------------------------------------------------------------------

struct EdgeCase
{
    // This becomes the test's name suffix through the lambda at the instantiation, so it must be
    // unique within the suite and made of letters, digits or underscores.
    const char *name;
    TrayEdge stored;
    // Expected answer: left, bottom and right come back as stored, while top, the notch edge,
    // gives right.
    TrayEdge lastDocked;
};

class LastDockedEdge : public TrayTest, public testing::WithParamInterface<EdgeCase>
{};

TEST_P(LastDockedEdge, IsTheStoredEdgeUnlessThatIsTheNotch)
{
    // The edge is stored before the body first asks for tray(), so the controller answers with the
    // setting already in place.
    model.settings().setTrayEdge(GetParam().stored);
    EXPECT_EQ(tray().lastDockedEdge(), GetParam().lastDocked);
}

INSTANTIATE_TEST_SUITE_P(All, LastDockedEdge,
                         testing::Values(EdgeCase{"Top", TrayEdge::top, TrayEdge::right},
                                         EdgeCase{"Left", TrayEdge::left, TrayEdge::left},
                                         EdgeCase{"Bottom", TrayEdge::bottom, TrayEdge::bottom},
                                         EdgeCase{"Right", TrayEdge::right, TrayEdge::right}),
                         [](const testing::TestParamInfo<EdgeCase> &info) { return std::string(info.param.name); });

TEST_F(TrayTest, StartsEmptyWithHooksThatDoNothing)
{
    TrayController &t = tray();
    EXPECT_TRUE(t.selection().isEmpty());
    EXPECT_FALSE(t.isShown());
    EXPECT_FALSE(t.sheet());
    EXPECT_EQ(t.cardSize(), Size{});
    EXPECT_FALSE(t.isReviewOpen());
    // The footer action answers false here. The three calls after it have no result to check; they
    // are only expected to return.
    EXPECT_FALSE(t.reviewFooter(TrayController::FooterAction::copy, {uuid(1)}));
    t.openReview(uuid(1));
    t.didDiscard({uuid(1)});
    t.openSettings();
    // Two registries of our own, each under its own signature, nothing registered.
    EXPECT_EQ(t.dockKeys().signature(), HotKeyCenter::signatureOf("tbdt"));
    EXPECT_EQ(t.previewKeys().signature(), HotKeyCenter::signatureOf("tbpv"));
    // The two registries differ by signature but the test looks at the shared centre: building a
    // controller must not claim a single key there.
    EXPECT_TRUE(hotKeys.registered().empty());
}

// Observable fields ----------------------------------------------------------------

TEST_F(TrayTest, AssignmentsTellOnlyOfRealChanges)
{
    TrayController &t = tray();
    QSignalSpy sheet(&t, &TrayController::sheetChanged);
    QSignalSpy scroll(&t, &TrayController::scrollTargetChanged);
    t.setSheet(TrayController::Sheet::merge(uuid(1)));
    // This is a second sheet object with the same kind and id. It compares equal to the one held,
    // so the count stays at 1; the sheet for uuid(2) differs and takes it to 2.
    t.setSheet(TrayController::Sheet::merge(uuid(1)));
    EXPECT_EQ(sheet.count(), 1);
    t.setSheet(TrayController::Sheet::merge(uuid(2)));
    EXPECT_EQ(sheet.count(), 2);
    t.setScrollTarget(uuid(3));
    t.setScrollTarget(uuid(3));
    EXPECT_EQ(scroll.count(), 1);

    QSignalSpy news(&t, &TrayController::newCapturesChanged);
    // The list is already empty, so assigning an empty one is no change and no signal is due.
    t.setNewCaptures({});
    EXPECT_EQ(news.count(), 0);
}

TEST_F(TrayTest, InPlaceChangesTellEveryTime)
{
    TrayController &t = tray();
    QSignalSpy selection(&t, &TrayController::selectionChanged);
    t.editSelection([](QSet<QUuid> &s) { s.insert(uuid(1)); });
    // The second insert leaves the set as it was, yet the count reaches 2: an edit through the
    // callback signals without comparing before and after, unlike the setters.
    t.editSelection([](QSet<QUuid> &s) { s.insert(uuid(1)); });
    EXPECT_EQ(selection.count(), 2);

    QSignalSpy flipped(&t, &TrayController::flippedChanged);
    t.toggleFold(uuid(9));
    // The first toggle adds the id and the second takes it out again, so two signals are sent
    // although the set ends as empty as it began.
    t.toggleFold(uuid(9));
    EXPECT_EQ(flipped.count(), 2);
    EXPECT_TRUE(t.flipped().isEmpty());
}

TEST_F(TrayTest, MarkSeenTellsOnlyWhenTheCaptureWasNew)
{
    TrayController &t = tray();
    // Capture 1 is listed twice on purpose. Marking it seen removes both entries with one signal
    // and leaves {2}.
    t.setNewCaptures(ids({1, 2, 1}));
    QSignalSpy spy(&t, &TrayController::newCapturesChanged);
    t.markSeen(uuid(3));
    EXPECT_EQ(spy.count(), 0);
    t.markSeen(uuid(1));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(t.newCaptures(), ids({2}));
}

TEST_F(TrayTest, ShowNewCapturesScrollsToTheNewestAndForgetsThem)
{
    TrayController &t = tray();
    QSignalSpy scroll(&t, &TrayController::scrollTargetChanged);
    // With no new captures there is nothing to scroll to, and the scroll target must stay
    // untouched.
    t.showNewCaptures();
    EXPECT_EQ(scroll.count(), 0);

    t.setNewCaptures(ids({1, 2}));
    t.showNewCaptures();
    EXPECT_TRUE(t.newCaptures().isEmpty());
    // The newest capture is the last in the list, so {1, 2} scrolls to 2.
    EXPECT_EQ(t.scrollTarget(), uuid(2));
}

// Hit spots ----------------------------------------------------------------------------

TEST_F(TrayTest, TheLatestStandingReportGivesTheSpotsFrame)
{
    TrayController &t = tray();
    const TraySpot spot = TraySpot::capture(uuid(1));
    // Two reporters of one and the same spot. Each report is kept under its reporter's id, so one
    // can be withdrawn without losing the other.
    const QUuid o1 = uuid(501), o2 = uuid(502);
    const Rect f1(0, 0, 10, 10), f2(20, 0, 10, 10), f3(40, 0, 10, 10);

    t.reportSpot(spot, o1, f1);
    t.reportSpot(spot, o2, f2);
    EXPECT_EQ(t.spotRegistry().frame(spot), f2);
    // Taking back the latest report uncovers the one before it: the frame falls from f2 to f1
    // without o1 reporting again.
    t.withdrawSpot(spot, o2);
    EXPECT_EQ(t.spotRegistry().frame(spot), f1);

    t.reportSpot(spot, o2, f2);
    t.reportSpot(spot, o1, f3); // moves o1's report to the end
    EXPECT_EQ(t.spotRegistry().reports(spot),
              (QList<SpotRegistry::Report>{{o2, f2}, {o1, f3}}));
    EXPECT_EQ(t.spotRegistry().frame(spot), f3);

    // Neither withdrawal below matches a report: the first names an unknown reporter for a known
    // spot, the second a known reporter for a spot that has none. Both must leave the registry
    // unchanged.
    const auto before = t.spotRegistry().spots();
    t.withdrawSpot(spot, uuid(503));
    t.withdrawSpot(TraySpot::trash(uuid(1)), o1);
    EXPECT_EQ(t.spotRegistry().spots(), before);

    t.withdrawSpot(spot, o1);
    t.withdrawSpot(spot, o2);
    // Once the last reporter has gone the spot has no frame at all, rather than an empty or stale
    // rectangle.
    EXPECT_FALSE(t.spotRegistry().frame(spot));
    EXPECT_TRUE(t.spotRegistry().reports(spot).isEmpty());
}

struct HitCase
{
    const char *name;
    Point at;
    bool hit;
};

class SpotHit : public TrayTest, public testing::WithParamInterface<HitCase>
{};

TEST_P(SpotHit, TheMinimumEdgesAreInsideTheMaximumOnesNot)
{
    // The frame starts at 10 and is 20 wide and high, so it covers 10 up to but not including 30
    // on both axes: 29.9 hits, 30 misses.
    tray().reportSpot(TraySpot::header(uuid(1)), uuid(500), Rect(10, 10, 20, 20));
    EXPECT_EQ(tray().spots(GetParam().at).size(), GetParam().hit ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(All, SpotHit,
                         testing::Values(HitCase{"MinimumCorner", {10, 10}, true},
                                         HitCase{"Inside", {29.9, 29.9}, true},
                                         HitCase{"MaximumX", {30, 15}, false},
                                         HitCase{"MaximumY", {15, 30}, false},
                                         HitCase{"Before", {9.9, 15}, false}),
                         [](const testing::TestParamInfo<HitCase> &info) { return std::string(info.param.name); });

TEST_F(TrayTest, SpotsUnderAPointComeInKindOrderThenById)
{
    TrayController &t = tray();
    const Rect frame(0, 0, 100, 100);
    // All five spots share one frame, so each is under the point. They are reported in a mixed
    // order, with capture 2 before capture 1, so that neither the kind order nor the id order can
    // come from the order of reporting.
    t.reportSpot(TraySpot::handle(), uuid(500), frame);
    t.reportSpot(TraySpot::trash(uuid(2)), uuid(501), frame);
    t.reportSpot(TraySpot::capture(uuid(2)), uuid(502), frame);
    t.reportSpot(TraySpot::batch(uuid(7)), uuid(503), frame);
    t.reportSpot(TraySpot::capture(uuid(1)), uuid(504), frame);

    QList<TraySpot> order;
    for (const SpotRegistry::Hit &h : t.spots({50, 50}))
        order.append(h.spot);
    EXPECT_EQ(order, (QList<TraySpot>{TraySpot::capture(uuid(1)), TraySpot::capture(uuid(2)),
                                      TraySpot::batch(uuid(7)), TraySpot::trash(uuid(2)), TraySpot::handle()}));
}

// Batch-name editing ----------------------------------------------------------------

namespace {

TrayIndex namingIndex()
{
    TrayIndex index;
    Batch named = batch(1, {1});
    named.name = QStringLiteral("Trip");
    index.batches = {named, batch(2, {2})};
    // Batch 1 carries a name and is not current; batch 2 has no name and is current. The tests
    // address them as uuid(1001) and uuid(1002).
    index.currentBatchID = index.batches[1].id;
    return index;
}

} // namespace

TEST_F(TrayTest, EndingNameEditingWithBlanksClearsTheName)
{
    load(namingIndex());
    tray().setEditingBatchID(uuid(1001));
    // Blanks trim to nothing, and that removes the name "Trip" altogether instead of storing an
    // empty string.
    tray().setEditingName(QStringLiteral("   "));
    testsupport::waitFor(tray().endNameEditing());
    EXPECT_FALSE(tray().editingBatchID());
    EXPECT_FALSE(storefixtures::readIndex(root()).batch(uuid(1001))->name);
    EXPECT_FALSE(model.tray().index.batch(uuid(1001))->name);
}

TEST_F(TrayTest, NamingTheCurrentAutomaticBatchTrimsAndMakesItTheUsers)
{
    load(namingIndex());
    tray().setEditingBatchID(uuid(1002));
    tray().setEditingName(QStringLiteral(" Q3 "));
    testsupport::waitFor(tray().endNameEditing());
    // The batch is copied out here because the index is a temporary: a pointer into it would
    // dangle after this statement.
    const Batch stored = *storefixtures::readIndex(root()).batch(uuid(1002));
    EXPECT_EQ(stored.name, QStringLiteral("Q3"));
    EXPECT_TRUE(stored.startedByUser);
}

TEST_F(TrayTest, EndingNameEditingWhenNothingIsEditedWritesNothing)
{
    load(namingIndex());
    const QByteArray before = storefixtures::readFile(root() + QStringLiteral("/tray.json"));
    // A name is set but no batch id, so the text has no batch to go to and must not reach the file
    // or the model.
    tray().setEditingName(QStringLiteral("Other"));
    testsupport::waitFor(tray().endNameEditing());
    EXPECT_EQ(storefixtures::readFile(root() + QStringLiteral("/tray.json")), before);
    EXPECT_EQ(model.tray().index.batch(uuid(1001))->name, QStringLiteral("Trip"));
}

TEST_F(TrayTest, AClickCommitsTheNameBeingEdited)
{
    load(namingIndex());
    tray().setEditingBatchID(uuid(1001));
    tray().setEditingName(QStringLiteral("Walk"));
    // The click lands on capture 2, which is in the other batch. Editing is over as soon as
    // click() returns, although the rename itself has not been waited for.
    tray().click(uuid(2), Qt::NoModifier);
    EXPECT_FALSE(tray().editingBatchID());
    // The rename runs on: wait until the model publishes it.
    QSignalSpy published(&model, &AppModel::trayChanged);
    // wait() runs the event loop for up to 5 s. The assertion stops the test there if no signal
    // comes, before the model is read.
    ASSERT_TRUE(published.wait(5000));
    EXPECT_EQ(model.tray().index.batch(uuid(1001))->name, QStringLiteral("Walk"));
}
