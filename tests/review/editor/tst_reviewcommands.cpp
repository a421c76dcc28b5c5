/*
 * Runs the review's commands on a real controller and checks them through the calls recorded by
 * f.link, the toast and the visibility of a plain window. Time moves through f.advance, so toast
 * lifetimes are tested to the millisecond without waiting. Copy and save are asynchronous and are
 * awaited by pumping events. The tests cover footer actions, discard and its undo, failed and
 * successful copies, toast expiry and the picker format.
 */
#include "review/reviewfixture.h"
#include "tray/controller/traytypes.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace {

using testsupport::ReviewFixture;
using testsupport::rectMark;
using namespace std::chrono_literals;

// Captures of one batch, the first open in review, shown in a stand-in window.
struct OpenBatch : ReviewFixture
{
    QWidget window;
    QList<QUuid> ids;

    // Needs at least one capture, because the first is loaded. The window is shown since the
    // review turns footer actions down while it is hidden.
    explicit OpenBatch(int captures)
    {
        for (int i = 0; i < captures; ++i)
            ids.append(file());
        controller->load(ids.first());
        controller->setWindow(&window);
        window.show();
    }

    [[nodiscard]] QString toast() const
    {
        return controller->feedback() ? controller->feedback()->text : QStringLiteral("none");
    }
};

} // namespace

TEST(ReviewFooter, TheReviewTakesItsOwnCaptureAlone)
{
    OpenBatch f(2);
    ReviewController &c = *f.controller;
    // Two captures are not the review's own one alone, so it declines and makes no copy call
    // itself.
    EXPECT_FALSE(c.handleFooter(TrayFooterAction::copy, f.ids));
    EXPECT_TRUE(f.link.callsNamed("copy").isEmpty());

    EXPECT_TRUE(c.handleFooter(TrayFooterAction::copy, {f.ids[0]}));
    // handleFooter returns before the copy has finished; the toast marks its end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.feedback().has_value(); }, 5000));
    EXPECT_EQ(f.toast(), "Copied");
    EXPECT_EQ(f.link.callsNamed("copy").first().ids, QList<QUuid>{f.ids[0]});

    c.setEditingText(true);
    EXPECT_FALSE(c.handleFooter(TrayFooterAction::discard, {f.ids[0]}))
        << "the tray discards; the review follows it";
    EXPECT_TRUE(f.link.callsNamed("discard").isEmpty());
    c.setEditingText(false);

    c.setClosing(true);
    EXPECT_FALSE(c.handleFooter(TrayFooterAction::save, {f.ids[0]}));
    // Reset first, so that the hidden window is the sole reason for the next refusal.
    c.setClosing(false);
    f.window.hide();
    EXPECT_FALSE(c.handleFooter(TrayFooterAction::save, {f.ids[0]}));
    EXPECT_TRUE(f.link.callsNamed("save").isEmpty());
}

TEST(ReviewDiscard, OpensTheNeighbourWithAnUndoWhileThePendingDiscardLasts)
{
    OpenBatch f(3);
    ReviewController &c = *f.controller;
    // The last of three is open, so there is no next capture and the discard falls back to the
    // previous one, now 2 of 2.
    c.load(f.ids[2]);
    c.discard();
    EXPECT_EQ(c.captureID(), f.ids[1]);
    EXPECT_EQ(f.toast(), "Discarded. Now 2 of 2.");
    ASSERT_TRUE(c.feedback());
    EXPECT_EQ(c.feedback()->actionTitle, std::optional(QStringLiteral("Undo")));
    EXPECT_EQ(f.link.callsNamed("reveal").last().ids, QList<QUuid>{f.ids[1]});
    EXPECT_FALSE(c.discardingHere());
    // One millisecond short of 30 s, then the last one, which pins the exact moment of expiry.
    f.advance(29999ms);
    EXPECT_TRUE(c.feedback().has_value());
    f.advance(1ms);
    EXPECT_FALSE(c.feedback().has_value()) << "the discard toast lasts 30 s";

    // Undo while the capture is still pending brings it back.
    c.discard();
    ASSERT_TRUE(c.feedbackAction);
    c.feedbackAction();
    EXPECT_EQ(f.link.callsNamed("undo").size(), 1);
    EXPECT_EQ(c.captureID(), f.ids[1]);
    EXPECT_FALSE(c.feedback().has_value());
}

TEST(ReviewDiscard, UndoAfterTheDiscardWasCommittedOnlyRemovesTheToast)
{
    OpenBatch f(3);
    ReviewController &c = *f.controller;
    // From the first of three the discard moves on to the next capture, which then counts as 1 of
    // 2.
    c.discard();
    EXPECT_EQ(c.captureID(), f.ids[1]);
    EXPECT_EQ(f.toast(), "Discarded. Now 1 of 2.");
    f.link.pending.clear(); // a merge in the tray committed it
    // With nothing pending there is nothing to bring back, so the action must skip the undo call
    // and just clear the toast.
    c.feedbackAction();
    EXPECT_TRUE(f.link.callsNamed("undo").isEmpty());
    EXPECT_EQ(c.captureID(), f.ids[1]);
    EXPECT_FALSE(c.feedback().has_value());
}

