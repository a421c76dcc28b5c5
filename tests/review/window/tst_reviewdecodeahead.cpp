// Pictures decoded before the review opens: the open shows the one decoded
// ahead, and only while it is still the capture's stored picture; a capture
// edited, discarded or replaced meanwhile is read afresh, and a decode still
// under way when the capture changes is not shown either.
#include "export/imageencoder.h"
#include "export/imagereading.h"
#include "menubar/copiedmessage.h"
#include "review/canvas/canvasview.h"
#include "review/reviewfixture.h"
#include "review/window/reviewhostingview.h"
#include "review/window/reviewhudwindow.h"
#include "review/window/reviewview.h"
#include "support/spinuntil.h"
#include "ui/motion.h"

#include <QSaveFile>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

using testsupport::ReviewFixture;

// Two captures of one batch, A white and B grey, in a window that shows at
// once (no compositor, no motion).
struct DecodeAhead : ReviewFixture, testing::Test
{
    QUuid a;
    QUuid b;

    DecodeAhead()
    {
        CopiedMessageController::setCompositingOverride(false);
        platform.virtualWorkspace().setReduceMotion(true);
        Motion::useWorkspace(&platform.virtualWorkspace());
        const PlatformDisplay d = testsupport::virtualDisplay({0, 0, 1280, 800}, {0, 25, 1280, 775});
        link.screen = TrayScreen{d, d.visibleFrame()};
        a = file({400, 300}, 1, std::nullopt, false, Qt::white);
        b = file({400, 300}, 1, std::nullopt, false, Qt::gray);
    }
    ~DecodeAhead() override
    {
        settle();
        controller.reset();
        Motion::useWorkspace(nullptr);
        CopiedMessageController::setCompositingOverride(std::nullopt);
    }

    [[nodiscard]] QString originalPath(const QUuid &id) const
    {
        return captureFolder(id) + QStringLiteral("/original.png");
    }
    // The capture's stored picture as a fresh decode gives it.
    [[nodiscard]] QImage stored(const QUuid &id) const
    {
        auto image = ImageReading::read(originalPath(id));
        return image ? *image : QImage();
    }
    // Waits until the capture's picture decoded ahead is there.
    bool decoded(const QUuid &id)
    {
        return testsupport::spinUntil([&] { return !controller->decodedAhead().peek(id).isNull(); });
    }
    // Replaces the stored picture as a new file under the same name.
    void replaceOriginal(const QUuid &id, QColor fill)
    {
        QImage image(400, 300, QImage::Format_RGB32);
        image.fill(fill);
        QSaveFile out(originalPath(id));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(*ImageEncoder::encode(image, ImageFormat::png, 1, 0.9));
        ASSERT_TRUE(out.commit());
    }

    // Opens the review on a capture as the tray does; what it shows.
    QImage openAndShow(const QUuid &capture)
    {
        controller->open(capture);
        EXPECT_TRUE(controller->hudWindow()->isVisible());
        return controller->original();
    }
    // The canvas as the window draws it, at the picture's middle.
    QColor shownMiddle()
    {
        ReviewView *view = controller->hudWindow()->findChild<ReviewHostingView *>()->view();
        view->resize(controller->hudWindow()->size());
        view->relayout();
        auto *canvas = qobject_cast<CanvasView *>(controller->canvasView());
        const QImage grab = canvas->grab().toImage();
        const QPointF middle = canvas->imageRect().toQt().center() * grab.devicePixelRatio();
        return grab.pixelColor(middle.toPoint());
    }
};

TEST_F(DecodeAhead, TheOpenShowsThePictureDecodedAheadWhichEqualsTheStoredOne)
{
    controller->expectOpen(b);
    ASSERT_TRUE(decoded(b));
    const QImage ahead = controller->decodedAhead().peek(b);
    const QImage shown = openAndShow(b);
    EXPECT_EQ(shown.cacheKey(), ahead.cacheKey()) << "read again instead";
    EXPECT_EQ(shown, stored(b));
    EXPECT_EQ(shownMiddle(), QColor(Qt::gray));
    // Kept for the next open, sharing its pixels with the shown one.
    controller->closeAtOnce();
    EXPECT_TRUE(controller->original().isNull());
    EXPECT_EQ(openAndShow(b).cacheKey(), ahead.cacheKey());
    controller->closeAtOnce();
}

