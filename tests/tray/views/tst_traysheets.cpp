// The sheets over the tray's card, over a real tray.
#include "viewfixture.h"

#include "tray/views/traysheets.h"
#include "ui/sizedfont.h"
#include "ui/theme.h"

#include <QApplication>
#include <QTest>

using namespace cellfixture;

// A card on the right edge over "Trip" (K, L, M; current), "Old" (4, 5) and
// quick shot Q.
class Sheets : public viewfixture::ViewTest
{
protected:
    // Shows the view with the card docked right. Load the index first, then call this, then
    // open(). The card is given its size directly, 288 by 700, inside a view 100 larger each way.
    void makeView()
    {
        model.settings().setTrayEdge(TrayEdge::right);
        tray().storeCardExtent(288);
        tray().setCardSize(Size{288, 700});
        showView(QSize(388, 800));
    }
    void open(const TraySheet &sheet)
    {
        // The controller holds which sheet is open and the view builds its elements from that, so
        // the layout is forced here for frame() and el() to find the sheet at once.
        tray().setSheet(sheet);
        view->layoutNow();
    }

    [[nodiscard]] QString textOf(const QString &key) const
    {
        // A missing element gives an empty string, so a test that expects a text fails on the
        // comparison instead of on a null pointer.
        const TrayElement *e = el(key);
        return e ? e->accessibleName : QString();
    }
    // Needs the start sheet laid out, since the element is used unchecked. The result is null if
    // the element's widget is not a line edit.
    [[nodiscard]] QLineEdit *field() const { return qobject_cast<QLineEdit *>(el(StartBatchSheet::fieldKey)->widget); }
};

TEST_F(Sheets, TheSheetIs288WideAtTheCardsTopOverADimLayerThatClosesIt)
{
    loadTrip();
    makeView();
    open(TraySheet::discardAll());
    const QRectF card = frame("card");
    const QRectF sheet = frame(TraySheetView::key);
    EXPECT_EQ(sheet.width(), 288);
    // In a side card the sheet hangs from the top edge and is centred across. The dim layer has
    // exactly the card's frame, so a click beside or below the sheet lands on it.
    EXPECT_EQ(sheet.top(), card.top());
    EXPECT_EQ(sheet.center().x(), card.center().x());
    EXPECT_EQ(frame("card/sheet-dim"), card);

    // The sheet's own surface keeps it open; the dimmed card around it closes it.
    click(view.get(), QPointF(sheet.center().x(), sheet.top() + 8));
    EXPECT_EQ(tray().sheet(), TraySheet::discardAll());
    // A point 40 below the sheet is still on the 700 high card, so the dim layer receives the
    // click and clears the sheet in the controller.
    click(view.get(), QPointF(card.center().x(), sheet.bottom() + 40));
    EXPECT_EQ(tray().sheet(), std::nullopt);
}

// The title depends on the total alone and the text on the unsaved count alone, so the two numbers
// are given separately.
struct DiscardCase
{
    const char *name;
    int total;
    int unsaved;
    const char *title;
    const char *opening;
};

class DiscardAllTexts : public testing::TestWithParam<DiscardCase>
{};

TEST_P(DiscardAllTexts, NameEveryCaptureAndTheUnsavedOnes)
{
    EXPECT_EQ(DiscardAllSheet::title(GetParam().total), GetParam().title);
    // Just the opening is compared because the count changes nothing else the cases care about;
    // the full text is checked once, in the test on the open sheet.
    EXPECT_TRUE(DiscardAllSheet::text(GetParam().unsaved).startsWith(GetParam().opening))
        << DiscardAllSheet::text(GetParam().unsaved).toStdString();
}

