// The key legend and its hint line, computed from the session without drawing.

#include "capture/overlaylegend.h"
#include "capture/overlaysession.h"

#include "printers.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// One 1440 × 900 display at 2×, the pointer in its middle.
const DisplayInfo mainView{1, QStringLiteral("UUID-1"), Rect(0, 0, 1440, 900), 2};

// A fresh copy for each test, with no selection, no modifiers and no batch, so that each test sets
// just what it is about.
OverlaySession areaSession()
{
    OverlaySession s;
    s.mode = CaptureMode::area;
    s.pointer = {700, 450};
    s.displays = {mainView};
    return s;
}

// Keeps the order, so comparing the result checks the sequence of the entries as well as their
// presence.
QStringList keysOf(const QList<LegendEntry> &entries)
{
    QStringList keys;
    for (const LegendEntry &e : entries)
        keys << e.key;
    return keys;
}

// Destinations come before extras, and both are searched. An expected list without extras
// therefore also states that no extra is lit.
QStringList litOf(const LegendModel &m)
{
    QStringList lit;
    for (const LegendEntry &e : m.destinations + m.extras)
        if (e.active)
            lit << e.label;
    return lit;
}

struct DestinationCase
{
    // Used as the end of the test's name, so it has to be unique in the suite and hold only
    // letters and digits.
    const char *name;
    Qt::KeyboardModifiers modifiers;
    // Null leaves the session's batch name as it was, which makes the first entry read "Add to
    // tray".
    const char *batchName; // null: none
    bool forceNewBatch;
    const char *firstLabel;
    QStringList lit;
    // Whether Copy is drawn joined to Review, which is so when both are lit.
    bool copyJoined;
    const char *hint; // null: none
};

// Picked up by gtest to describe a failing case by its name instead of by its bytes.
void PrintTo(const DestinationCase &c, std::ostream *os)
{
    *os << c.name;
}

class LegendDestinations : public testing::TestWithParam<DestinationCase>
{};

// The three keys and the labels of Copy and Review are the same for every case. Only the first
// label, the lights, the joint and the hint vary.
TEST_P(LegendDestinations, LabelsLightsAndHint)
{
    const DestinationCase &c = GetParam();
    OverlaySession s = areaSession();
    s.modifiers = c.modifiers;
    if (c.batchName)
        s.batchName = QString::fromUtf8(c.batchName);
    s.forceNewBatch = c.forceNewBatch;
    const LegendModel m = OverlayLegend::model(s, mainView, 100);

    EXPECT_EQ(keysOf(m.destinations), QStringList({"↩", "Super", "Ctrl"}));
    EXPECT_EQ(m.destinations.at(0).label, QString::fromUtf8(c.firstLabel));
    EXPECT_EQ(m.destinations.at(1).label, "Copy");
    EXPECT_EQ(m.destinations.at(2).label, "Review");
    EXPECT_EQ(litOf(m), c.lit);
    EXPECT_EQ(m.destinations.at(1).joinedWithNext, c.copyJoined);
    EXPECT_FALSE(m.destinations.at(0).joinedWithNext);
    EXPECT_FALSE(m.destinations.at(2).joinedWithNext);
    if (c.hint) {
        ASSERT_TRUE(m.hint);
        EXPECT_EQ(*m.hint, QString::fromUtf8(c.hint));
        EXPECT_FALSE(m.isNotice);
    } else {
        // The box goes with the text: no hint means no hint box, so code that uses the box has to
        // check for it.
        EXPECT_FALSE(m.hint);
        EXPECT_FALSE(m.hintBox);
    }
}

