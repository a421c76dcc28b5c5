// Batch headers, their menu and name field, batch blocks and the empty slot.
#include "cellfixture.h"

#include "tray/views/batchblock.h"
#include "tray/views/batchheader.h"
#include "tray/views/capturecell.h"
#include "tray/views/traycomponents.h"
#include "windows/saveascontroller.h"

#include <QApplication>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

using namespace cellfixture;

namespace {

// One popup menu row cut down to what a test can compare, so a whole menu is checked by a single
// equality between two lists. The item's handler is left out, as functions have no equality; the
// tests call handlers directly instead.
struct MenuEntry
{
    // Not explicit on purpose of the expected lists below: a braced {"Rename…"} converts to an
    // enabled row without danger or key text, so a list spells out just what differs from that. An
    // explicit constructor would stop those lists from compiling.
    MenuEntry(QString title, bool enabled = true, bool danger = false, QString keys = {})
        : title(std::move(title)), enabled(enabled), danger(danger), keys(std::move(keys))
    {}
    QString title;
    bool enabled = true;
    bool danger = false;
    QString keys;
    // Defaulted, so it compares all four fields and a field added to the struct joins the check by
    // itself.
    friend bool operator==(const MenuEntry &, const MenuEntry &) = default;
    // Googletest prints mismatching rows through this operator. It names a state where it departs
    // from the default: an enabled danger row reads "Discard batch (danger)".
    friend std::ostream &operator<<(std::ostream &o, const MenuEntry &e)
    {
        return o << e.title.toStdString() << (e.enabled ? "" : " (disabled)") << (e.danger ? " (danger)" : "")
                 << (e.keys.isEmpty() ? "" : " " + e.keys.toStdString());
    }
};

// Keeps the menu's order and turns a separator into a row titled "---", so a misplaced separator
// fails the comparison too. The other fields of a separator are copied as they are, which means it
// matches {"---"} while it is enabled, has no danger flag and yields no key text.
QList<MenuEntry> entries(const QList<PopupMenu::Item> &items)
{
    QList<MenuEntry> out;
    for (const PopupMenu::Item &i : items)
        out.append(MenuEntry{i.kind == PopupMenu::Item::Kind::separator ? QStringLiteral("---") : i.title, i.enabled, i.danger,
                    PopupMenu::keyEquivalentText(i.key, i.modifiers)});
    return out;
}

} // namespace

class Headers : public CellTest
{
protected:
    // A header in a column 12 in from the left of a card `extent` wide.
    void showHeader(int n, qreal extent = 288)
    {
        // The scene runs its builder again on later layouts, after this function has returned, so
        // n and extent are captured by value. A reference to either would dangle.
        build([this, n, extent](TrayElement &root) {
            root.children.push_back(BatchHeader::make(*scene, batchOf(n), 12, 10, extent - 24));
        });
    }
    // Batch n of the fixture has the id uuid(1000 + n), apart from the small numbers used for
    // captures. The parts of the title row hang below this key as "/title", "/count", "/current"
    // and "/chevron".
    [[nodiscard]] QString row(int n) const { return BatchHeader::key(uuid(1000 + n)) + "/row"; }
};

// The header ----------------------------------------------------------------------------

TEST(HeaderVariant, TheCountGoesFirstThenTheTagThenTheTitleTruncates)
{
    // The arguments are the available width, then the widths of the title, the count and the
    // optional tag, with gaps of 8 between them. Showing everything needs 50 + 8 + 60 + 8 + 40 =
    // 166, so 165 gives variant 2. That one lacks the count and needs 50 + 8 + 40 = 98, so 97
    // gives variant 3.
    EXPECT_EQ(BatchHeader::variant(200, 50, 60, 40), 1);
    EXPECT_EQ(BatchHeader::variant(50 + 8 + 60 + 8 + 40, 50, 60, 40), 1);
    EXPECT_EQ(BatchHeader::variant(50 + 8 + 60 + 8 + 39, 50, 60, 40), 2);
    EXPECT_EQ(BatchHeader::variant(50 + 8 + 40, 50, 60, 40), 2);
    EXPECT_EQ(BatchHeader::variant(97, 50, 60, 40), 3);
    // Without a tag its gap goes too: 50 + 8 + 60 = 118 still fits everything. Variant 2 is then
    // the title alone at 50, and 49 falls through to variant 3.
    EXPECT_EQ(BatchHeader::variant(118, 50, 60, std::nullopt), 1);
    EXPECT_EQ(BatchHeader::variant(117, 50, 60, std::nullopt), 2);
    EXPECT_EQ(BatchHeader::variant(49, 50, 60, std::nullopt), 3);
}

