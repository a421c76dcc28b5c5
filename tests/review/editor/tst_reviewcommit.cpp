/*
 * Checks what happens to an annotation edit once it is handed to the review controller: the value
 * in memory changes at once, an undo entry is recorded, and a write to the store is queued that
 * ends in a refresh call on the fixture's link. Captures are filed in a ReviewFixture, one is
 * loaded, and values derived from the filed one are committed. Stored records and link calls are
 * read only after settle(), because the writes finish later than commit() returns. Toast lifetimes
 * are stepped through with advance() instead of real waiting.
 */
#include "review/reviewfixture.h"

#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;

namespace {

using testsupport::ReviewFixture;
using testsupport::rectMark;

// The value with its first mark moved by (dx, dy).
Annotations moved(Annotations a, double dx, double dy = 0)
{
    // The parameter is a copy, so the caller's value stays usable as the reference for later
    // comparisons. Indexing needs at least one mark in the value.
    a.marks[0] = a.marks[0].offsetBy(dx, dy);
    return a;
}

} // namespace

TEST(ReviewCommit, AValueEqualAfterRebasingIsNoEdit)
{
    ReviewFixture f;
    Mark outside = rectMark(Rect(-20, 10, 10, 10));
    outside.reach = Rect(-20, 10, 10, 10);
    const QUuid id = f.file({100, 100}, 1, Annotations::make({outside}).rebased(Size{100, 100}));
    ReviewController &c = *f.controller;
    c.load(id);
    const QByteArray before = storefixtures::readFile(f.recordPath(id));
    QSignalSpy changed(&c, &ReviewController::annotationsChanged);

    Annotations shifted = c.annotations();
    // The mark and the image origin move by the same (7, 5), so their relative position is
    // unchanged. Commit rebases the value before comparing it, which brings it back to the one
    // already held.
    shifted.marks[0] = shifted.marks[0].offsetBy(7, 5);
    shifted.originalOrigin = c.annotations().imageOrigin() + Point{7, 5};
    c.commit(shifted);

    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(c.history().undo.isEmpty());
    EXPECT_EQ(c.pendingStoreWrites(), 0);
    f.settle();
    // Equal bytes alone would also result from writing the same value again, so the pending count
    // above and the missing refresh below rule out a needless write.
    EXPECT_EQ(storefixtures::readFile(f.recordPath(id)), before);
    EXPECT_TRUE(f.link.callsNamed("refresh").isEmpty());
}

TEST(ReviewCommit, AContinuousEditMakesOneUndoEntry)
{
    ReviewFixture f;
    const Annotations first = Annotations::make({rectMark(Rect(10, 10, 20, 20))});
    const QUuid id = f.file({200, 200}, 1, first);
    ReviewController &c = *f.controller;
    c.load(id);
    // The first commit after started pushes the undo entry and turns the state to recorded; the
    // commits that follow replace the value without pushing. Each offset is taken from first, so
    // the value ends at 5 and one undo goes back to 0, not to 4.
    c.setContinuousEdit(ContinuousEdit::started);
    for (int i = 1; i <= 5; ++i)
        c.commit(moved(first, i));
    EXPECT_EQ(c.continuousEdit(), ContinuousEdit::recorded);
    EXPECT_EQ(c.history().undo.size(), 1);
    c.undo();
    EXPECT_EQ(c.annotations(), first);
    EXPECT_EQ(c.continuousEdit(), ContinuousEdit::recorded) << "undo keeps the state";
    EXPECT_EQ(c.history().redo.size(), 1);

    // Ending the continuous edit makes the next commit an edit of its own. The undo above had
    // emptied the undo stack, so exactly one entry is expected afterwards.
    c.setContinuousEdit(ContinuousEdit::none);
    c.commit(moved(first, 0, 9));
    EXPECT_TRUE(c.history().redo.isEmpty()) << "a new edit after an undo empties redo";
    EXPECT_EQ(c.history().undo.size(), 1);
}

TEST(ReviewCommit, UndoAndRedoOnEmptyStacksDoNothing)
{
    ReviewFixture f;
    const QUuid id = f.file();
    ReviewController &c = *f.controller;
    c.load(id);
    // The spies are attached after load(), so signals sent while loading are not counted.
    QSignalSpy changed(&c, &ReviewController::annotationsChanged);
    QSignalSpy histories(&c, &ReviewController::historiesChanged);
    c.undo();
    c.redo();
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(histories.count(), 0);
    EXPECT_EQ(c.pendingStoreWrites(), 0);
}