// With no modifier the first entry is lit. A held Super or Ctrl moves the light away from it, but
// its label still names the batch. A forced new batch wins over the batch's name, and in the last
// case Ctrl's hint wins over the one about the new batch.
INSTANTIATE_TEST_SUITE_P(
    All, LegendDestinations,
    testing::Values(
        DestinationCase{"NoModifiers", {}, nullptr, false, "Add to tray", {"Add to tray"}, false, nullptr},
        DestinationCase{"NamedBatch", {}, "Trip", false, "Add to Trip", {"Add to Trip"}, false, nullptr},
        DestinationCase{"NewBatch", {}, "Trip", true, "Add to new batch", {"Add to new batch"}, false,
                        "This capture starts a new batch. Press N again to undo."},
        DestinationCase{"CopyKey", Qt::MetaModifier, nullptr, false, "Add to tray", {"Copy"}, false,
                        "Quick shot: copied at once, tray stays closed. Add Ctrl to mark it up first."},
        DestinationCase{"ReviewKey", Qt::ControlModifier, nullptr, false, "Add to tray", {"Review"}, false,
                        "Added to the tray and opened in review."},
        DestinationCase{"CopyAndReview", Qt::MetaModifier | Qt::ControlModifier, nullptr, false, "Add to tray",
                        {"Copy", "Review"}, true,
                        "Quick shot, opened in review. Ctrl+↩ copies it and takes you back."},
        DestinationCase{"DestinationOverNewBatch", Qt::ControlModifier, nullptr, true, "Add to new batch",
                        {"Review"}, false, "Added to the tray and opened in review."}),
    [](const testing::TestParamInfo<DestinationCase> &i) { return std::string(i.param.name); });

struct HintCase
{
    const char *name;
    // Changes a fresh area session in place. Several cases set two or more conditions at once, so
    // that the expected text shows which rule comes first.
    std::function<void(OverlaySession &)> setUp;
    const char *text; // null: no hint
    // Tells a failure, a notice or an unfrozen display from plain help. Not looked at when text is
    // null.
    bool isNotice;
};

void PrintTo(const HintCase &c, std::ostream *os)
{
    *os << c.name;
}

class LegendHints : public testing::TestWithParam<HintCase>
{};

TEST_P(LegendHints, FirstRuleThatAppliesWins)
{
    OverlaySession s = areaSession();
    GetParam().setUp(s);
    // The display's id matters because the warning about an unfrozen display is given only for the
    // display asked about.
    const auto h = OverlayLegend::hint(s, mainView.id);
    if (!GetParam().text) {
        // The streamed text is evaluated only when the check fails, that is when there is a hint,
        // so an empty one is never read here.
        EXPECT_FALSE(h) << h->text.toStdString();
        return;
    }
    ASSERT_TRUE(h);
    EXPECT_EQ(h->text, QString::fromUtf8(GetParam().text));
    EXPECT_EQ(h->isNotice, GetParam().isNotice);
}

// A selection that is being adjusted with no anchor set, so no drawing is in progress. Its
// signature matches HintCase::setUp, which lets the AdjustHelp case pass it directly.
void adjusting(OverlaySession &s)
{
    s.selection = Rect(100, 100, 300, 200);
    s.adjusting = true;
}

