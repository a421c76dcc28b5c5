/*
 * Runs capture exports against real PNG files in temporary folders: a job reads its original,
 * draws the marks, scales the picture and gives back encoded bytes, or an error saying what
 * failed. Other tests load the pictures that image marks refer to and write batches of jobs into
 * drag folders under the cache. The helpers at the top make the fixture files and jobs, and
 * results are decoded again to check size and resolution. The drag tests redirect the cache folder
 * through an environment variable, which the whole process shares.
 */
#include "export/exportjob.h"
#include "export/imagereading.h"

#include "export/pngwriter.h"
#include "export/safefiles.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <limits>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

namespace {

// Returns the path it was given so a call can feed straight into a job. The QFile closes as it
// leaves scope, so the bytes are on disk before the caller reads them. The size is in pixels
// whatever the scale: {40, 20} at scale 2 is still a 40 by 20 pixel file.
QString writePng(const QString &path, QSize size, const QColor &color, double scale)
{
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(color);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(*ImageEncoder::encode(img, ImageFormat::png, scale, 0.9));
    return path;
}

// Fills only the fields the tests vary. Format and annotations keep their defaults, so the job
// exports PNG without marks until a test sets them.
ExportJob jobFor(const QString &original, double scale, bool oneX, QString base = QStringLiteral("Shot"))
{
    ExportJob job;
    job.id = QUuid::createUuid();
    job.originalPath = original;
    job.captureScale = scale;
    job.oneX = oneX;
    job.baseName = std::move(base);
    return job;
}

// The format is detected from the bytes themselves. Undecodable data gives a null image of size 0
// by 0, so the size checks below also catch a broken encoding.
QImage decode(const QByteArray &bytes) { return QImage::fromData(bytes); }

// Points the cache folder at a test folder for the life of the object.
struct CacheHome
{
    // The old value is saved in the initialiser list, before the body overwrites the variable.
    // Declare the object after the TempDir it points into: destruction runs in reverse, so the
    // variable is put back before the folder goes.
    explicit CacheHome(const QString &path) : m_old(qgetenv("XDG_CACHE_HOME"))
    {
        qputenv("XDG_CACHE_HOME", path.toUtf8());
    }
    ~CacheHome() { qputenv("XDG_CACHE_HOME", m_old); }
    QByteArray m_old;
};

} // namespace

TEST(ExportJob, WithoutMarksTheOriginalIsReencodedAtItsOwnScale)
{
    testsupport::TempDir dir;
    const QString original = writePng(dir.file("original.png"), {40, 20}, Qt::red, 2);
    const auto out = jobFor(original, 2, false).run();
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(out->scale, 2);
    const QImage back = decode(out->data);
    EXPECT_EQ(back.size(), QSize(40, 20));
    // PNG stores resolution in whole pixels per metre, so the value comes back slightly off: 144
    // dots per inch is 5669.29 per metre, stored as 5669, which reads as 143.99. Hence the
    // tolerance.
    EXPECT_NEAR(back.dotsPerMeterX() * 0.0254, 144, 0.05);
}

TEST(ExportJob, OneXHalvesAScaleTwoCaptureAndLeavesScaleOneAlone)
{
    testsupport::TempDir dir;
    const QString two = writePng(dir.file("two.png"), {40, 20}, Qt::red, 2);
    const auto halved = jobFor(two, 2, true).run();
    ASSERT_TRUE(halved.ok());
    // Pixels and scale shrink together: 40 by 20 at scale 2 becomes 20 by 10 at scale 1, which
    // prints at the same size.
    EXPECT_EQ(halved->image.size(), QSize(20, 10));
    EXPECT_EQ(halved->scale, 1);
    EXPECT_NEAR(decode(halved->data).dotsPerMeterX() * 0.0254, 72, 0.05);

    const QString one = writePng(dir.file("one.png"), {40, 20}, Qt::red, 1);
    const auto same = jobFor(one, 1, true).run();
    ASSERT_TRUE(same.ok());
    // The 1x setting asks for an output scale of 1, not for a fixed halving, so these pixels stay
    // as they are.
    EXPECT_EQ(same->image.size(), QSize(40, 20));
    EXPECT_EQ(same->scale, 1);
}