TEST(ReviewCommit, UndoClearsASelectionWhoseMarkIsGoneAndNeverSelects)
{
    ReviewFixture f;
    const QUuid id = f.file();
    ReviewController &c = *f.controller;
    c.load(id);
    const Mark added = rectMark(Rect(10, 10, 20, 20));
    c.commit(Annotations::make({added}));
    c.setSelectedMarkID(added.id);
    c.undo();
    EXPECT_EQ(c.selectedMarkID(), std::nullopt);

    // Selection is not restored by the history. The redo brings the mark back, and undoing the
    // deletion does so again, yet the selection cleared by the first undo stays empty.
    c.redo();
    EXPECT_EQ(c.annotations().marks.size(), 1);
    c.commit(Annotations{}); // the deletion
    c.undo();
    EXPECT_EQ(c.annotations().marks.size(), 1);
    EXPECT_EQ(c.selectedMarkID(), std::nullopt);
}

TEST(ReviewCommit, TheImageStaysWhereItWasWhenTheCanvasGrows)
{
    ReviewFixture f;
    const Mark inside = rectMark(Rect(100, 100, 30, 20));
    const QUuid id = f.file({800, 600}, 1, Annotations::make({inside}));
    ReviewController &c = *f.controller;
    c.load(id);
    // No zoom has been set, so the view is at fit. The commit has to turn that into a fixed 0.5,
    // or the wider canvas would get a fit of its own and the picture would change size on screen.
    c.setFitZoom(0.5);
    Mark out = inside;
    out.kind = Mark::Kind::Rect{Rect(-40, 10, 30, 20)};
    // The reach is a field of its own that assigning the kind does not touch, so both are moved.
    out.reach = Rect(-40, 10, 30, 20);
    c.commit(Annotations::make({out}));
    // The mark starts 40 left of the image, so the canvas grows from 800 to 840 wide and the image
    // origin becomes (40, 0). The old centre (400, 300) turns into (440, 300), which is the same
    // point of the picture.
    EXPECT_EQ(c.annotations().originalOrigin, (Point{40, 0}));
    EXPECT_EQ(c.zoom(), 0.5);
    EXPECT_EQ(c.viewCentre(), (Point{440, 300}));
    EXPECT_EQ(c.rendered().size(), QSize(840, 600));
}

TEST(ReviewCommit, WritesLandInCommitOrderAndRefreshTheBatch)
{
    ReviewFixture f;
    const Annotations first = Annotations::make({rectMark(Rect(10, 10, 20, 20))});
    const QUuid a = f.file({300, 200}, 1, first);
    const QUuid b = f.file();
    const QUuid c = f.file();
    ReviewController &r = *f.controller;
    r.load(a);
    // Nothing settles between these commits, so up to 50 writes wait together. The stored value
    // must be the last one, and each write must still bring its own refresh.
    for (int i = 1; i <= 50; ++i)
        r.commit(moved(first, i));
    f.settle();
    EXPECT_EQ(f.stored(a), r.annotations());
    EXPECT_EQ(r.annotations(), moved(first, 50));
    const auto refreshes = f.link.callsNamed("refresh");
    ASSERT_EQ(refreshes.size(), 50);
    // The refresh names the whole batch in filing order, although only the first capture was
    // edited.
    EXPECT_EQ(refreshes.last().ids, (QList<QUuid>{a, b, c}));

    r.undo();
    f.settle();
    EXPECT_EQ(f.stored(a), moved(first, 49));
    r.redo();
    f.settle();
    EXPECT_EQ(f.stored(a), moved(first, 50));
    // Undo and redo are written like any other edit, so each adds one refresh to the 50.
    EXPECT_EQ(f.link.callsNamed("refresh").size(), 52);
    EXPECT_EQ(f.model->tray().captures.value(a).annotations, moved(first, 50));
}

TEST(ReviewCommit, TheRefreshHandsOverThePictureShownOnlyWhileItIsStillTheEditedCapture)
{
    for (const bool movedOn : {false, true}) {
        SCOPED_TRACE(movedOn ? "another capture loaded before the write landed" : "still shown");
        ReviewFixture f;
        const Annotations first = Annotations::make({rectMark(Rect(10, 10, 20, 20))});
        const QUuid a = f.file({300, 200}, 1, first);
        const QUuid b = f.file();
        ReviewController &r = *f.controller;
        r.load(a);
        // A QImage copy shares its data and keeps the cacheKey, so this one can later show whether
        // the very same image was handed over.
        const QImage shown = r.original();
        ASSERT_FALSE(shown.isNull());
        r.commit(moved(first, 3));
        // Loading before settle() changes the picture on show while the first capture's write is
        // still waiting.
        if (movedOn)
            r.load(b);
        f.settle();

        const auto refreshes = f.link.callsNamed("refresh");
        ASSERT_EQ(refreshes.size(), 1);
        // The refresh belongs to the capture that was edited, even when another one is open by
        // then.
        EXPECT_EQ(refreshes.first().current, a);
        ASSERT_EQ(f.link.refreshPictures.size(), 1);
        if (movedOn) {
            EXPECT_TRUE(f.link.refreshPictures.first().isNull()) << "the picture shown is b's";
        } else {
            // The tray's job would decode this same file: the same pixels, not a copy.
            EXPECT_EQ(f.link.refreshPictures.first().cacheKey(), shown.cacheKey());
        }
    }
}