// The order these cases fix: failure, notice, unfrozen display, held destination keys. While
// adjusting, the same-area hint comes before the ratio and the ratio before the general help. A
// held adjust key comes before the new batch, and that before the idle batch. A new rule has to be
// placed in this order, since only one hint is shown.
INSTANTIATE_TEST_SUITE_P(
    All, LegendHints,
    testing::Values(
        HintCase{"FailureOverNotice",
                 [](OverlaySession &s) {
                     // All three conditions are set, so this also covers a failure against an
                     // unfrozen display.
                     s.failure = QStringLiteral("The capture failed.");
                     s.notice = OverlayNotice::of(OverlayNotice::Kind::noAreaYet);
                     s.unfrozen.insert(1);
                 },
                 "The capture failed.", true},
        HintCase{"NoticeOverUnfrozen",
                 [](OverlaySession &s) {
                     s.notice = OverlayNotice::of(OverlayNotice::Kind::noAreaYet);
                     s.unfrozen.insert(1);
                 },
                 "No area to repeat yet. Draw one first.", true},
        HintCase{"MessageNotice",
                 [](OverlaySession &s) { s.notice = OverlayNotice::message(QStringLiteral("Hello")); }, "Hello", true},
        HintCase{"MovedInside",
                 [](OverlaySession &s) { s.notice = OverlayNotice::of(OverlayNotice::Kind::movedInside); },
                 "The last area didn't fit, so it moved inside at the same size. R again clips it instead.", true},
        HintCase{"DisplayGoneWithCopyKey",
                 [](OverlaySession &s) {
                     // The wording follows the notice although Super is held: a notice is not
                     // replaced by a destination's hint.
                     s.notice = OverlayNotice::of(OverlayNotice::Kind::displayGone);
                     s.modifiers = Qt::MetaModifier;
                 },
                 "The last area's display isn't connected, so it's on this one at the same size.", true},
        HintCase{"UnfrozenOverDestination",
                 [](OverlaySession &s) {
                     // The id is that of the display the hint is asked for. With id 2, as in the
                     // next case, there is no hint.
                     s.unfrozen.insert(1);
                     s.modifiers = Qt::ControlModifier;
                 },
                 "This display could not be frozen; it is captured as it is when you confirm.", true},
        HintCase{"OtherDisplayUnfrozen", [](OverlaySession &s) { s.unfrozen.insert(2); }, nullptr, false},
        HintCase{"RatioWhileAdjusting",
                 [](OverlaySession &s) {
                     adjusting(s);
                     // Index 2 is the third ratio, 3:2, so the key named in the hint is 3.
                     s.ratio = OverlaySession::Ratio{2, false};
                 },
                 "Ratio 3:2: handles and arrows keep it. Press 3 again for 2:3, 0 for any shape.", false},
        HintCase{"SameAreaOverRatio",
                 [](OverlaySession &s) {
                     adjusting(s);
                     s.ratio = OverlaySession::Ratio{2, false};
                     s.showsSameAreaHint = true;
                 },
                 "Same area as last time. Adjust it, or press ↩ to capture.", false},
        HintCase{"AdjustHelp", adjusting,
                 "Adjust: drag a handle or the inside, or use the arrows. ↩ captures; Super and Ctrl work as usual.",
                 false},
        HintCase{"AdjustKeyHeld",
                 [](OverlaySession &s) {
                     // The new batch is set as well, and its hint has to wait while the adjust key
                     // is held.
                     s.adjustKeyHeld = true;
                     s.forceNewBatch = true;
                 },
                 "Alt Adjust: after you release the mouse the selection stays, to resize or move; ↩ captures.", false},
        HintCase{"FunctionAdjustKey",
                 [](OverlaySession &s) {
                     // The function key setting is worded as Alt here, just as the default is.
                     s.options.adjustKey = AdjustKey::function();
                     s.adjustKeyHeld = true;
                 },
                 "Alt Adjust: after you release the mouse the selection stays, to resize or move; ↩ captures.", false},
        HintCase{"CustomAdjustKeyWhileDrawing",
                 [](OverlaySession &s) {
                     s.options.adjustKey = AdjustKey::key(40, QStringLiteral("K"));
                     s.adjusting = true;
                     // The anchor marks a drawing still in progress. With it, adjusting gives the
                     // text about releasing the mouse instead of the general help, even though the
                     // key is no longer held.
                     s.anchor = Point{10, 10};
                 },
                 "K Adjust: after you release the mouse the selection stays, to resize or move; ↩ captures.", false},
        HintCase{"AdjustHintsOnlyInAreaMode",
                 [](OverlaySession &s) {
                     // The held key alone would give the adjust hint in area mode; in window mode
                     // it gives none.
                     s.mode = CaptureMode::window;
                     s.adjustKeyHeld = true;
                 },
                 nullptr, false},
        HintCase{"NewBatchOverIdleBatch",
                 [](OverlaySession &s) {
                     s.forceNewBatch = true;
                     s.staleBatchHint = QStringLiteral("Idle");
                 },
                 "This capture starts a new batch. Press N again to undo.", false},
        HintCase{"IdleBatch", [](OverlaySession &s) { s.staleBatchHint = QStringLiteral("Idle"); }, "Idle", false},
        HintCase{"Nothing", [](OverlaySession &) {}, nullptr, false}),
    [](const testing::TestParamInfo<HintCase> &i) { return std::string(i.param.name); });

struct RatioCase
{
    const char *name;
    // Counts from 0, so the key in the text is one higher: index 3 is key 4.
    int index;
    // Swaps the two sides: index 3 turned reads 9:16, and the hint then offers 16:9 as the way
    // back.
    bool turned;
    const char *text; // null: none
};

void PrintTo(const RatioCase &c, std::ostream *os)
{
    *os << c.name;
}

class LegendRatioHint : public testing::TestWithParam<RatioCase>
{};

