// Pictures decoded before the review opens: the open shows the one decoded
// ahead, and only while it is still the capture's stored picture; a capture
// edited, discarded or replaced meanwhile is read afresh, and a decode still
// under way when the capture changes is not shown either.
#include "export/imagecompare.h"
#include "export/imageencoder.h"
#include "export/imagereading.h"
#include "menubar/copiedmessage.h"
#include "review/canvas/canvasview.h"
#include "review/reviewfixture.h"
#include "review/window/reviewhostingview.h"
#include "review/window/reviewhudwindow.h"
#include "review/window/reviewview.h"
#include "support/e2eprocess.h"
#include "support/spinuntil.h"
#include "ui/motion.h"

#include <QSaveFile>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

using testsupport::ReviewFixture;

constexpr char kScaleVariable[] = "TOBRINEL_DECODE_AHEAD_SCALE_CHILD";

struct DecodeAhead;
QUuid newestFiled(const DecodeAhead &t);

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
    // The canvas as the window draws it.
    QImage grabCanvas()
    {
        ReviewView *view = controller->hudWindow()->findChild<ReviewHostingView *>()->view();
        view->resize(controller->hudWindow()->size());
        view->relayout();
        return controller->canvasView()->grab().toImage();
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

// The launch's warm-up goes on from the newest capture's picture decoded
// ahead: it draws the marks on a worker and the canvas reduces the result to
// the window's fit, so that the first open of that capture draws nothing
// anew, not even the zoom button's label. It shows what an open that draws
// shows, pixel for pixel.
TEST_F(DecodeAhead, TheWarmUpDrawsTheNewestCaptureAheadAndItsFirstOpenDrawsNothingAnew)
{
    using namespace std::chrono_literals;
    const Annotations marks = Annotations::make(
        {testsupport::rectMark(Rect(300, 200, 1200, 700)), testsupport::stepMark({1800, 1100})});
    const QUuid id = file({2400, 1600}, 2, marks, false, Qt::gray);
    controller->warmUp();
    advance(0ms);
    ASSERT_TRUE(testsupport::spinUntil([&] { return !controller->isWarmingUp(); }));
    auto *canvas = qobject_cast<CanvasView *>(controller->canvasView());
    ASSERT_NE(canvas, nullptr);
    ASSERT_EQ(canvas->devicePixelRatioF(), qEnvironmentVariableIsSet(kScaleVariable) ? 2 : 1);
    EXPECT_FALSE(controller->hudWindow()->isVisible());
    EXPECT_TRUE(controller->rendered().isNull());
    const QImage ahead = controller->keptRender();
    ASSERT_FALSE(ahead.isNull()) << "nothing drawn ahead";
    EXPECT_EQ(canvas->painter().reducedKey(), ahead.cacheKey()) << "not reduced ahead";
    const int reductions = canvas->painter().reductionsMade();
    const QString label = controller->zoomLabel();

    (void)openAndShow(id);
    EXPECT_EQ(controller->rendered().cacheKey(), ahead.cacheKey()) << "drawn anew at the open";
    const QImage shown = grabCanvas();
    EXPECT_EQ(canvas->painter().reductionsMade(), reductions) << "reduced anew at the open";
    EXPECT_EQ(controller->zoomLabel(), label);
    controller->closeAtOnce();

    // Drawn at the open instead, after the quiet release: the same pixels.
    controller->releaseDecodedAhead();
    EXPECT_EQ(canvas->painter().reducedBytes(), 0);
    (void)openAndShow(id);
    EXPECT_NE(controller->rendered().cacheKey(), ahead.cacheKey());
    EXPECT_EQ(controller->rendered(), ahead);
    EXPECT_EQ(testsupport::pixelsDiffering(shown, grabCanvas(), 0), 0);
    controller->closeAtOnce();
}

// Qt reads QT_SCALE_FACTOR once, at start: the same in a child process of
// this program at a display scale of 2.
TEST(DecodeAheadAtScaleTwo, TheWarmUpDrawsTheNewestCaptureAheadAndItsFirstOpenDrawsNothingAnew)
{
    if (qEnvironmentVariableIsSet(kScaleVariable))
        GTEST_SKIP() << "the child itself";
    testsupport::ChildProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    env.insert(QString::fromLatin1(kScaleVariable), QStringLiteral("1"));
    const char *name = "DecodeAhead.TheWarmUpDrawsTheNewestCaptureAheadAndItsFirstOpenDrawsNothingAnew";
    ASSERT_TRUE(child.startTestProgram(env, QString::fromLatin1(name)));
    ASSERT_TRUE(child.waitForFinished(280000)) << child.output().toStdString();
    const QByteArray output = child.output();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QByteArray("[       OK ] ") + name)) << "did not pass at scale 2:\n"
                                                                      << output.toStdString();
}