// The cases cover both plurals: "capture" for a total of 1, and "is" for 1 unsaved but "are" for 0
// as well as 3.
INSTANTIATE_TEST_SUITE_P(All, DiscardAllTexts,
                         testing::Values(DiscardCase{"SevenOneUnsaved", 7, 1, "Discard all 7 captures?", "1 is not saved."},
                                         DiscardCase{"One", 1, 1, "Discard 1 capture?", "1 is not saved."},
                                         DiscardCase{"NothingUnsaved", 2, 0, "Discard all 2 captures?", "0 are not saved."},
                                         DiscardCase{"ThreeUnsaved", 3, 3, "Discard all 3 captures?", "3 are not saved."}),
                         [](const testing::TestParamInfo<DiscardCase> &info) { return std::string(info.param.name); });

TEST_F(Sheets, DiscardAllCountsTheShownCapturesAndItsDangerButtonDiscardsThem)
{
    // Seven shown (K, L, M, 4, 5, Q and 6 in Old), all saved but K.
    TrayIndex index = tripIndex();
    // Trip gives 3, Old now 3 and the quick shot 1, which makes the 7 in the title.
    index.batches[0].captureIDs.append(uuid(6));
    // The callback adjusts the records while the index is loaded. K is left as it was, so it is
    // the single unsaved one the text counts.
    loadIndex(index, [](CaptureRecord &r) {
        if (r.id != uuid(K))
            r.status = CaptureStatus::saved;
    });
    makeView();
    open(TraySheet::discardAll());
    EXPECT_EQ(textOf(TraySheetView::key + "/title"), "Discard all 7 captures?");
    EXPECT_EQ(textOf(TraySheetView::key + "/text"),
              "1 is not saved. You can undo this for 30 seconds, or until your next capture if that comes later. "
              "After that they are gone for good.");
    const QList<SheetButton> buttons = DiscardAllSheet::buttons(tray());
    // Stops here if the count is wrong, since the lines below index into the list. The order is
    // leading to trailing, with the dangerous choice last.
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons[0].text, "Cancel");
    EXPECT_EQ(buttons[0].kind, BoardButtonStyle::Kind::normal);
    EXPECT_EQ(buttons[1].text, "Discard all");
    EXPECT_EQ(buttons[1].kind, BoardButtonStyle::Kind::danger);
    // The trailing button stands at the content's trailing edge.
    EXPECT_EQ(frame(TraySheetView::key + "/discard").right(), frame(TraySheetView::key).right() - 16);
    EXPECT_LT(frame(TraySheetView::key + "/cancel").right(), frame(TraySheetView::key + "/discard").left());

    click(view.get(), frame(TraySheetView::key + "/discard").center());
    // Nothing is left on show, so the discard reaches the quick shot as well as both batches, and
    // it does so without waiting.
    EXPECT_EQ(tray().shownCount(), 0);
}

TEST_F(Sheets, TheDiscardTextIsTwelveAndAHalfPointsWrappedWithinTheSheet)
{
    loadTrip();
    makeView();
    open(TraySheet::discardAll());
    const QString text = DiscardAllSheet::text(1);
    const SizedFont font(12.5);
    const QStringList lines = TraySheetView::wrap(text, font, TraySheetView::contentWidth);
    // More than two lines are needed for the wrapping and the line gaps below to be put to the
    // test.
    EXPECT_GT(lines.size(), 2);
    // Joining with single spaces gives the text back, so a break replaces exactly one space and no
    // word is dropped, split or hyphenated.
    EXPECT_EQ(lines.join(' '), text);
    for (const QString &l : lines)
        EXPECT_LE(font.horizontalAdvance(l), TraySheetView::contentWidth) << l.toStdString();
    // The height is the lines plus a gap of 3 between neighbours, rounded up: four lines take 4
    // font heights and 3 gaps, or 9 more. The last line has no gap below it.
    EXPECT_NEAR(frame(TraySheetView::key + "/text").height(), std::ceil(lines.size() * font.height() + (lines.size() - 1) * 3), 0.01);
}