TEST_P(LegendRatioHint, Words)
{
    OverlaySession s = areaSession(); // ratios 1:1, 4:3, 3:2, 16:9
    s.ratio = OverlaySession::Ratio{GetParam().index, GetParam().turned};
    // Asks for the ratio's words directly, past the order of rules in hint().
    const auto text = OverlayLegend::ratioHint(s);
    if (GetParam().text)
        EXPECT_EQ(text, QString::fromUtf8(GetParam().text));
    else
        EXPECT_FALSE(text);
}

// A square has no other orientation, so its text offers no second press and ignores the turned
// flag. The list has four ratios, which makes 4 the first index past its end; that and -1 give no
// text.
INSTANTIATE_TEST_SUITE_P(
    All, LegendRatioHint,
    testing::Values(
        RatioCase{"ThreeTwo", 2, false,
                  "Ratio 3:2: handles and arrows keep it. Press 3 again for 2:3, 0 for any shape."},
        RatioCase{"Square", 0, false, "Ratio 1:1: handles and arrows keep it. Press 0 for any shape."},
        RatioCase{"SquareTurned", 0, true, "Ratio 1:1: handles and arrows keep it. Press 0 for any shape."},
        RatioCase{"SixteenNineTurned", 3, true,
                  "Ratio 9:16: handles and arrows keep it. Press 4 again for 16:9, 0 for any shape."},
        RatioCase{"IndexPastTheList", 4, false, nullptr}, RatioCase{"NegativeIndex", -1, false, nullptr}),
    [](const testing::TestParamInfo<RatioCase> &i) { return std::string(i.param.name); });

TEST(Legend, RatioIndexOutsideTheListFallsToTheNextRule)
{
    OverlaySession s = areaSession();
    adjusting(s);
    // There is no eighth ratio. The ratio rule then counts as not met, and the adjust help takes
    // over instead of an empty hint.
    s.ratio = OverlaySession::Ratio{7, false};
    EXPECT_EQ(OverlayLegend::hint(s, 1)->text,
              "Adjust: drag a handle or the inside, or use the arrows. ↩ captures; Super and Ctrl work as usual.");
}

TEST(Legend, ExtrasByMode)
{
    OverlaySession s = areaSession();
    // The top of 0 only places the bar and has no part in what the extras say.
    LegendModel m = OverlayLegend::model(s, mainView, 0);
    EXPECT_EQ(m.mode, "Area");
    EXPECT_EQ(m.icon, ModeIcon::area);
    EXPECT_EQ(keysOf(m.extras), QStringList({"R", "P", "esc"}));
    // R stays in the list with nothing to repeat and is only dimmed, so the entries do not shift
    // once there is an area.
    EXPECT_EQ(m.extras.at(0).labelColor, LegendTone::tertiary); // no last area
    EXPECT_EQ(m.extras.at(1).label, "Pointer: off");
    EXPECT_EQ(m.extras.at(2).labelColor, LegendTone::tertiary);
    // The session is changed step by step from here on, and each model is computed again, because
    // a model is a snapshot that does not follow the session.
    s.options.lastArea = LastArea{QStringLiteral("UUID-1"), Rect(0, 0, 10, 10)};
    s.includePointer = true;
    m = OverlayLegend::model(s, mainView, 0);
    EXPECT_EQ(m.extras.at(0).labelColor, LegendTone::secondary);
    EXPECT_EQ(m.extras.at(1).label, "Pointer: on");
    EXPECT_TRUE(m.extras.at(1).active);

    s.mode = CaptureMode::window;
    s.options.includeWindowShadow = true;
    s.modifiers = Qt::AltModifier;
    m = OverlayLegend::model(s, mainView, 0);
    EXPECT_EQ(m.mode, "Window");
    EXPECT_EQ(keysOf(m.extras), QStringList({"Alt", "tab", "P", "esc"}));
    // The label names what holding Alt would do, the opposite of the option: shadows on gives "No
    // shadow", shadows off gives "With shadow". It is lit while Alt is held.
    EXPECT_EQ(m.extras.at(0).label, "No shadow");
    EXPECT_TRUE(m.extras.at(0).active);
    s.options.includeWindowShadow = false;
    s.modifiers = {};
    m = OverlayLegend::model(s, mainView, 0);
    EXPECT_EQ(m.extras.at(0).label, "With shadow");
    EXPECT_FALSE(m.extras.at(0).active);

    s.mode = CaptureMode::screen;
    m = OverlayLegend::model(s, mainView, 0);
    EXPECT_EQ(m.mode, "Full screen");
    EXPECT_EQ(keysOf(m.extras), QStringList({"P", "esc"}));
    EXPECT_EQ(OverlayLegend::iconWidth(m.icon), 30);
}