TEST(ReviewCommit, AFailedWriteKeepsTheEditAndSaysSo)
{
    ReviewFixture f;
    const Annotations first = Annotations::make({rectMark(Rect(10, 10, 20, 20))});
    const QUuid id = f.file({300, 200}, 1, first);
    ReviewController &c = *f.controller;
    c.load(id);
    const QString folder = f.captureFolder(id);
    // Only paths under this capture's folder fail; other files can still be written. The lambda
    // holds its own copy of the folder because the local is destroyed before the fixture.
    f.files->failWrites([folder](const QString &path) { return path.startsWith(folder); });

    c.commit(moved(first, 5));
    f.settle();
    EXPECT_EQ(c.annotations(), moved(first, 5));
    EXPECT_EQ(c.history().undo.size(), 1);
    // The store keeps the old value while the editor keeps the new one, and the tray is still
    // refreshed once.
    EXPECT_EQ(f.stored(id), first);
    EXPECT_EQ(f.link.callsNamed("refresh").size(), 1);
    ASSERT_TRUE(c.feedback());
    EXPECT_TRUE(c.feedback()->text.startsWith(QStringLiteral("Could not save the edit: ")));
    EXPECT_TRUE(c.feedback()->text.contains(QStringLiteral("No space left on device")));
    // The toast lasts three seconds: still there at 2999 ms, gone at 3000 ms.
    f.advance(2999ms);
    EXPECT_TRUE(c.feedback());
    f.advance(1ms);
    EXPECT_FALSE(c.feedback());

    // The next good write stores the whole value.
    f.files->failWrites({});
    c.commit(moved(first, 6));
    f.settle();
    EXPECT_EQ(f.stored(id), moved(first, 6));
}

TEST(ReviewCommit, AnOlderToastsExpiryLeavesANewerOne)
{
    ReviewFixture f;
    ReviewController &c = *f.controller;
    bool acted = false;
    c.showFeedback(QStringLiteral("Could not save the edit: full"), QStringLiteral("Undo"), [&] { acted = true; });
    ASSERT_TRUE(c.feedbackAction);
    f.advance(1s);
    c.showFeedback(QStringLiteral("Saved"));
    EXPECT_FALSE(c.feedbackAction) << "the previous action is dropped";
    // The clock is now at 3 s, when the first toast was due to expire. The second was shown at 1 s
    // and so lasts until 4 s; the first one's expiry must not take it away.
    f.advance(2s);
    ASSERT_TRUE(c.feedback());
    EXPECT_EQ(c.feedback()->text, QStringLiteral("Saved"));
    f.advance(1s);
    EXPECT_FALSE(c.feedback());
    EXPECT_FALSE(acted);
}

TEST(ReviewCommit, HistoriesOutliveLeavingACapture)
{
    ReviewFixture f;
    const Annotations first = Annotations::make({rectMark(Rect(10, 10, 20, 20))});
    const QUuid a = f.file({300, 200}, 1, first);
    const QUuid b = f.file();
    ReviewController &c = *f.controller;
    c.load(a);
    c.commit(moved(first, 1));
    c.commit(moved(first, 2));
    f.settle();
    // Histories are kept per capture. The commit on the second capture goes on its own stack and
    // leaves the two entries of the first untouched.
    c.load(b);
    c.commit(Annotations::make({rectMark(Rect(1, 1, 5, 5))}));
    f.settle();
    c.load(a);
    EXPECT_EQ(c.annotations(), moved(first, 2));
    c.undo();
    EXPECT_EQ(c.annotations(), moved(first, 1));
    c.undo();
    EXPECT_EQ(c.annotations(), first);
    // Two commits made two entries, so this third undo finds the stack empty and leaves the filed
    // value in place.
    c.undo();
    EXPECT_EQ(c.annotations(), first);
    f.settle();
    EXPECT_EQ(f.stored(a), first);
}

TEST(ReviewCommit, WithoutAnOpenCaptureACommitStaysInMemory)
{
    ReviewFixture f;
    ReviewController &c = *f.controller;
    const Annotations value = Annotations::make({rectMark(Rect(1, 1, 5, 5))});
    // With no capture loaded there is no id to file a history or a record under, so only the value
    // in memory changes.
    c.commit(value);
    EXPECT_EQ(c.annotations(), value);
    EXPECT_TRUE(c.histories().isEmpty());
    EXPECT_EQ(c.pendingStoreWrites(), 0);
    EXPECT_TRUE(f.link.calls.isEmpty());
}