// What the warm-up draws ahead is let go by the quiet release, also when the
// release comes while it draws; an open while it draws shows its own render,
// which stays the one kept. The warm-up ends in each case.
struct Meanwhile
{
    const char *name;
    std::function<void(DecodeAhead &)> during;
    bool opened;
};

class DecodeAheadWarmUp : public DecodeAhead, public testing::WithParamInterface<Meanwhile>
{
};

TEST_P(DecodeAheadWarmUp, TheQuietReleaseOrAnOpenWhileItDrawsLeavesNothingDrawnAheadKept)
{
    using namespace std::chrono_literals;
    const QUuid id = file({2400, 1600}, 1, Annotations::make({testsupport::rectMark(Rect(100, 100, 400, 300))}));
    controller->warmUp();
    GetParam().during(*this);
    advance(0ms);
    ASSERT_TRUE(testsupport::spinUntil([&] { return !controller->isWarmingUp(); }));
    auto *canvas = qobject_cast<CanvasView *>(controller->canvasView());
    if (GetParam().opened) {
        EXPECT_EQ(controller->captureID(), a);
        EXPECT_EQ(controller->keptRender().cacheKey(), controller->rendered().cacheKey());
        controller->closeAtOnce();
    } else {
        EXPECT_TRUE(controller->keptRender().isNull());
        EXPECT_EQ(canvas->painter().reducedBytes(), 0);
    }
    (void)openAndShow(id);
    ReviewController fresh(*model, link, nullptr, files);
    fresh.load(id);
    EXPECT_EQ(controller->rendered(), fresh.rendered());
    controller->closeAtOnce();
}

INSTANTIATE_TEST_SUITE_P(
    All, DecodeAheadWarmUp,
    testing::Values(Meanwhile{"quietRelease", [](DecodeAhead &t) { t.controller->releaseDecodedAhead(); }, false},
                    // Most often while the marks are drawn on the worker.
                    Meanwhile{"quietReleaseOnceDecoded",
                              [](DecodeAhead &t) {
                                  const QUuid newest = newestFiled(t);
                                  ASSERT_TRUE(t.decoded(newest));
                                  QCoreApplication::processEvents();
                                  t.controller->releaseDecodedAhead();
                              },
                              false},
                    Meanwhile{"opened", [](DecodeAhead &t) { (void)t.openAndShow(t.a); }, true}),
    [](const testing::TestParamInfo<Meanwhile> &info) { return std::string(info.param.name); });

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
    // Makes the change, then opens the capture: it shows what a review
    // loading it afresh shows, and `before` only when nothing changed.
    void changeThenOpen(const QUuid &id, const QImage &before)
    {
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
};

TEST_P(DecodeAheadReopen, DrawsWhatAFreshLoadDraws)
{
    const QUuid id = file({400, 300}, 1, Annotations::make({layerMark(), testsupport::stepMark({60, 60})}));
    writeLayer(id, Qt::blue);
    (void)openAndShow(id);
    const QImage before = controller->rendered();
    ASSERT_EQ(QColor(before.pixel(220, 120)), QColor(Qt::blue));
    controller->closeAtOnce();

    changeThenOpen(id, before);
}

// The same changes after the launch's warm-up drew the newest capture ahead:
// its first open shows that render only while nothing changed.
TEST_P(DecodeAheadReopen, AFirstOpenAfterTheWarmUpDrawsWhatAFreshLoadDraws)
{
    using namespace std::chrono_literals;
    const QUuid id = file({400, 300}, 1, Annotations::make({layerMark(), testsupport::stepMark({60, 60})}));
    writeLayer(id, Qt::blue);
    controller->warmUp();
    advance(0ms);
    ASSERT_TRUE(testsupport::spinUntil([&] { return !controller->isWarmingUp(); }));
    const QImage before = controller->keptRender();
    ASSERT_FALSE(before.isNull()) << "nothing drawn ahead";
    ASSERT_EQ(QColor(before.pixel(220, 120)), QColor(Qt::blue));
    EXPECT_TRUE(controller->rendered().isNull());

    changeThenOpen(id, before);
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