TEST(Legend, BarIsCentredAndSizedAsDrawn)
{
    OverlaySession s = areaSession();
    // Each mode has its own name and extras, so the sum is checked for three different widths.
    for (CaptureMode mode : {CaptureMode::area, CaptureMode::window, CaptureMode::screen}) {
        s.mode = mode;
        // Adds the parts up by hand, so a change to the drawing's spacing that is not made in the
        // width as well shows up here. The width of the name alone is the difference between a
        // legend with the name and one without it, which cancels everything else.
        const LegendModel m = OverlayLegend::model(s, mainView, 812);
        // The drawing's extent: margins, icon, name, separators, entries with their gaps.
        double drawn = 16 + OverlayLegend::iconWidth(m.icon) + 8
                       + OverlayLegend::legendWidth(m.icon, m.mode, {}, {}) - OverlayLegend::legendWidth(m.icon, "", {}, {})
                       + 12 + 11 + 11 + 4;
        for (const LegendEntry &e : m.destinations + m.extras)
            drawn += OverlayLegend::entryWidth(e) + 2;
        EXPECT_DOUBLE_EQ(m.bar.width(), drawn);
        EXPECT_EQ(m.bar.height(), 44);
        EXPECT_EQ(m.bar.minY(), 812);
        // Centred on the display's 1440 points, then rounded, so that the bar does not start at a
        // fraction of a point.
        EXPECT_EQ(m.bar.minX(), roundHalfAway((1440 - m.bar.width()) / 2));
    }
}

TEST(Legend, TargetTopAndHintSide)
{
    OverlaySession s = areaSession();
    s.forceNewBatch = true;
    // 28 points stay free below the bar, which is 44 high, so on this display its top is at 828.
    EXPECT_EQ(OverlayLegend::targetTop(s, 900), 900 - 28 - 44);
    LegendModel m = OverlayLegend::model(s, mainView, OverlayLegend::targetTop(s, 900));
    ASSERT_TRUE(m.hintBox);
    // The box ends at 820 and is 26 high, so it begins at 794.
    EXPECT_EQ(m.hintBox->maxY(), m.bar.minY() - 8); // between the bar and the middle
    EXPECT_EQ(m.hintBox->height(), 26);
    s.legendAtTop = true;
    EXPECT_EQ(OverlayLegend::targetTop(s, 900), 44);
    m = OverlayLegend::model(s, mainView, 44);
    // With the bar at the top the hint changes sides: the bar covers 44 to 88 and the box starts
    // at 96, again towards the middle.
    EXPECT_EQ(m.hintBox->minY(), m.bar.maxY() + 8);
    s.failure = QStringLiteral("Failed.");
    m = OverlayLegend::model(s, mainView, 44);
    EXPECT_TRUE(m.isNotice);
    // A notice gets a box 2 points higher than a plain hint, so the height cannot be taken as
    // fixed.
    EXPECT_EQ(m.hintBox->height(), 28);
}

