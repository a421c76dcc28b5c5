// What the thumbnail cache holds as a user goes through the tray: whatever
// piles up, it stays within what the tray shows (each at the size it is
// drawn at) and a little spare room, and at the quiet release only what the
// tray shows stays, or showed last when it is hidden.
#include "viewfixture.h"

#include "export/imageencoder.h"
#include "tray/views/capturecell.h"
#include "tray/views/quickshots.h"
#include "tray/views/traystrip.h"

#include <QPainter>
#include <QRegularExpression>

#include <cmath>

using namespace cellfixture;

namespace {

// Wide enough that a cell draws it at the card's full width.
constexpr QSize kPicture(600, 270);

// A picture of its own for capture n: a gradient and a bar where n says.
QImage pictureOf(int n)
{
    QImage image(kPicture, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, kPicture.width(), kPicture.height());
    g.setColorAt(0, QColor::fromHsv((n * 37) % 360, 220, 230));
    g.setColorAt(1, QColor::fromHsv((n * 37 + 120) % 360, 180, 90));
    p.fillRect(image.rect(), g);
    p.fillRect(QRect((n * 23) % 560, 0, 40, kPicture.height()), Qt::white);
    return image;
}

// A thumbnail the view draws: its capture (none for the quick shots'
// header), where and how.
struct Drawn
{
    QUuid capture;
    QRectF frame;
    bool fills;
};

QList<Drawn> drawnThumbnails(const TrayElement &root)
{
    static const QRegularExpression cell(QStringLiteral("^cell/([0-9a-f-]{36})/thumb$"));
    static const QRegularExpression covered(
        QStringLiteral("^(?:thumb/|strip/tile/|quick/(?=.{36}/thumb$))([0-9a-f-]{36})(?:/thumb)?$"));
    QList<Drawn> out;
    forEachElement(root, [&](const TrayElement &e) {
        if (const auto m = cell.match(e.key); m.hasMatch())
            out.append({QUuid(m.captured(1)), e.frame, false});
        else if (const auto c = covered.match(e.key); c.hasMatch())
            out.append({QUuid(c.captured(1)), e.frame, true});
        else if (e.key == QuickShotsGroup::key + QStringLiteral("/header/thumb"))
            out.append({QUuid(), e.frame, true});
    });
    return out;
}

class ThumbnailTray : public viewfixture::ViewTest
{
public:
    using ViewTest::view;
    using TrayTest::model;
    using TrayTest::platform;
    using TrayTest::settle;
    using TrayTest::tray;

    // Captures 1..current in the current batch, 301..300+older in an older
    // one (folded), 601..600+quick quick shots; every one a real picture.
    void load(int current, int older = 0, int quick = 0)
    {
        TrayIndex index;
        Batch old = batch(2, {});
        for (int n = 1; n <= older; ++n)
            old.captureIDs.append(uuid(300 + n));
        old.startedAt = at(-7200);
        old.lastCaptureAt = at(-3600);
        Batch now = batch(1, {}, true);
        for (int n = 1; n <= current; ++n)
            now.captureIDs.append(uuid(n));
        now.lastCaptureAt = taken(std::max(current, 1));
        index.batches = older > 0 ? QList<Batch>{old, now} : QList<Batch>{now};
        index.currentBatchID = now.id;
        for (int n = 1; n <= quick; ++n)
            index.quickShots.append(QuickShot{uuid(600 + n), taken(n)});
        loadIndex(index, [](CaptureRecord &r) {
            r.pixelWidth = kPicture.width();
            r.pixelHeight = kPicture.height();
            r.scale = 1;
        });
        for (int n = 1; n <= current; ++n)
            writePicture(n);
        for (int n = 301; n <= 300 + older; ++n)
            writePicture(n);
        for (int n = 601; n <= 600 + quick; ++n)
            writePicture(n);
    }

