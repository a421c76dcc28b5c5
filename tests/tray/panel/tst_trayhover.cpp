// The hover preview on the virtual clock: when it shows and hides, what keeps
// it away, where it opens, and its Space hot key.
#include "../controller/exportfixture.h"

#include "app/animations.h"
#include "tray/panel/trayhostingview.h"
#include "tray/panel/traypanel.h"
#include "tray/panel/traypreviewpanel.h"
#include "tray/views/trayscene.h"

using namespace exportfixture;
using namespace std::chrono_literals;

namespace {

// The two frames do not touch: the first ends at y 130 and the second starts at y 140. Going from
// one to the other is therefore a leave followed by an enter.
const QRectF kFrame(20, 70, 100, 60);
const QRectF kNext(20, 140, 100, 60);
const KeyCombo kSpace{49, {}};

// A shown tray at the right edge with two captures.
class TrayHover : public ExportTest
{
public:
    TrayHover()
    {
        // A switch for the whole program rather than a member, so the destructor turns it back on
        // for the tests that follow.
        setAnimationsEnabled(false);
        first = file();
        second = file();
        tray().openReview = [this](const QUuid &id) { reviewed.append(id); };
        tray().show();
    }
    ~TrayHover() override { setAnimationsEnabled(true); }

    // Speaks to the controller directly, with no mouse event and no view. That the view's signal
    // leads to the same place is checked on its own further down.
    void enter(const QUuid &c, const QRectF &frame = kFrame) { tray().hoverChanged(c, frame); }
    // No frame means that the pointer has left the thumbnail.
    void leave(const QUuid &c) { tray().hoverChanged(c, std::nullopt); }
    // Null as long as the controller has no preview panel. expectHidden() accepts that,
    // expectShown() does not.
    [[nodiscard]] TrayPreviewPanel *preview() { return qobject_cast<TrayPreviewPanel *>(tray().previewPanel()); }
    // The Space hot key as the system holds it.
    [[nodiscard]] bool spaceRegistered() const
    {
        // The registry also holds other keys of the tray, such as the dock keys, so both the
        // signature and the combo have to match.
        for (const auto &[id, combo] : hotKeys.registered()) {
            if (id.signature == TrayController::previewKeysSignature && combo == kSpace)
                return true;
        }
        return false;
    }
    void expectShown(const QUuid &c)
    {
        EXPECT_EQ(tray().previewID(), c);
        // ASSERT_NE returns from this helper only; the test that called it goes on.
        ASSERT_NE(preview(), nullptr);
        EXPECT_TRUE(preview()->isVisible());
        EXPECT_EQ(preview()->capture(), c);
        EXPECT_TRUE(spaceRegistered());
    }
    void expectHidden()
    {
        EXPECT_EQ(tray().previewID(), std::nullopt);
        // A panel that was never made and one that was made and hidden both count as hidden.
        EXPECT_TRUE(!preview() || !preview()->isVisible());
        EXPECT_FALSE(spaceRegistered());
    }

    using ExportTest::advance;
    using TrayTest::platform;
    using TrayTest::tray;

    QUuid first, second;
    QList<QUuid> reviewed;
};

} // namespace

TEST_F(TrayHover, ShowsFiftyMillisecondsAfterThePointerEnters)
{
    enter(first);
    // 49 ms and then 1 ms pin the delay from both sides: nothing yet at 49, shown at exactly 50.
    advance(49ms);
    expectHidden();
    advance(1ms);
    expectShown(first);
    EXPECT_EQ(tray().previewKeys().registeredIds(), QStringList{QStringLiteral("space")});
}

TEST_F(TrayHover, LeavingBeforeThenShowsNothing)
{
    enter(first);
    advance(30ms);
    leave(first);
    // Goes far past the 50 ms at which the show was due, so a show still pending after the leave
    // would turn up here.
    advance(1s);
    expectHidden();
}

TEST_F(TrayHover, LeavingHidesAfterSixtyMilliseconds)
{
    enter(first);
    advance(50ms);
    leave(first);
    // As for showing, 59 ms and 1 ms pin the hide at exactly 60 ms after the leave.
    advance(59ms);
    expectShown(first);
    advance(1ms);
    expectHidden();
}

TEST_F(TrayHover, MovingStraightOntoTheNextThumbnailReplacesItAtOnce)
{
    enter(first);
    advance(50ms);
    leave(first);
    // No time passes between the leave and this enter, so the second preview cannot have come from
    // the usual 50 ms wait.
    enter(second, kNext);
    expectShown(second);
    // The leave of the first thumbnail had a hide due after 60 ms. It must not take down the
    // second one's preview.
    advance(1s);
    // The dock keys share the registry, so their number is added to the one Space key.
    expectShown(second);
    // One registration of the key, not two.
    EXPECT_EQ(hotKeys.registered().size(), 1u + tray().dockKeys().registeredIds().size());
}

struct ReturnCase
{
    const char *name;
    // Time between the end of one preview and the next enter.
    Duration after;
    // Whether the next preview shows without the 50 ms wait.
    bool atOnce;
};

class HoverReturn : public TrayHover, public testing::WithParamInterface<ReturnCase>
{
};