TEST(Legend, SelectionUnderTheBarFadesItUntilAModifierIsHeld)
{
    OverlaySession s = areaSession();
    const double top = OverlayLegend::targetTop(s, 900);
    // It covers 800 to 890 down the screen and the bar 828 to 872, so they overlap.
    s.selection = Rect(600, 800, 200, 90); // over the bar
    LegendModel m = OverlayLegend::model(s, mainView, top);
    EXPECT_EQ(m.alpha, 0.4);
    EXPECT_FALSE(m.isFullyShown());
    // A faded bar lets presses through even at its centre, so an area can be drawn where it
    // stands.
    EXPECT_FALSE(m.takesPress(m.bar.center()));
    // Each modifier is tried alone, and each one brings the bar back in full while the selection
    // still lies under it.
    for (Qt::KeyboardModifier k : {Qt::ShiftModifier, Qt::AltModifier, Qt::ControlModifier, Qt::MetaModifier}) {
        s.modifiers = k;
        EXPECT_EQ(OverlayLegend::model(s, mainView, top).alpha, 1) << k;
    }
    s.modifiers = {};
    s.selection = Rect(600, 100, 200, 100); // far from it
    EXPECT_EQ(OverlayLegend::model(s, mainView, top).alpha, 1);
    // Touching edges do not count as overlap: the selection ends at 828, exactly where the bar
    // starts.
    s.selection = Rect(600, top - 50, 200, 50); // ends where the bar begins
    EXPECT_EQ(OverlayLegend::model(s, mainView, top).alpha, 1);

    // On a second display the selection is moved into that view's points.
    const DisplayInfo right{2, std::nullopt, Rect(1440, 0, 1440, 900), 1};
    s.pointer = {2000, 450};
    // In the right display's own points this is (600, 800), the same place that faded the bar
    // above. For the main display it begins at x = 2040, past its right edge, so that bar stays at
    // 1.
    s.selection = Rect(1440 + 600, 800, 200, 90);
    EXPECT_EQ(OverlayLegend::model(s, right, top).alpha, 0.4);
    EXPECT_EQ(OverlayLegend::model(s, mainView, top).alpha, 1);
}

TEST(Legend, PressesOnTheFullBarOrItsHintAreTaken)
{
    OverlaySession s = areaSession();
    // Gives the legend a hint, so that there is a hint box to press on.
    s.forceNewBatch = true;
    const LegendModel m = OverlayLegend::model(s, mainView, 828);
    EXPECT_TRUE(m.takesPress(m.bar.center()));
    // The left and top edges belong to the bar and the right edge does not, so two boxes side by
    // side could never both claim a point.
    EXPECT_TRUE(m.takesPress({m.bar.minX(), m.bar.minY()}));
    EXPECT_FALSE(m.takesPress({m.bar.maxX(), m.bar.midY()})); // half-open
    ASSERT_TRUE(m.hintBox);
    EXPECT_TRUE(m.takesPress(m.hintBox->center()));
    EXPECT_FALSE(m.takesPress({m.bar.minX() - 1, m.bar.midY()}));
    EXPECT_FALSE(m.takesPress({700, 100}));
}

TEST(Legend, StandsOnThePointersDisplayOrThePressedOne)
{
    const DisplayInfo right{2, std::nullopt, Rect(1440, 0, 1440, 900), 1};
    OverlaySession s = areaSession();
    s.displays = {mainView, right};
    EXPECT_TRUE(OverlayLegend::showsLegend(s, mainView));
    EXPECT_FALSE(OverlayLegend::showsLegend(s, right));
    // A press pins the legend to the display it began on. Without that the bar would jump to the
    // other display in the middle of a drag.
    s.pressDisplay = 1;
    s.pointer = {2000, 400}; // dragged onto the right display
    EXPECT_TRUE(OverlayLegend::showsLegend(s, mainView));
    EXPECT_FALSE(OverlayLegend::showsLegend(s, right));
    // Once the press is over the pointer decides again, and it has been on the right display since
    // the drag.
    s.pressDisplay.reset();
    EXPECT_FALSE(OverlayLegend::showsLegend(s, mainView));
    EXPECT_TRUE(OverlayLegend::showsLegend(s, right));
}

TEST(Legend, LongHintIsCutToTheDisplaysWidth)
{
    const DisplayInfo narrow{1, std::nullopt, Rect(0, 0, 320, 480), 1};
    OverlaySession s = areaSession();
    s.pointer = {100, 100};
    // The 200 extra letters make the text far wider than the 320 points available, whatever the
    // exact font.
    s.failure = QStringLiteral("The capture could not be saved because ") + QString(200, u'x');
    const LegendModel m = OverlayLegend::model(s, narrow, 44);
    ASSERT_TRUE(m.hintBox);
    EXPECT_EQ(m.hint, s.failure); // the model keeps the whole text
    // The cut is made at the end, so the start of the message stays readable; hintLine is the
    // drawn text and hint the full one.
    EXPECT_TRUE(m.hintLine.endsWith(QStringLiteral("…")));
    EXPECT_TRUE(m.hintLine.startsWith(QStringLiteral("The capture")));
    EXPECT_GE(m.hintBox->minX(), 0);
    EXPECT_LE(m.hintBox->maxX(), 320);

    s.failure = QStringLiteral("Short.");
    // A text that fits is passed on unchanged, without the ellipsis.
    EXPECT_EQ(OverlayLegend::model(s, narrow, 44).hintLine, "Short.");
}