TEST(SheetWrap, ALongWordStandsAloneAndNothingIsLost)
{
    const SizedFont font(12);
    const QString word(60, QLatin1Char('w'));
    const QStringList lines = TraySheetView::wrap("a " + word + " b", font, 100);
    // The 60 letters are wider than 100, yet the word is kept in one piece and overflows. Its
    // neighbours are not pulled onto its line.
    EXPECT_EQ(lines, QStringList({"a", word, "b"}));
    // Empty text still makes one empty line, so a height worked out from the line count does not
    // fall below one line.
    EXPECT_EQ(TraySheetView::wrap("", font, 100), QStringList({""}));
}

// Merge --------------------------------------------------------------------------------

class MergeSheets : public Sheets
{
protected:
    // "Alpha" (1) is current; then batches 2.. with one capture each.
    void loadBatches(int others)
    {
        // Batch n has the id uuid(1000 + n) and, from 2 on, the one capture 100 + n. So
        // loadBatches(2) gives Alpha (1001, capture K), B2 (1002, capture 102) and B3 (1003,
        // capture 103).
        TrayIndex index;
        Batch alpha = named(batch(1, {K}, true), "Alpha");
        alpha.startedAt = at(600);
        alpha.lastCaptureAt = at(600);
        index.batches.append(alpha);
        for (int n = 2; n < 2 + others; ++n) {
            Batch b = named(batch(n, {100 + n}), QStringLiteral("B%1").arg(n).toUtf8().constData());
            // Higher numbers are older: B2 lies at -200, B3 at -300, and Alpha at 600 is the
            // newest.
            b.startedAt = at(-100 * n);
            b.lastCaptureAt = at(-100 * n);
            index.batches.append(b);
        }
        index.currentBatchID = alpha.id;
        loadIndex(index);
    }
};

TEST_F(MergeSheets, TheTitleNamesTheSourceAndFallsBackToBatchOnceItHasGone)
{
    loadBatches(2);
    makeView();
    open(TraySheet::merge(uuid(1001)));
    EXPECT_EQ(textOf(TraySheetView::key + "/title"), "Merge Alpha into");

    // Alpha leaves the index while its sheet is open.
    TrayIndex index = model.tray().index;
    index.batches.removeIf([](const Batch &b) { return b.id == uuid(1001); });
    // Alpha was the current batch, so its id has to go too or the index would name a current batch
    // it no longer holds.
    index.currentBatchID.reset();
    publish(index);
    relayout();
    // The sheet stays open although its source has gone. It keeps the id alone and looks the name
    // up at layout, which is where the fallback word comes in.
    ASSERT_EQ(tray().sheet(), TraySheet::merge(uuid(1001)));
    EXPECT_EQ(textOf(TraySheetView::key + "/title"), "Merge batch into");
}

struct ListCase
{
    const char *name;
    // How many batches can be merged into. The source is not among them, so the index holds one
    // more.
    int targets;
    qreal height;
    bool scrolls;
};

class MergeLists : public MergeSheets, public testing::WithParamInterface<ListCase>
{};

TEST_P(MergeLists, ShowUpToSixRowsThenScroll)
{
    // With 2 targets the ids run from 1001 to 1003: the last, 1003, is the source, and 1001 and
    // 1002 are the targets.
    loadBatches(GetParam().targets);
    makeView();
    // The source is the last batch: every other one is a target, Alpha among them.
    open(TraySheet::merge(uuid(1001 + GetParam().targets)));
    ASSERT_EQ(tray().mergeTargets(uuid(1001 + GetParam().targets)).size(), GetParam().targets);
    EXPECT_EQ(frame(MergeSheet::listKey).height(), GetParam().height);
    EXPECT_EQ(MergeSheet::listHeight(GetParam().targets), GetParam().height);
    // Asks for far more than the list can scroll. The offset is clamped, so it stays 0 when the
    // rows fit and is above 0 when they do not.
    view->setScrollOffset(MergeSheet::listKey, 1000);
    EXPECT_EQ(view->scrollOffset(MergeSheet::listKey) > 0, GetParam().scrolls);
    // The overlay bar is enabled for short lists too; whether there is anything to scroll does not
    // matter here.
    EXPECT_TRUE(el(MergeSheet::listKey)->scroll->indicator);
}