TEST(ReviewDiscard, TheOnlyCaptureClosesTheReviewWithoutAToast)
{
    OpenBatch f(1);
    ReviewController &c = *f.controller;
    c.discard();
    EXPECT_EQ(f.link.callsNamed("discard").size(), 1);
    // There is no neighbour to open, so the window closes and no toast is left behind.
    EXPECT_FALSE(f.window.isVisible());
    EXPECT_FALSE(c.feedback().has_value());
}

TEST(ReviewCopy, AFailedCopySaysNothingAndKeepsTheReviewOpen)
{
    OpenBatch f(1);
    ReviewController &c = *f.controller;
    f.link.copySucceeds = false;
    int shown = 0;
    c.showCopied = [&](const QImage &, double) { ++shown; };
    EXPECT_FALSE(testsupport::waitFor(c.copy()));
    EXPECT_FALSE(c.feedback().has_value());
    EXPECT_FALSE(testsupport::waitFor(c.copyAndClose()));
    // Both attempts reached the link, so the false results come from the failed copy and not from
    // an earlier refusal.
    EXPECT_EQ(f.link.callsNamed("copy").size(), 2);
    EXPECT_TRUE(f.window.isVisible());
    EXPECT_EQ(shown, 0);

    f.link.saveSucceeds = false;
    EXPECT_FALSE(testsupport::waitFor(c.save()));
    EXPECT_FALSE(c.feedback().has_value());
}

TEST(ReviewCopy, CopyAndCloseShowsTheMarkedUpImage)
{
    OpenBatch f(1);
    ReviewController &c = *f.controller;
    c.addMark(rectMark(Rect(10, 10, 50, 40), MarkColor::blue));
    std::optional<QImage> card;
    c.showCopied = [&](const QImage &image, double) { card = image; };
    EXPECT_TRUE(testsupport::waitFor(c.copyAndClose()));
    ASSERT_TRUE(card);
    EXPECT_EQ(card->size(), QSize(400, 300));
    // The rectangle spans x 10 to 60 and y 10 to 50, so (10, 30) lies halfway down its left edge.
    // The bare capture would be white there.
    EXPECT_NE(card->pixelColor(10, 30), QColor(Qt::white)) << "the rectangle's edge is drawn";
    EXPECT_FALSE(f.window.isVisible());
}

TEST(ReviewCopy, WaitsForTheMarksHandedToTheStore)
{
    OpenBatch f(1);
    ReviewController &c = *f.controller;
    const Mark mark = rectMark(Rect(10, 10, 50, 40));
    c.addMark(mark);
    // Without a write still under way, the wait would not be tested at all.
    ASSERT_GT(c.pendingStoreWrites(), 0);
    bool done = false;
    // The lambda outlives its coroutine, which reads the captures through it.
    auto copyThenNote = [&]() -> QCoro::Task<void> {
        co_await c.copy();
        done = true;
    };
    // A QCoro task runs at once up to its first suspension, so copy() has already begun when the
    // next line finds no copy call.
    auto copying = copyThenNote();
    EXPECT_TRUE(f.link.callsNamed("copy").isEmpty()) << "not before the write";
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
    const auto stored = f.stored(f.ids[0]);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->marks.size(), 1);
    EXPECT_EQ(f.link.callsNamed("copy").size(), 1);
}

TEST(ReviewFeedback, ANewerToastOutlivesTheOlderExpiry)
{
    OpenBatch f(1);
    ReviewController &c = *f.controller;
    EXPECT_TRUE(testsupport::waitFor(c.copy()));
    EXPECT_EQ(f.toast(), "Copied");
    f.advance(1s);
    EXPECT_TRUE(testsupport::waitFor(c.save()));
    EXPECT_EQ(f.toast(), "Saved");
    f.advance(2s);
    // Copied appeared at 0 s and Saved at 1 s. At 3 s the older expiry falls due and must not
    // remove the newer toast, which goes at 4 s.
    EXPECT_EQ(f.toast(), "Saved") << "3 s after Copied";
    f.advance(1s);
    EXPECT_EQ(f.toast(), "none") << "3 s after Saved";
}

TEST(ReviewPickerFormat, SetsTheSettingAndTheSelectedSwatch)
{
    OpenBatch f(1);
    ReviewController &c = *f.controller;
    Mark swatch = Mark::make(QUuid::createUuid(), Mark::Kind::Swatch{Point(20, 20), Point(40, 40), 0x5B6A8F}, MarkColor::red,
                             MarkWeight::medium);
    c.addMark(swatch);
    c.setSelectedMarkID(swatch.id);
    c.setPickerFormat(ColorFormat::rgb);
    EXPECT_EQ(c.pickerFormat(), ColorFormat::rgb);
    EXPECT_EQ(c.annotations().marks.first().colorFormat, std::optional(ColorFormat(ColorFormat::rgb)));
    c.setPickerFormat(ColorFormat::hex);
    EXPECT_EQ(c.annotations().marks.first().colorFormat, std::nullopt) << "hex is stored as absent";
    // A single undo returns the swatch to rgb, so the two format changes were not merged. The
    // setting itself is not undone: it is still hex after reopening.
    c.undo();
    EXPECT_EQ(c.annotations().marks.first().colorFormat, std::optional(ColorFormat(ColorFormat::rgb)))
        << "one undo step each";
    f.open();
    EXPECT_EQ(f.controller->pickerFormat(), ColorFormat::hex) << "the last choice is stored";
}