// A record whose scale is no scale (0, negative, not a number: edited by
// hand or damaged) exports as a scale-one capture, as the review shows it,
// marks and all, instead of refusing.
TEST(ExportJob, AScaleThatIsNoScaleCountsAsOne)
{
    testsupport::TempDir dir;
    const QString original = writePng(dir.file("original.png"), {40, 20}, Qt::red, 1);
    // The box lies wholly inside the 40 by 20 picture, so it gives the canvas no reason to grow
    // and the size checks below test the scale alone.
    const Mark box = Mark::make(QUuid::createUuid(), Mark::Kind::Hide{Rect(5, 5, 10, 5), HideStyle::redact},
                                MarkColor::red, MarkWeight::medium);
    // NaN fails ordered comparisons and infinity passes a plain greater-than-zero test, so a guard
    // on the scale has to ask for finite as well as positive.
    for (const double scale : {0.0, -2.0, std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::infinity()}) {
        // Both settings must agree, because a scale counted as one leaves nothing to halve.
        for (const bool oneX : {false, true}) {
            ExportJob job = jobFor(original, scale, oneX);
            job.annotations = Annotations::make({box});
            const auto out = job.run();
            ASSERT_TRUE(out.ok()) << scale << " " << oneX;
            EXPECT_EQ(out->scale, 1) << scale;
            EXPECT_EQ(out->image.size(), QSize(40, 20)) << scale << " " << oneX;
            EXPECT_EQ(decode(out->data).size(), QSize(40, 20)) << scale;
        }
    }
}

TEST(ExportJob, AMissingOriginalFailsNamingTheFile)
{
    testsupport::TempDir dir;
    const QString gone = dir.file("original.png");
    const auto out = jobFor(gone, 1, false).run();
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.error().kind, ExportError::Kind::fileReadNoSuchFile);
    EXPECT_EQ(out.error().path, gone);
    EXPECT_TRUE(exportErrorText(out.error()).contains(QStringLiteral("original.png")));
}

TEST(ExportJob, FileNameTakesTheFormatsExtension)
{
    // The name needs no readable original, and the format is looked up at the time of the call:
    // switching the same job from PNG to JPEG turns .png into .jpg.
    ExportJob job = jobFor(QString(), 1, false, QStringLiteral("Report"));
    EXPECT_EQ(job.fileName(), QStringLiteral("Report.png"));
    job.format = ImageFormat::jpeg;
    EXPECT_EQ(job.fileName(), QStringLiteral("Report.jpg"));
}

TEST(ExportJob, ARenderFailureFailsTheJob)
{
    testsupport::TempDir dir;
    const QString original = writePng(dir.file("original.png"), {40, 20}, Qt::red, 1);
    ExportJob job = jobFor(original, 1, false);
    // A mark reaching far away grows the canvas past what the renderer allows.
    Mark far = Mark::make(QUuid::createUuid(), Mark::Kind::Hide{Rect(0, 0, 10, 10), HideStyle::redact},
                          MarkColor::red, MarkWeight::medium);
    // Set after make() so that it replaces whatever reach the mark was given there. The box itself
    // stays 10 by 10; the reach alone makes the render fail.
    far.reach = Rect(0, 0, 100000, 10);
    job.annotations = Annotations::make({far});
    const auto out = job.run();
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.error().kind, ExportError::Kind::renderFailed);
}

TEST(LayerImages, ReadsEachSafePictureOnceAndSkipsTheRest)
{
    testsupport::TempDir dir;
    QDir(dir.path()).mkpath("capture");
    const QString folder = dir.file("capture");
    writePng(folder + "/layer-a.png", {4, 4}, Qt::blue, 1);
    writePng(dir.file("x.png"), {4, 4}, Qt::green, 1); // outside the capture's folder
    auto picture = [](const QString &asset) {
        return Mark::make(QUuid::createUuid(), Mark::Kind::Image{Rect(0, 0, 4, 4), asset, false},
                          MarkColor::red, MarkWeight::medium);
    };
    // Four marks give one entry. The repeated layer-a.png is keyed once by its asset name. The
    // file behind ../x.png does exist, so its absence shows that the path is refused, not that
    // reading failed. A missing file is skipped without losing the others.
    const Annotations a = Annotations::make(
        {picture("layer-a.png"), picture("layer-a.png"), picture("../x.png"), picture("missing.png")});
    const LayerPictures layers = LayerImages::load(a, folder);
    EXPECT_EQ(layers.keys(), QList<QString>{QStringLiteral("layer-a.png")});
    EXPECT_TRUE(LayerImages::load(std::nullopt, folder).isEmpty());
}