TEST_F(DecodeAhead, AnOpenWhileTheDecodeIsUnderWayWaitsForIt)
{
    controller->expectOpen(a);
    controller->expectOpen(b);  // queued behind A on the one worker
    const QImage shown = openAndShow(b);
    EXPECT_EQ(shown, stored(b));
    EXPECT_EQ(shown.cacheKey(), controller->decodedAhead().peek(b).cacheKey());
    controller->closeAtOnce();
}

// What changes the capture between the decode and the open.
struct Change
{
    const char *name;
    std::function<void(DecodeAhead &)> change;
    bool fileReplaced; // the open must then show the new picture
};

class DecodeAheadChange : public DecodeAhead, public testing::WithParamInterface<Change>
{
};

TEST_P(DecodeAheadChange, DropsThePictureAndTheOpenShowsWhatIsStoredNow)
{
    for (const bool underWay : {false, true}) {
        SCOPED_TRACE(underWay ? "while decoding" : "once decoded");
        // The newest capture, which the change picks.
        const QUuid id = file({400, 300}, 1, std::nullopt, false, Qt::gray);
        controller->expectOpen(id);
        if (!underWay) {
            ASSERT_TRUE(decoded(id));
        }
        const QImage before = controller->decodedAhead().peek(id);
        GetParam().change(*this);
        if (GetParam().name == std::string("discarded")) {
            EXPECT_FALSE(controller->decodedAhead().held().contains(id));
            continue;
        }
        const QImage shown = openAndShow(id);
        EXPECT_EQ(shown, stored(id));
        if (!before.isNull()) {
            EXPECT_NE(shown.cacheKey(), before.cacheKey()) << "the picture decoded before the change was shown";
        }
        if (GetParam().fileReplaced) {
            EXPECT_EQ(QColor(shown.pixel(10, 10)), QColor(Qt::blue));
            EXPECT_EQ(shownMiddle(), QColor(Qt::blue));
        }
        controller->closeAtOnce();
    }
}

// The capture changed is always the newest one filed.
QUuid newestFiled(const DecodeAhead &t)
{
    const auto &captures = t.model->tray().captures;
    return std::max_element(captures.cbegin(), captures.cend(), [](const CaptureRecord &x, const CaptureRecord &y) {
               return x.takenAt < y.takenAt;
           })->id;
}

INSTANTIATE_TEST_SUITE_P(
    All, DecodeAheadChange,
    testing::Values(
        Change{"replaced", [](DecodeAhead &t) { t.replaceOriginal(newestFiled(t), Qt::blue); }, true},
        Change{"edited",
               [](DecodeAhead &t) {
                   const Annotations marks = Annotations::make({testsupport::rectMark(Rect(10, 10, 40, 30))});
                   EXPECT_TRUE(testsupport::waitFor(t.model->setAnnotations(marks, newestFiled(t))).ok);
               },
               false},
        Change{"discarded", [](DecodeAhead &t) { t.controller->trayDidDiscard({newestFiled(t)}); }, false}),
    [](const testing::TestParamInfo<Change> &info) { return std::string(info.param.name); });

TEST_F(DecodeAhead, AtMostTwoPicturesAreKeptAndTheQuietReleaseTakesThem)
{
    const QUuid c = file({400, 300}, 1, std::nullopt, false, Qt::red);
    controller->expectOpen(a);
    controller->expectOpen(b);
    controller->expectOpen(c);
    EXPECT_EQ(controller->decodedAhead().held(), (QList<QUuid>{c, b}));
    ASSERT_TRUE(decoded(b));
    ASSERT_TRUE(decoded(c));
    // Opened and closed: kept for the next open, until the quiet release.
    EXPECT_EQ(openAndShow(b), stored(b));
    controller->closeAtOnce();
    controller->releaseDecodedAhead();
    EXPECT_TRUE(controller->decodedAhead().held().isEmpty());
    // A decode under way at the release is not kept either.
    controller->expectOpen(a);
    controller->releaseDecodedAhead();
    EXPECT_TRUE(controller->decodedAhead().held().isEmpty());
    EXPECT_EQ(openAndShow(a), stored(a));
    controller->closeAtOnce();
}