    void writePicture(int n)
    {
        const QString path = model.store().imageURL(uuid(n));
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(*ImageEncoder::encode(pictureOf(n), ImageFormat::png, 1, 0.9));
    }

    // Files capture n into the current batch as the capture road does, and
    // tells the tray.
    void arrive(int n)
    {
        writePicture(n);
        TraySnapshot s = model.tray();
        CaptureRecord r = storefixtures::record(n, n * 60.0);
        r.pixelWidth = kPicture.width();
        r.pixelHeight = kPicture.height();
        r.scale = 1;
        s.captures.insert(r.id, r);
        for (Batch &b : s.index.batches) {
            if (b.id == s.index.currentBatchID) {
                b.captureIDs.append(r.id);
                b.lastCaptureAt = r.takenAt;
            }
        }
        model.publish(s);
        tray().captureArrived(r.id, false);
    }

    // A card on the right, shown.
    void showCard(TrayEdge edge = TrayEdge::right)
    {
        model.settings().setTrayEdge(edge);
        if (edge == TrayEdge::bottom) {
            tray().storeCardExtent(140);
            tray().setCardSize(Size{1100, 140});
            showView(QSize(1200, 240));
        } else {
            tray().storeCardExtent(288);
            tray().setCardSize(Size{288, 700});
            showView(QSize(388, 800));
        }
        view->show();
        settleThumbnails();
    }

    // Lays out until every thumbnail the view asks for has come. A step may
    // make a hundred thumbnails from their files: on a loaded machine that
    // takes longer than the usual wait.
    void settleThumbnails()
    {
        for (int round = 0; round < 20; ++round) {
            relayout();
            if (tray().thumbnailJobsRunning() == 0)
                return;
            ASSERT_TRUE(testsupport::spinUntil([&] { return tray().thumbnailJobsRunning() == 0; }, 120000));
        }
    }

    [[nodiscard]] int deviceSide(const Drawn &d) const
    {
        return CaptureThumb::deviceSide(QSizeF(kPicture), {d.frame.size(), d.fills, view->devicePixelRatioF()});
    }

    // The bytes of what the view shows, each thumbnail at most half as
    // large again (per side) as it is drawn: the cache makes one again only
    // for a real change of size.
    [[nodiscard]] qint64 shownBudget() const
    {
        qint64 bytes = 0;
        const qreal ratio = view->devicePixelRatioF();
        for (const Drawn &d : drawnThumbnails(view->root()))
            bytes += 4 * qint64(std::ceil(1.5 * d.frame.width() * ratio + 1))
                     * qint64(std::ceil(1.5 * d.frame.height() * ratio + 1));
        return bytes;
    }

    // What the cache holds against what the view shows, after a step.
    void check(const char *step)
    {
        SCOPED_TRACE(step);
        settleThumbnails();
        const TrayController &t = tray();
        EXPECT_LE(t.thumbnailBytes(), shownBudget() + TrayController::spareThumbnailBytes);
        // Every shown thumbnail has come (never a blank card for long), at
        // about the size it is drawn at.
        QHash<QUuid, int> sides;
        for (const Drawn &d : drawnThumbnails(view->root())) {
            if (!d.capture.isNull())
                sides[d.capture] = std::max(sides.value(d.capture), deviceSide(d));
        }
        for (auto it = sides.cbegin(); it != sides.cend(); ++it) {
            const QImage image = t.thumbnails().value(it.key());
            ASSERT_FALSE(image.isNull()) << it.key().toString().toStdString();
            const int made = std::max(image.width(), image.height());
            EXPECT_LE(made, it.value() * 3 / 2 + 1);
            EXPECT_GE(made, it.value() - 1);
        }
        for (auto it = t.thumbnails().cbegin(); it != t.thumbnails().cend(); ++it)
            everCached[it.key()] = std::max(everCached.value(it.key()), it->sizeInBytes());
    }