TEST(LayerImages, PixelScaleFromTheResolution)
{
    QImage img(4, 4, QImage::Format_RGB32);
    img.fill(Qt::white);
    // The expected scale is dots per inch over 72, rounded to a whole number but at least 1: 108 /
    // 72 = 1.5 gives 2, 100 / 72 = 1.39 gives 1, and 30 / 72 = 0.42 gives 1 where plain rounding
    // would give 0.
    struct Case { double dpi; double scale; } cases[] = {{144, 2}, {108, 2}, {100, 1}, {30, 1}, {72, 1}};
    for (const Case &c : cases) {
        const auto bytes = PngWriter::encode(img, {.dotsPerInch = c.dpi});
        EXPECT_EQ(LayerImages::pixelScale(bytes), c.scale) << c.dpi;
        // The decoded picture carries the same resolution.
        EXPECT_EQ(LayerImages::pixelScale(*ImageReading::decode(bytes)), c.scale) << c.dpi;
    }
    EXPECT_EQ(LayerImages::pixelScale(QImage()), 1);
    EXPECT_EQ(LayerImages::pixelScale(QByteArray("not an image")), 1);
    // The comparison is strict: a rectangle that exactly fills the size doesn't count, one unit
    // wider does.
    EXPECT_FALSE(LayerImages::placesBehind(Rect(0, 0, 100, 50), Size{100, 50}));
    EXPECT_TRUE(LayerImages::placesBehind(Rect(0, 0, 101, 50), Size{100, 50}));
}

TEST(DragFiles, WritesInJobOrderLeavingOutFailures)
{
    testsupport::TempDir dir;
    CacheHome cache(dir.file("cache"));
    const QString a = writePng(dir.file("a.png"), {8, 8}, Qt::red, 1);
    const QString c = writePng(dir.file("c.png"), {8, 8}, Qt::blue, 1);
    // One instant serves all the calls, so the result doesn't depend on the clock moving between
    // them.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString folder = DragFiles::freshFolder(now);
    const QStringList written = DragFiles::write(
        {jobFor(a, 1, false, "one"), jobFor(dir.file("gone.png"), 1, false, "two"), jobFor(c, 1, false, "three")},
        folder, now);
    // The middle job's original doesn't exist, so its file is left out while the batch goes on to
    // the third job.
    EXPECT_EQ(written, QStringList({folder + "/one.png", folder + "/three.png"}));
    EXPECT_TRUE(QFile::exists(folder + "/one.png"));
    EXPECT_TRUE(DragFiles::write({}, DragFiles::freshFolder(now), now).isEmpty());
}

// A later drag leaves an earlier one's files for the program that took them;
// a day later they go at the next drag.
TEST(DragFiles, AFreshFolderKeepsEarlierDragsADayWithoutFollowingLinks)
{
    testsupport::TempDir dir;
    CacheHome cache(dir.file("cache"));
    const QString a = writePng(dir.file("a.png"), {8, 8}, Qt::red, 1);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString first = DragFiles::freshFolder(now);
    ASSERT_EQ(DragFiles::write({jobFor(a, 1, false, "one")}, first, now).size(), 1);
    const QString second = DragFiles::freshFolder(now);
    ASSERT_EQ(DragFiles::write({jobFor(a, 1, false, "two")}, second, now).size(), 1);
    // Both folders were asked for at the same instant, so the time alone can't be what tells them
    // apart.
    EXPECT_NE(first, second);
    (void)DragFiles::freshFolder(now.addSecs(60));
    EXPECT_TRUE(QFile::exists(first + "/one.png"));
    EXPECT_TRUE(QFile::exists(second + "/two.png"));
    (void)DragFiles::freshFolder(now.addSecs(25 * 3600));
    // After 25 hours both drags are past the one-day limit. Age alone would remove both, yet only
    // the older one goes.
    EXPECT_FALSE(QFile::exists(first + "/one.png"));
    // The newest drag's files are what the last drop named: they stay.
    EXPECT_TRUE(QFile::exists(second + "/two.png"));

    // The drag root replaced by a link to a folder of the user's: only the link goes.
    QDir().mkpath(dir.file("precious"));
    writePng(dir.file("precious/keep.png"), {2, 2}, Qt::green, 1);
    // A symbolic link can't be created over an existing name, so the real root has to go first.
    SafeFiles::removeTree(DragFiles::root());
    ASSERT_TRUE(QFile::link(dir.file("precious"), DragFiles::root()));
    (void)DragFiles::freshFolder(QDateTime::currentDateTimeUtc());
    // The link has to be gone after the call, or the files of later drags would land in the folder
    // it points to.
    EXPECT_FALSE(QFileInfo(DragFiles::root()).isSymLink());
    EXPECT_TRUE(QFile::exists(dir.file("precious/keep.png")));
}