TEST(HeaderCount, Words)
{
    EXPECT_EQ(BatchHeader::countText(0), "No captures yet");
    EXPECT_EQ(BatchHeader::countText(1), "1 capture");
    EXPECT_EQ(BatchHeader::countText(3), "3 captures");
}

TEST_F(Headers, NarrowingTheCardDropsTheCountThenTheTagThenTruncatesTheTitle)
{
    loadTrip();
    // Reads the header built last, so it has to follow a showHeader() call. The title's width
    // stands for its truncation, as the element itself stays in place.
    const auto shown = [this] {
        return std::tuple(has(row(1) + "/count"), has(row(1) + "/current"),
                          frameOf(row(1) + "/title").width());
    };
    showHeader(1, 288);
    const auto [count288, tag288, title288] = shown();
    EXPECT_TRUE(count288);
    EXPECT_TRUE(tag288);
    // Find the widths where each goes, narrowing a point at a time.
    bool countGone = false, tagGone = false;
    // The header is built anew at each extent. Steps of one point matter: a coarser step could
    // jump past the range where the count is gone and the tag still shows, and the first check
    // below would fail.
    for (qreal extent = 288; extent >= 60; extent -= 1) {
        showHeader(1, extent);
        const auto [count, tag, title] = shown();
        // The flag makes this run once, at the first width without a count. Should the count and
        // the tag vanish in the same step, the tag check fails here.
        if (!count && !countGone) {
            countGone = true;
            EXPECT_TRUE(tag) << extent; // the tag outlasts the count
            EXPECT_EQ(title, title288);
        }
        if (!tag && !tagGone) {
            tagGone = true;
            EXPECT_TRUE(countGone) << extent;
        }
        // The flag was updated just above, so the title may start to shrink in the very step that
        // drops the tag, but no earlier.
        if (title < title288) {
            EXPECT_TRUE(tagGone) << extent; // the title truncates last
        }
    }
    // Without this the loop would pass for a header that never drops anything, since the checks
    // inside it would not run.
    EXPECT_TRUE(countGone && tagGone);
}

TEST_F(Headers, TheChevronAndHintFollowTheFold)
{
    loadTrip();
    showHeader(1);
    EXPECT_EQ(scene->element(row(1))->accessibleHint, "Folds the batch");
    EXPECT_EQ(scene->element(row(1) + "/chevron")->accessibleName, boardGlyphName(BoardGlyph::chevronDown));
    // Batch 1 is the open, current one and batch 2 a folded older one, so the same row shows the
    // opposite hint and chevron and lacks the current tag.
    showHeader(2);
    EXPECT_EQ(scene->element(row(2))->accessibleHint, "Opens the batch");
    EXPECT_EQ(scene->element(row(2) + "/chevron")->accessibleName, boardGlyphName(BoardGlyph::chevronRight));
    EXPECT_FALSE(has(row(2) + "/current"));
    EXPECT_EQ(scene->element(row(2) + "/title")->help, "Started 08:00"); // 2 h before 10:00 UTC
}