// A pointer resting on the tray after the quiet release must not keep 5K
// pictures for good: what was decoded ahead, and what a reopen would show
// again, goes a quiet period after it was last wanted, though never while
// the window shows it.
TEST_F(DecodeAhead, PicturesGoAQuietPeriodAfterTheyWereLastWantedWithTheWindowClosed)
{
    using namespace std::chrono_literals;
    controller->setDecodedAheadLifetime(60s);
    controller->expectOpen(b);
    ASSERT_TRUE(decoded(b));
    advance(50s);
    controller->expectOpen(a);  // wanted again: the time starts afresh
    ASSERT_TRUE(decoded(a));
    advance(50s);
    EXPECT_EQ(controller->decodedAhead().held(), (QList<QUuid>{a, b}));
    advance(11s);
    EXPECT_TRUE(controller->decodedAhead().held().isEmpty());

    (void)openAndShow(b);
    const QImage shown = controller->rendered();
    advance(120s);
    EXPECT_TRUE(controller->decodedAhead().held().contains(b)) << "let go while shown";
    controller->closeAtOnce();
    advance(50s);
    (void)openAndShow(b);
    EXPECT_EQ(controller->rendered().cacheKey(), shown.cacheKey()) << "a reopen within the time draws anew";
    controller->closeAtOnce();
    advance(61s);
    EXPECT_TRUE(controller->decodedAhead().held().isEmpty());
    (void)openAndShow(b);
    EXPECT_NE(controller->rendered().cacheKey(), shown.cacheKey()) << "the last render was kept past the time";
    EXPECT_EQ(controller->original(), stored(b));
    controller->closeAtOnce();
}

// What may change between two opens of one capture (a picture mark and a
// step mark, second in its batch): the second open draws what a review
// loading it afresh draws, and draws anew only when something changed.
struct Between
{
    const char *name;
    std::function<void(DecodeAhead &, const QUuid &capture)> change;
    bool drawsAgain;
};

class DecodeAheadReopen : public DecodeAhead, public testing::WithParamInterface<Between>
{
public:
    static Mark layerMark()
    {
        return Mark::make(QUuid::createUuid(),
                          Mark::Kind::Image{Rect(200, 100, 40, 40), QStringLiteral("layer-1.png"), false},
                          MarkColor::ink, MarkWeight::medium);
    }
    void writeLayer(const QUuid &capture, QColor fill)
    {
        QImage layer(40, 40, QImage::Format_RGB32);
        layer.fill(fill);
        QSaveFile out(captureFolder(capture) + QStringLiteral("/layer-1.png"));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(*ImageEncoder::encode(layer, ImageFormat::png, 1, 0.9));
        ASSERT_TRUE(out.commit());
    }
};

TEST_P(DecodeAheadReopen, DrawsWhatAFreshLoadDraws)
{
    const QUuid id = file({400, 300}, 1, Annotations::make({layerMark(), testsupport::stepMark({60, 60})}));
    writeLayer(id, Qt::blue);
    (void)openAndShow(id);
    const QImage before = controller->rendered();
    ASSERT_EQ(QColor(before.pixel(220, 120)), QColor(Qt::blue));
    controller->closeAtOnce();

    GetParam().change(*this, id);
    (void)openAndShow(id);
    const QImage after = controller->rendered();
    ReviewController fresh(*model, link, nullptr, files);
    fresh.load(id);
    EXPECT_EQ(after, fresh.rendered());
    EXPECT_EQ(controller->base(), fresh.base());
    if (GetParam().drawsAgain) {
        EXPECT_NE(after.cacheKey(), before.cacheKey());
    } else {
        EXPECT_EQ(after.cacheKey(), before.cacheKey()) << "drawn anew though nothing changed";
    }
    controller->closeAtOnce();
}

INSTANTIATE_TEST_SUITE_P(
    All, DecodeAheadReopen,
    testing::Values(
        Between{"nothing", [](DecodeAhead &, const QUuid &) {}, false},
        Between{"layerPictureReplaced",
                [](DecodeAhead &t, const QUuid &id) {
                    static_cast<DecodeAheadReopen &>(t).writeLayer(id, Qt::red);
                },
                true},
        Between{"marksEdited",
                [](DecodeAhead &t, const QUuid &id) {
                    const Annotations marks = Annotations::make(
                        {DecodeAheadReopen::layerMark(), testsupport::rectMark(Rect(20, 20, 60, 40))});
                    EXPECT_TRUE(testsupport::waitFor(t.model->setAnnotations(marks, id)).ok);
                },
                true},
        Between{"anEarlierCaptureGainsAStep",
                [](DecodeAhead &t, const QUuid &) {
                    const Annotations marks = Annotations::make({testsupport::stepMark({30, 30})});
                    EXPECT_TRUE(testsupport::waitFor(t.model->setAnnotations(marks, t.a)).ok);
                },
                true},
        Between{"quietRelease", [](DecodeAhead &t, const QUuid &) { t.controller->releaseDecodedAhead(); }, true}),
    [](const testing::TestParamInfo<Between> &info) { return std::string(info.param.name); });

} // namespace