// Two rows take 74 and six take 210, so a row adds (210 - 74) / 4 = 34, with 6 over: 2 × 34 + 6 =
// 74 and 6 × 34 + 6 = 210. Nine rows would need more, but the height stops at six.
INSTANTIATE_TEST_SUITE_P(All, MergeLists,
                         testing::Values(ListCase{"Two", 2, 74, false}, ListCase{"Six", 6, 210, false},
                                         ListCase{"Nine", 9, 210, true}),
                         [](const testing::TestParamInfo<ListCase> &info) { return std::string(info.param.name); });

TEST_F(MergeSheets, AClickChoosesADoubleClickMergesAndTheCurrentRowIsTagged)
{
    loadBatches(2);
    makeView();
    // Opens the sheet through the controller's own request, with no target chosen beforehand, in
    // place of setting the sheet directly.
    tray().askMerge(uuid(1003), std::nullopt);
    relayout();
    ASSERT_EQ(tray().sheet(), TraySheet::merge(uuid(1003)));
    EXPECT_TRUE(el(MergeSheet::rowKey(uuid(1001)) + "/current"));
    EXPECT_FALSE(el(MergeSheet::rowKey(uuid(1002)) + "/current"));

    const QString b2 = MergeSheet::rowKey(uuid(1002));
    click(view.get(), frame(b2).center());
    EXPECT_EQ(tray().mergeChoice(), uuid(1002));
    EXPECT_EQ(tray().sheet(), TraySheet::merge(uuid(1003)));
    // The click changed the controller's choice; the rows show it after the next layout.
    relayout();
    EXPECT_TRUE(el(b2)->state.selected);
    EXPECT_FALSE(el(MergeSheet::rowKey(uuid(1001)))->state.selected);
    // The chosen row is filled with the accent, the other is not.
    view->show();
    const QImage shot = view->grab().toImage();
    // Sampled 4 in from the left edge at half height, to read the row's fill and not its text.
    const QPointF inside = frame(b2).topLeft() + QPointF(4, frame(b2).height() / 2);
    EXPECT_EQ(shot.pixelColor(inside.toPoint()).rgb(), Theme::accent().rgb());
    const QPointF other = frame(MergeSheet::rowKey(uuid(1001))).topLeft() + QPointF(4, 16);
    EXPECT_NE(shot.pixelColor(other.toPoint()).rgb(), Theme::accent().rgb());

    // B2 is the choice at this point. The double click has to move the choice to Alpha and then
    // merge there, not into the row chosen earlier.
    doubleClick(view.get(), frame(MergeSheet::rowKey(uuid(1001))).center());
    EXPECT_EQ(tray().mergeChoice(), uuid(1001));
    EXPECT_EQ(tray().sheet(), std::nullopt);
    // The sheet closes at once, but the merge reaches the index later, so the test waits for the
    // source to disappear before it looks for capture 103 in Alpha.
    ASSERT_TRUE(eventually([&] { return !tray().batchByID(uuid(1003)); }));
    EXPECT_TRUE(tray().tiles(*tray().batchByID(uuid(1001))).contains(uuid(103)));
}

TEST_F(MergeSheets, TheMergeButtonCarriesItsReturnHint)
{
    loadBatches(2);
    makeView();
    const QList<SheetButton> buttons = MergeSheet::buttons(tray());
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons[1].text, "Merge");
    EXPECT_EQ(buttons[1].hint, "↩");
    EXPECT_EQ(buttons[1].kind, BoardButtonStyle::Kind::primary);
    open(TraySheet::merge(uuid(1003)));
    // The label and the hint are separate on the button; the element's name joins them with a
    // space.
    EXPECT_EQ(textOf(TraySheetView::key + "/merge"), "Merge ↩");
    // No choice yet: the sheet stays.
    tray().setMergeChoice(std::nullopt);
    // With no target the button must neither merge nor close the sheet.
    click(view.get(), frame(TraySheetView::key + "/merge").center());
    EXPECT_EQ(tray().sheet(), TraySheet::merge(uuid(1003)));
}