    // What would have piled up had nothing been let go.
    [[nodiscard]] qint64 everCachedBytes() const
    {
        qint64 bytes = 0;
        for (qint64 b : everCached)
            bytes += b;
        return bytes;
    }

    void scrollList(qreal to)
    {
        view->setScrollOffset(TrayView::listKey, to);
        relayout();
    }
    [[nodiscard]] qreal listEnd() const
    {
        return view->listLayout().height - frame(TrayView::listKey).height();
    }
    // Scrolls the card's list from its top to its end, half a view a step.
    void scrollThrough()
    {
        const qreal step = frame(TrayView::listKey).height() / 2;
        for (qreal at = 0; at < listEnd() + step; at += step) {
            scrollList(std::min(at, listEnd()));
            check("scrolling");
        }
    }

    QHash<QUuid, qint64> everCached;
};

struct PileCase
{
    const char *name;
    // Goes through the tray, calling check() after each step.
    void (*run)(ThumbnailTray &t);
    // Kept, every thumbnail made would not fit: the case shows the cache
    // letting go.
    bool pilesUp = true;
};

class ThumbnailMemory : public ThumbnailTray, public testing::WithParamInterface<PileCase>
{};

TEST_P(ThumbnailMemory, StaysWithinWhatTheTrayShowsAndSomeSpareRoom)
{
    GetParam().run(*this);
    if (GetParam().pilesUp) {
        EXPECT_GT(everCachedBytes(), shownBudget() + TrayController::spareThumbnailBytes)
            << "a case that would fit kept whole shows nothing";
    }
}

INSTANTIATE_TEST_SUITE_P(
    All, ThumbnailMemory,
    testing::Values(
        PileCase{"hundredArrivalsWithTheTrayShown",
                 [](ThumbnailTray &t) {
                     t.load(1);
                     t.showCard();
                     for (int n = 2; n <= 150; ++n) {
                         t.arrive(n);
                         t.check("an arrival");
                     }
                 }},
        PileCase{"aBatchFoldingIntoAStrip",
                 [](ThumbnailTray &t) {
                     t.load(100);
                     t.showCard();
                     t.scrollThrough();
                     t.tray().toggleFold(uuid(1001));
                     t.check("folded");
                     // The folded strip's tiles, at their own size.
                     ASSERT_TRUE(t.view->element(StripThumb::key(uuid(100))));
                 }},
        PileCase{"scrollingThroughALongTray",
                 [](ThumbnailTray &t) {
                     t.load(200);
                     t.showCard();
                     t.scrollThrough();
                     t.scrollList(0);
                     t.check("back at the top");
                 }},
        PileCase{"theBottomStripScrolled",
                 [](ThumbnailTray &t) {
                     t.load(300);
                     t.showCard(TrayEdge::bottom);
                     for (qreal at = 0; at <= 300 * 142; at += 600) {
                         t.view->setScrollOffset(TrayStripView::rowKey, at);
                         t.check("scrolling the strip");
                     }
                 }},
        PileCase{"quickShotsExpiring",
                 [](ThumbnailTray &t) {
                     t.load(2, 0, 90);
                     t.tray().setQuickShotsOpen(true);
                     t.showCard();
                     t.scrollThrough();
                     t.platform->virtualClock().setWallTime(taken(90).addSecs(TrayIndex::quickShotLifetime + 60));
                     ASSERT_TRUE(testsupport::waitFor(t.model.pruneExpiredQuickShots()).ok);
                     t.check("expired");
                     for (int n = 1; n <= 90; ++n)
                         EXPECT_FALSE(t.tray().thumbnails().contains(uuid(600 + n)));
                 },
                 false},
        PileCase{"quickShotsMovedIntoTheBatch",
                 [](ThumbnailTray &t) {
                     t.load(2, 0, 120);
                     t.tray().setQuickShotsOpen(true);
                     t.showCard();
                     t.scrollThrough();
                     QList<QUuid> shots;
                     for (int n = 1; n <= 120; ++n)
                         shots.append(uuid(600 + n));
                     t.tray().moveQuickShotsToCurrentBatch(shots);
                     t.settle();
                     t.check("moved");
                     t.scrollThrough();
                 }},
        PileCase{"theQuietReleaseWithTheTrayHidden",
                 [](ThumbnailTray &t) {
                     t.load(200);
                     t.showCard();
                     t.scrollThrough();
                     t.view->hide();
                     t.tray().giveBackThumbnails();
                     t.check("given back, hidden");
                     t.view->show();
                     t.check("shown again");
                 }},
        PileCase{"anOlderBatchOpenedAndScrolled",
                 [](ThumbnailTray &t) {
                     t.load(3, 120);
                     t.showCard();
                     t.tray().toggleFold(uuid(1002));
                     t.scrollThrough();
                 }}),
    [](const testing::TestParamInfo<PileCase> &info) { return std::string(info.param.name); });

// The quiet release ------------------------------------------------------------------

class QuietRelease : public ThumbnailTray
{};

TEST_F(QuietRelease, KeepsOnlyWhatTheShownTrayDrawsAndADroppedOneComesBackTheSame)
{
    load(200);
    showCard();
    const QImage newest = tray().thumbnails().value(uuid(200));
    ASSERT_FALSE(newest.isNull());
    scrollThrough();
    ASSERT_FALSE(tray().thumbnails().contains(uuid(200))) << "scrolled far away, it was let go";

    tray().giveBackThumbnails();
    EXPECT_LE(tray().thumbnailBytes(), shownBudget());
    QSet<QUuid> shown;
    for (const Drawn &d : drawnThumbnails(view->root()))
        shown.insert(d.capture);
    for (auto it = tray().thumbnails().cbegin(); it != tray().thumbnails().cend(); ++it)
        EXPECT_TRUE(shown.contains(it.key()));
    EXPECT_FALSE(tray().thumbnails().isEmpty());

    // Back at the top: made again from the file, the same picture.
    scrollList(0);
    check("back at the top");
    EXPECT_EQ(tray().thumbnails().value(uuid(200)), newest);
}

TEST_F(QuietRelease, AHiddenTrayKeepsWhatItLastDrewAndIsDrawnFromTheCacheWhenShown)
{
    load(200);
    showCard();
    scrollThrough();
    scrollList(0);
    check("back at the top");
    const QImage held = tray().thumbnails().value(uuid(200));
    ASSERT_FALSE(held.isNull());
    QSet<QUuid> shown;
    for (const Drawn &d : drawnThumbnails(view->root()))
        shown.insert(d.capture);
    shown.remove(QUuid());
    ASSERT_FALSE(shown.isEmpty());
    view->hide();

    tray().giveBackThumbnails();
    // What the tray drew when it was last shown, at its drawn size, and no more.
    EXPECT_LE(tray().thumbnailBytes(), shownBudget());
    const QList<QUuid> cached = tray().thumbnails().keys();
    EXPECT_EQ(QSet<QUuid>(cached.cbegin(), cached.cend()), shown);
    // Changes while hidden make nothing new.
    tray().setSelection(idSet({200}));
    relayout();
    EXPECT_EQ(tray().thumbnailJobsRunning(), 0);

    // Shown again: every thumbnail it shows comes from the cache at once.
    const int made = tray().thumbnailsMade();
    view->show();
    relayout();
    EXPECT_EQ(tray().thumbnailJobsRunning(), 0);
    for (const Drawn &d : drawnThumbnails(view->root())) {
        if (!d.capture.isNull())
            EXPECT_TRUE(tray().thumbnails().contains(d.capture)) << d.capture.toString().toStdString();
    }
    check("shown again");
    EXPECT_EQ(tray().thumbnailsMade(), made) << "no thumbnail made again";
    EXPECT_EQ(tray().thumbnails().value(uuid(200)), held);
}

} // namespace