TEST_F(Headers, TapsTellWhetherTheyHitTheTitleAndTheRowAndTitleReportSpots)
{
    loadTrip();
    showHeader(1);
    QSignalSpy tapped(scene.get(), &TrayScene::headerTapped);
    const QRectF title = frameOf(row(1) + "/title");
    const QRectF r = frameOf(row(1));
    click(scene.get(), title.center());
    // Four points in from the right end is inside the row but past the title, so the signal's
    // second argument has to be false.
    click(scene.get(), QPointF(r.right() - 4, r.center().y()));
    ASSERT_EQ(tapped.size(), 2);
    EXPECT_EQ(tapped[0][0].value<QUuid>(), uuid(1001));
    EXPECT_TRUE(tapped[0][1].toBool());
    EXPECT_FALSE(tapped[1][1].toBool());

    // Over the title both spots answer, the name and the header around it. Beside the title the
    // list must hold the header's spot and nothing else, hence the full equality there.
    const QList<TraySpot> onTitle = spotsAt(title.center());
    EXPECT_TRUE(onTitle.contains(TraySpot::headerName(uuid(1001))));
    EXPECT_TRUE(onTitle.contains(TraySpot::header(uuid(1001))));
    EXPECT_EQ(spotsAt(QPointF(r.right() - 4, r.center().y())), QList<TraySpot>{TraySpot::header(uuid(1001))});
    // The header reaches 12 beyond its column on both sides.
    EXPECT_EQ(frameOf(BatchHeader::key(uuid(1001))), QRectF(0, 10, 288, 34));
}

// The batch menu ---------------------------------------------------------------------