TEST(Legend, BoxHoldsBarHintAndShadow)
{
    OverlaySession s = areaSession();
    s.forceNewBatch = true;
    const LegendModel m = OverlayLegend::model(s, mainView, 828);
    const Rect box = m.box();
    EXPECT_TRUE(box.contains(m.bar));
    EXPECT_TRUE(box.contains(*m.hintBox));
    // The box has to include the shadow, which reaches 46 points below the bar: 872 + 46 = 918,
    // past the display's own bottom edge.
    EXPECT_EQ(box.maxY(), m.bar.maxY() + 36 + 10);
    // Above, the margin is only 26, since the same 10 points that add to it below are taken off
    // here: 794 - 26 = 768.
    EXPECT_EQ(box.minY(), m.hintBox->minY() - 36 + 10);
}

// ---- The slide

class Slide : public testing::Test
{
protected:
    // Time is handed to the slide, not read from a clock, so the tests choose each moment exactly.
    // The base of 1000 s is arbitrary; only differences count.
    Instant at(std::chrono::milliseconds ms) { return Instant(1000s) + ms; }
    LegendSlide slide;
};

TEST_F(Slide, BottomToTopInAFifthOfASecond)
{
    // With no previous position there is nothing to slide from, so the target is returned at once
    // and no run starts.
    EXPECT_EQ(slide.top(std::nullopt, 828, at(0ms), true), 828); // first model: no slide
    EXPECT_FALSE(slide.isRunning());
    // The call that sees a new target starts the run and returns the starting point, so the first
    // frame does not jump.
    EXPECT_EQ(slide.top(828, 44, at(0ms), true), 828);
    EXPECT_TRUE(slide.isRunning());
    double last = 828;
    // Stops at 180 ms, because at 200 the bar has arrived and would no longer be above 44.
    for (int ms = 20; ms < 200; ms += 20) {
        const double y = slide.top(last, 44, at(std::chrono::milliseconds(ms)), true);
        EXPECT_LT(y, last) << ms;
        EXPECT_GT(y, 44) << ms;
        // The bar is placed on whole points along the way too.
        EXPECT_EQ(y, std::round(y));
        last = y;
    }
    // Easing out: most of the way is done in the first half.
    slide.stop();
    (void)slide.top(828, 44, at(0ms), true);
    // 80% of the way from 828 to 44 is 627.2, so the bar has to be above 200.8 by now. The
    // position follows from the run's start and the time passed, although 828 is still given as
    // the current top.
    EXPECT_LT(slide.top(828, 44, at(100ms), true), 828 - (828 - 44) * 0.8);
    EXPECT_EQ(slide.top(828, 44, at(200ms), true), 44);
    EXPECT_FALSE(slide.isRunning());
    // Being at the target already must not start a run, or the slide would never come to rest.
    EXPECT_EQ(slide.top(44, 44, at(300ms), true), 44);
    EXPECT_FALSE(slide.isRunning());
}

TEST_F(Slide, JumpsWhenMotionIsNotAllowed)
{
    // The last argument says whether motion is allowed; without it the new target is taken in a
    // single step.
    EXPECT_EQ(slide.top(828, 44, at(0ms), false), 44);
    EXPECT_FALSE(slide.isRunning());
}

TEST_F(Slide, TargetChangingMidwayRestartsFromWhereTheBarIs)
{
    (void)slide.top(828, 44, at(0ms), true);
    const double mid = slide.top(828, 44, at(50ms), true);
    // The new target comes at the same instant as the last position, so the result has to equal
    // it: the bar turns round where it is.
    EXPECT_EQ(slide.top(mid, 828, at(50ms), true), mid);
    ASSERT_TRUE(slide.run());
    EXPECT_EQ(slide.run()->from, mid);
    EXPECT_EQ(slide.run()->to, 828);
    // The new run gets its own full 200 ms, counted from the change at 50 ms, so it ends at 250
    // and not at 200.
    EXPECT_EQ(slide.top(mid, 828, at(250ms), true), 828);
    EXPECT_FALSE(slide.isRunning());
}

} // namespace