TEST_P(HoverReturn, ComingBackSoonAfterAPreviewShowsAtOnce)
{
    enter(first);
    advance(50ms);
    // Ends the preview now instead of 60 ms after a leave, so that the time in the case counts
    // from a known moment.
    tray().hidePreview();
    advance(GetParam().after);
    enter(second, kNext);
    // After 300 ms the preview is there with no further time; after 600 ms the full 50 ms wait
    // applies again. The limit lies somewhere between the two and is not pinned here.
    if (GetParam().atOnce) {
        expectShown(second);
        return;
    }
    expectHidden();
    advance(50ms);
    expectShown(second);
}

INSTANTIATE_TEST_SUITE_P(Return, HoverReturn,
                         testing::Values(ReturnCase{"ThreeTenthsLater", 300ms, true},
                                         ReturnCase{"SixTenthsLater", 600ms, false}),
                         [](const testing::TestParamInfo<ReturnCase> &info) { return info.param.name; });

struct BusyCase
{
    const char *name;
    // A plain function pointer, so the lambdas capture nothing and reach the fixture through their
    // argument. That is why the fixture makes platform and tray public.
    void (*busy)(TrayHover &);
};

class HoverBusy : public TrayHover, public testing::WithParamInterface<BusyCase>
{
};

TEST_P(HoverBusy, ABusyPointerShowsNothing)
{
    // The pointer has to be busy before it enters: the case is about a hover that starts in that
    // state.
    GetParam().busy(*this);
    enter(first);
    advance(1s);
    expectHidden();
}

INSTANTIATE_TEST_SUITE_P(
    Busy, HoverBusy,
    testing::Values(
        BusyCase{"AButtonHeld", [](TrayHover &t) { t.platform->virtualInput().setPressedButtons(Qt::LeftButton); }},
        BusyCase{"TheStartBatchSheetOpen", [](TrayHover &t) { t.tray().showSheet(TraySheet::startBatch()); }},
        BusyCase{"TheDiscardAllSheetOpen", [](TrayHover &t) { t.tray().showSheet(TraySheet::discardAll()); }},
        BusyCase{"ADragRunning", [](TrayHover &t) { t.tray().setDrag(TrayDrag::ofCaptures({t.first})); }}),
    [](const testing::TestParamInfo<BusyCase> &info) { return info.param.name; });

TEST_F(TrayHover, SpaceOpensThePreviewedCaptureAndGivesTheKeyBack)
{
    enter(first);
    advance(50ms);
    ASSERT_TRUE(spaceRegistered());
    EXPECT_TRUE(hotKeys.press(kSpace));
    EXPECT_EQ(reviewed, QList<QUuid>{first});
    expectHidden();
    // Without a preview the key is not the tray's.
    EXPECT_FALSE(hotKeys.press(kSpace));
    EXPECT_EQ(reviewed.size(), 1);
}

TEST_F(TrayHover, ThePreviewOpensBesideTheCardLevelWithTheThumbnail)
{
    TrayPanel &panel = tray().panel();
    // Half way down the display, where the preview has room to centre on it.
    const QPoint origin = panel.geometry().topLeft();
    // Frames are given in the panel's coordinates. Taking off the panel's top here puts the frame
    // at y 450 on the display once the origin is added back, with its centre at 480.
    const QRectF frame(40, 450 - origin.y(), 100, 60);
    enter(first, frame);
    advance(50ms);
    ASSERT_NE(preview(), nullptr);
    const QRectF anchor = frame.translated(origin);
    const Rect card = panel.cardInWindow();
    EXPECT_NEAR(preview()->previewFrame().center().y(), anchor.center().y(), 0.5);
    // The card is in the panel's coordinates and the preview in the display's, so the panel's
    // origin is added before they are compared.
    EXPECT_LE(preview()->previewFrame().right(), card.minX() + origin.x()) << "left of a right-docked card";
}

// The review decodes that capture's picture meanwhile: a double click comes
// at least a press later.
TEST_F(TrayHover, ThePointerEnteringAThumbnailTellsTheReviewAtOnce)
{
    QList<QUuid> expected;
    tray().expectReview = [&](const QUuid &id) { expected.append(id); };
    enter(first);
    // Checked before any time passes, so the call cannot be waiting for the preview's 50 ms.
    EXPECT_EQ(expected, QList<QUuid>{first});
    leave(first);
    advance(100ms);
    enter(second, kNext);
    // Two ids and no more: leaving the first thumbnail made no call.
    EXPECT_EQ(expected, (QList<QUuid>{first, second}));
}

TEST_F(TrayHover, TheThumbnailsOfTheTraysViewReachTheController)
{
    auto *scene = new TrayScene(tray());
    tray().panel().hosting().setContent(scene);
    // Emitted by hand. The preview can only follow if the signal of a scene set as content is
    // passed on to the controller.
    emit scene->thumbHovered(second, kFrame);
    advance(50ms);
    expectShown(second);
    emit scene->thumbHovered(second, std::nullopt);
    advance(60ms);
    expectHidden();
}

TEST_F(TrayHover, HidingTheTrayHidesThePreview)
{
    enter(first);
    advance(50ms);
    // No time is advanced after this, so the preview goes with the tray and does not wait for the
    // 60 ms of a leave.
    tray().hide(true);
    expectHidden();
}