// Start a batch ----------------------------------------------------------------------------

class StartSheets : public Sheets
{
protected:
    // The order matters: a widget takes the keyboard focus only in an active window, so the view
    // is shown and activated before the sheet with its field opens.
    void SetUp() override
    {
        loadTrip();
        makeView();
        view->show();
        QApplication::setActiveWindow(view.get());
        open(TraySheet::startBatch());
    }
    void TearDown() override { view->hide(); }
    // Read from the published index, which a start reaches after a delay. Tests compare it with
    // the count from before.
    [[nodiscard]] qsizetype batches() const { return model.tray().index.batches.size(); }
};

TEST_F(StartSheets, TheFieldTakesTheFocusOneTurnAfterTheSheetShows)
{
    ASSERT_TRUE(field());
    EXPECT_FALSE(field()->hasFocus());
    // The focus is asked for in a later turn of the event loop, so a test that types into the
    // field runs this first.
    QCoreApplication::processEvents();
    EXPECT_TRUE(field()->hasFocus());
    EXPECT_EQ(textOf(TraySheetView::key + "/title"), "Start a batch");
    EXPECT_EQ(frame(StartBatchSheet::fieldKey).height(), StartBatchSheet::fieldHeight);
}

TEST_F(StartSheets, ThePlaceholderGoesWithTheFirstCharacterASpaceIncluded)
{
    QCoreApplication::processEvents();
    EXPECT_TRUE(el(StartBatchSheet::placeholderKey));
    // The name is stored untrimmed, and a lone space counts as text for the placeholder. Testing a
    // trimmed name would leave the placeholder drawn over the typed space.
    QTest::keyClick(field(), Qt::Key_Space);
    EXPECT_EQ(tray().startBatchName(), " ");
    relayout();
    EXPECT_FALSE(el(StartBatchSheet::placeholderKey));
    QTest::keyClick(field(), Qt::Key_Backspace);
    relayout();
    EXPECT_TRUE(el(StartBatchSheet::placeholderKey));
}

TEST_F(StartSheets, ReturnInTheFieldStartsOneBatchWithTheTypedName)
{
    QCoreApplication::processEvents();
    const qsizetype before = batches();
    QTest::keyClicks(field(), "Checkout");
    QTest::keyClick(field(), Qt::Key_Return);
    EXPECT_EQ(tray().sheet(), std::nullopt);
    ASSERT_TRUE(eventually([&] { return batches() > before; }));
    // Lets any work still under way finish, so that a second batch started by the same key press
    // would show up in the count below.
    settle();
    EXPECT_EQ(batches(), before + 1);
    // The started batch also becomes the current one, which is how it is found here.
    const std::optional<Batch> current = tray().batchByID(*model.tray().index.currentBatchID);
    ASSERT_TRUE(current);
    EXPECT_EQ(current->name, "Checkout");
}

TEST_F(StartSheets, EscapeInTheFieldClosesTheSheetAndStartsNothing)
{
    QCoreApplication::processEvents();
    const qsizetype before = batches();
    QTest::keyClick(field(), Qt::Key_Escape);
    EXPECT_EQ(tray().sheet(), std::nullopt);
    // A batch would arrive late, so the count is taken after the pending work has run; checked at
    // once it would pass even if Escape had started one.
    settle();
    EXPECT_EQ(batches(), before);
}

TEST_F(StartSheets, TheButtonsCancelAndStart)
{
    const QList<SheetButton> buttons = StartBatchSheet::buttons(tray());
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons[0].text, "Cancel");
    EXPECT_EQ(buttons[1].text, "Start batch");
    EXPECT_EQ(buttons[1].kind, BoardButtonStyle::Kind::primary);
    click(view.get(), frame(TraySheetView::key + "/cancel").center());
    EXPECT_EQ(tray().sheet(), std::nullopt);
}