TEST_F(Headers, TheMenuOfTheCurrentUserStartedBatchAndOfAnOlderOne)
{
    loadTrip();
    // The key texts come from the same function that entries() uses, so the lists below check
    // which keys an item has. The spelling itself is pinned once, by the literal that follows.
    const QString shiftCtrlS = PopupMenu::keyEquivalentText("s", Qt::ShiftModifier | Qt::ControlModifier);
    const QString shiftCtrlM = PopupMenu::keyEquivalentText("m", Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(shiftCtrlS, "Ctrl+Shift+S"); // this desktop's order
    const QList<MenuEntry> trip = {
        {"Select batch"}, {"Copy batch"}, {"Save batch as…", true, false, shiftCtrlS}, {"Rename…"},
        {"Split batch here", false}, {"Merge into…", true, false, shiftCtrlM}, {"End batch"}, {"---"},
        {"Discard batch", true, true},
    };
    EXPECT_EQ(entries(BatchHeader::menu(tray(), batchOf(1))), trip);
    // An older batch offers "Continue batch" in the place of "End batch" and has no split row at
    // all, whereas the current batch keeps its split row and disables it.
    const QList<MenuEntry> old = {
        {"Select batch"}, {"Copy batch"}, {"Save batch as…", true, false, shiftCtrlS}, {"Rename…"},
        {"Continue batch"}, {"Merge into…", true, false, shiftCtrlM}, {"---"}, {"Discard batch", true, true},
    };
    EXPECT_EQ(entries(BatchHeader::menu(tray(), batchOf(2))), old);

    // Split from L: L and M go.
    tray().setSelection(idSet({L}));
    // The menu is asked for again because the items are a snapshot: a list fetched before the
    // selection changed would still carry the old enabled flag.
    EXPECT_TRUE(entry(BatchHeader::menu(tray(), batchOf(1)), "Split batch here").enabled);
}

TEST_F(Headers, MergeIsDisabledWithNoOtherBatchAndEndIsOnlyForANamedUserStartedCurrentBatch)
{
    TrayIndex index = tripIndex();
    index.batches.removeFirst(); // "Old"
    // With "Old" removed, index 0 is now the trip batch. One loaded index thus covers two rules:
    // no other batch to merge into, and a current batch that the user did not start.
    index.batches[0].startedByUser = false;
    loadIndex(index);
    const QList<PopupMenu::Item> items = BatchHeader::menu(tray(), batchOf(1));
    EXPECT_FALSE(entry(items, "Merge into…").enabled);
    EXPECT_FALSE(entries(items).contains(MenuEntry{"End batch"}));

    TrayIndex unnamed = tripIndex();
    unnamed.batches[1].name.reset();
    // This batch is handed over without loading its index, so the missing name is read from the
    // argument; the tray still holds the index loaded above.
    EXPECT_FALSE(entries(BatchHeader::menu(tray(), unnamed.batches[1])).contains(MenuEntry{"End batch"}));
}

TEST_F(Headers, TheMenusHandlersActOnTheBatch)
{
    loadTrip();
    QList<PopupMenu::Item> items = BatchHeader::menu(tray(), batchOf(1));
    // Runs before anything in this test is selected, so the three ids must come from the batch and
    // not from the selection. They are compared as a set because their order is not the point
    // here.
    entry(items, "Save batch as…").handler();
    const QList<QUuid> savedAs = tray().saveAs().ids();
    EXPECT_EQ(QSet<QUuid>(savedAs.cbegin(), savedAs.cend()), idSet({K, L, M}));
    entry(items, "Select batch").handler();
    EXPECT_EQ(tray().selection(), idSet({K, L, M}));
    // Merging and discarding stop at an intermediate state: the merge opens a sheet for the batch,
    // and the discard puts captures 4 and 5 in pendingDiscard().
    entry(items, "Merge into…").handler();
    EXPECT_EQ(tray().sheet(), TraySheet::merge(uuid(1001)));
    entry(BatchHeader::menu(tray(), batchOf(2)), "Discard batch").handler();
    EXPECT_EQ(tray().pendingDiscard(), idSet({4, 5}));
}

// A batch with no captures still has a menu whose handler can be called, and save-as must then end
// up with no ids rather than an empty job.
TEST_F(Headers, SaveBatchAsOnAnEmptyStartedBatchOpensNothing)
{
    TrayIndex index;
    Batch empty = named(batch(1, {}, true), "Trip");
    index.batches = {empty};
    index.currentBatchID = empty.id;
    loadIndex(index);
    entry(BatchHeader::menu(tray(), batchOf(1)), "Save batch as…").handler();
    EXPECT_TRUE(tray().saveAs().ids().isEmpty());
}

// The name field ----------------------------------------------------------------------

class BatchNameFields : public Headers
{
protected:
    void SetUp() override
    {
        loadTrip();
        // A widget reports focus while its window is the active one, so the scene is shown and
        // activated before the field exists.
        scene->show();
        QApplication::setActiveWindow(scene.get());
        // The builder looks the batch up on every run, so one builder yields the title row or the
        // field, and a new name shows after the next layout.
        scene->setBuilder([this](QSizeF) {
            TrayElement root = scenefixture::tree({});
            root.children.push_back(BatchHeader::make(*scene, batchOf(1), 12, 10, 264));
            return root;
        });
        scene->layoutNow();
        entry(BatchHeader::menu(tray(), batchOf(1)), "Rename…").handler();
        // The handler just changes the tray's state; this second layout is what creates the field.
        // No events are processed here, which leaves its focus pending for the tests.
        scene->layoutNow();
    }
    void TearDown() override
    {
        // The field goes before the model: nothing it commits may outlive it.
        tray().setEditingBatchID(std::nullopt);
        scene.reset();
        settle();
    }
    // Null while the title row shows. Look it up again after a layout instead of keeping the
    // pointer, or hold it in a QPointer, since ending the rename destroys the widget.
    [[nodiscard]] BatchNameField *field() const
    {
        const TrayElement *e = scene->element(BatchHeader::key(uuid(1001)) + "/field/input");
        return e ? qobject_cast<BatchNameField *>(e->widget.data()) : nullptr;
    }
    // Reads the index file and not the model, so call settle() first. A cleared name gives an
    // empty string, while a batch missing from the file gives "(gone)", which keeps the two
    // results apart.
    [[nodiscard]] QString storedName() const
    {
        for (const Batch &b : storefixtures::readIndex(root()).batches) {
            if (b.id == uuid(1001))
                return b.name.value_or(QString());
        }
        return QStringLiteral("(gone)");
    }
    void relayout()
    {
        QCoreApplication::processEvents();
        scene->layoutNow();
        // Outside a running event loop processEvents() leaves objects passed to deleteLater()
        // alive. Sending the deferred deletes by hand, after the layout has dropped the field, is
        // what lets a QPointer to it turn null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

TEST_F(BatchNameFields, RenameShowsAFieldHoldingTheNameThatTakesTheFocusOneTurnLater)
{
    ASSERT_TRUE(field());
    EXPECT_EQ(field()->text(), "Trip");
    EXPECT_EQ(field()->placeholderText(), "Name");
    // SetUp() ran layouts but no events, so the field exists without the focus. The single
    // processEvents() below is the turn that gives it.
    EXPECT_FALSE(field()->hasFocus());
    QCoreApplication::processEvents();
    EXPECT_TRUE(field()->hasFocus());
    EXPECT_FALSE(has(row(1))); // the title row gave way
}

TEST_F(BatchNameFields, ReturnRenamesOnceAndTheFileHoldsTheName)
{
    QCoreApplication::processEvents();
    // A QPointer, so the test can see the widget being destroyed without touching a dead pointer.
    QPointer<BatchNameField> f = field();
    f->selectAll();
    QTest::keyClicks(f, "Q3");
    EXPECT_EQ(tray().editingName(), "Q3");
    int renames = 0;
    // The connection starts after the typing, so just the changes from Return onwards count. The
    // context object is declared after the counter and destroyed before it, which ends the
    // connection while the counter is still alive.
    QObject counting;
    QObject::connect(&model, &AppModel::trayChanged, &counting, [&] { ++renames; });
    QTest::keyClick(f, Qt::Key_Return);
    EXPECT_EQ(tray().editingBatchID(), std::nullopt);
    relayout();
    EXPECT_FALSE(f); // the field went, and its focus loss committed nothing more
    settle();
    EXPECT_EQ(storedName(), "Q3");
    EXPECT_EQ(renames, 1);
    EXPECT_TRUE(has(row(1)));
}

TEST_F(BatchNameFields, EscapeRenamesNothingAndTheFocusLossAfterCommitsNothing)
{
    QCoreApplication::processEvents();
    QPointer<BatchNameField> f = field();
    f->selectAll();
    QTest::keyClicks(f, "Q3");
    QTest::keyClick(f, Qt::Key_Escape);
    // Destroying the focused field makes it lose the focus, the moment at which a rename could
    // still slip through with "Q3" in it.
    relayout();
    EXPECT_FALSE(f);
    settle();
    EXPECT_EQ(storedName(), "Trip");
    EXPECT_TRUE(has(row(1)));
}

TEST_F(BatchNameFields, LosingTheFocusCommitsAndReturnOnAnEmptiedFieldClearsTheName)
{
    QCoreApplication::processEvents();
    QTest::keyClick(field(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field(), Qt::Key_Backspace);
    QTest::keyClick(field(), Qt::Key_Return);
    settle();
    // An empty string means the batch is still in the file with its name cleared; a lost batch
    // would read "(gone)".
    EXPECT_EQ(storedName(), "");

    entry(BatchHeader::menu(tray(), batchOf(1)), "Rename…").handler();
    relayout();
    // The new field needs this turn to get the focus. Without it clearFocus() would have nothing
    // to take away and no commit would follow.
    QCoreApplication::processEvents();
    QTest::keyClicks(field(), "Day 2");
    field()->clearFocus();
    settle();
    EXPECT_EQ(storedName(), "Day 2");
}

// The field's own context menu, and the header's menu, open over the rename:
// closing them leaves the typing where it was, nothing renamed.
struct MenuOverFieldCase
{
    const char *name;
    bool ownContextMenu; // else the header's "…" menu
};

// The fixture already is a googletest test class, so the parameter comes from WithParamInterface
// and not from TestWithParam, which would bring in a second test base.
class MenuOverField : public BatchNameFields, public testing::WithParamInterface<MenuOverFieldCase>
{};

TEST_P(MenuOverField, LeavesTheRenameGoingAndCommitsNothingUntilReturn)
{
    QCoreApplication::processEvents();
    // Keys and clicks go to the window and not to the field, so Qt itself picks the receiver. That
    // is what shows whether the focus really returned after the menu closed.
    QWindow *window = scene->window()->windowHandle();
    ASSERT_TRUE(field()->hasFocus());
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    for (char c : {'D', 'a', 'y'})
        QTest::keyClick(window, c);
    ASSERT_EQ(tray().editingName(), "Day");

    // Both points are in the scene's coordinates: the middle of the field, or the middle of the
    // header's menu button as currently shown.
    const QPoint at = GetParam().ownContextMenu
        ? field()->mapTo(scene.get(), field()->rect().center())
        : scene->shownFrame(BatchHeader::key(uuid(1001)) + "/menu")->center().toPoint();
    if (GetParam().ownContextMenu) {
        // Qt turns the right button's press into the field's context menu event.
        QTest::mousePress(window, Qt::RightButton, {}, at);
        QTest::mouseRelease(window, Qt::RightButton, {}, at);
    } else {
        QTest::mouseClick(window, Qt::LeftButton, {}, at);
    }
    QWidget *menu = QApplication::activePopupWidget();
    ASSERT_TRUE(menu) << "a menu opened";
    // Opening a popup sends the focused widget a focus-out event. Settling gives a commit caused
    // by it the time to reach the file before the two checks.
    settle();
    EXPECT_EQ(tray().editingBatchID(), uuid(1001)) << "still editing";
    EXPECT_EQ(storedName(), "Trip") << "nothing committed";

    QTest::keyClick(menu->windowHandle(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    ASSERT_FALSE(QApplication::activePopupWidget());
    EXPECT_TRUE(field()->hasFocus());
    // Typing goes on where it stopped: "Day" plus " 2" gives "Day 2". Had the text been selected
    // again on return, the file would end up with " 2" or a trimmed form of it.
    for (char c : {' ', '2'})
        QTest::keyClick(window, c);
    QTest::keyClick(window, Qt::Key_Return);
    settle();
    EXPECT_EQ(storedName(), "Day 2");
}

// The generator's names become part of the test names, so they must be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(All, MenuOverField,
                         testing::Values(MenuOverFieldCase{"ownContextMenu", true},
                                         MenuOverFieldCase{"batchMenu", false}),
                         [](const testing::TestParamInfo<MenuOverFieldCase> &info) {
                             return std::string(info.param.name);
                         });

// Batch blocks ---------------------------------------------------------------------------

struct HintCase
{
    const char *name;
    std::optional<TrayDropKind> kind;
    const char *text;
    bool keyCap;
};

class DropHints : public CellTest, public testing::WithParamInterface<HintCase>
{};

TEST_P(DropHints, TellWhatTheDropWillDo)
{
    loadTrip();
    const HintCase &c = GetParam();
    const QString block = BatchBlock::key(uuid(1001));
    build([this](TrayElement &root) { root.children.push_back(BatchBlock::make(*scene, batchOf(1), false, 12, 10, 264)); });
    // Both frames are measured before the block becomes a target, as the checks below compare the
    // lit block against them.
    const QRectF plain = frameOf(block);
    const QRectF header = frameOf(BatchHeader::key(uuid(1001)));

    tray().setMergeTarget(uuid(1001));
    tray().setDropKind(c.kind);
    // Runs the same builder again with the new target and kind, so whatever differs comes from the
    // tray's state.
    scene->layoutNow();
    ASSERT_TRUE(has(block + "/hint"));
    EXPECT_EQ(scene->element(block + "/hint")->accessibleName, QString::fromUtf8(c.text));
    EXPECT_EQ(has(block + "/hint/key"), c.keyCap);
    if (c.keyCap) {
        EXPECT_EQ(scene->element(block + "/hint/key")->accessibleName, "Alt");
    }
    const QRectF lit = frameOf(block);
    // The hint adds its own height and a gap of 8. The band reaches 6 past the column on both
    // sides, so it starts at 6 and is 276 wide, while the header must not move under the pointer.
    EXPECT_EQ(lit.height(), plain.height() + 8 + BatchBlock::hintHeight(c.kind));
    EXPECT_EQ(lit.width(), 264 + 12);
    EXPECT_EQ(lit.left(), 12 - 6);
    EXPECT_EQ(frameOf(BatchHeader::key(uuid(1001))), header);
    // The x of 8 lies in the band's extra 6, left of the column at 12, and the y in its lowest
    // part. Both additions therefore have to count as the batch.
    EXPECT_EQ(spotsAt(QPointF(8, lit.bottom() - 2)), QList<TraySpot>{TraySpot::batch(uuid(1001))});
}

INSTANTIATE_TEST_SUITE_P(All, DropHints,
                         testing::Values(HintCase{"Move", TrayDropKind::move, "Move to Trip", false},
                                         HintCase{"AskMerge", TrayDropKind::askMerge, "Merge into Trip…", false},
                                         HintCase{"Merge", TrayDropKind::merge, "Merge into Trip", true},
                                         HintCase{"None", std::nullopt, "Merge into Trip", true}),
                         [](const testing::TestParamInfo<HintCase> &info) { return std::string(info.param.name); });

TEST_F(Headers, AFoldedBlockShowsItsStripNewestFirstAndTheWholeBlockIsTheBatchsArea)
{
    loadTrip();
    tray().storeCardExtent(288);
    build([this](TrayElement &root) { root.children.push_back(BatchBlock::make(*scene, batchOf(2), true, 12, 10, 264)); });
    const QString block = BatchBlock::key(uuid(1002));
    // The height is 34 for the header, 6 for the gap and 24 for the strip, 64 in all. The block
    // keeps to its column of 264 even though the header reaches past it.
    EXPECT_EQ(frameOf(block), QRectF(12, 10, 264, 34 + 6 + 24));
    const TrayElement *strip = scene->element(block + "/strip");
    ASSERT_TRUE(strip);
    // Asserted, as the next lines index the children and would read out of range on a shorter
    // strip.
    ASSERT_EQ(strip->children.size(), 2u);
    EXPECT_EQ(strip->children[0].key, StripThumb::key(uuid(5)));
    EXPECT_EQ(strip->children[1].key, StripThumb::key(uuid(4)));
    EXPECT_FALSE(scene->element(block)->paint); // no band behind a folded batch
    build([this](TrayElement &root) { root.children.push_back(BatchBlock::make(*scene, batchOf(1), false, 12, 10, 264)); });
    EXPECT_TRUE(scene->element(BatchBlock::key(uuid(1001)))->paint);
    EXPECT_FALSE(has(BatchBlock::key(uuid(1001)) + "/strip"));
}

TEST_F(Headers, TheEmptySlotFullAndCompact)
{
    loadTrip();
    build([](TrayElement &root) {
        root.children.push_back(EmptyBatchSlot::make("full", QRectF(12, 10, 264, 10), false));
        root.children.push_back(EmptyBatchSlot::make("compact", QRectF(12, 200, 40, 30), true));
    });
    // The full slot is given a height of 10 and comes out at 84, while the compact one keeps the
    // 30 it was given, more than its natural 13.
    EXPECT_EQ(frameOf("full").height(), 84);
    EXPECT_EQ(frameOf("compact").height(), 30);
    EXPECT_EQ(EmptyBatchSlot::naturalHeight(true), 13);
    const QString label = "No captures yet. The next capture lands here.";
    EXPECT_EQ(scene->element("full")->accessibleName, label);
    EXPECT_EQ(scene->element("compact")->accessibleName, label);
    EXPECT_TRUE(scene->accessibleKeys().contains("full"));
}
