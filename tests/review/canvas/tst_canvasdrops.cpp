/*
 * Sends drag and drop events to a canvas and checks which pictures it takes, where their preview
 * lies and what a drop leaves behind. Picture files are encoded in memory, written to a temporary
 * directory and offered as URLs in mime data, or set directly as raw image data. One group of
 * tests asks PictureDrops itself what it reads and how it computes frames; the other goes through
 * the widget and looks at the canvas state after enter, move, leave and drop. An enter comes
 * before the moves that depend on it, because the canvas decides then whether the data offer
 * pictures.
 */
#include "review/canvas/canvasfixture.h"
#include "review/canvas/picturedrops.h"

#include <QApplication>
#include <QBuffer>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QImageWriter>
#include <QKeyEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

using testsupport::CanvasFixture;

// The resolution is part of the encoded bytes, since the size of a dropped picture depends on it.
QByteArray encoded(QSize size, const char *format, double dpi = 72)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::red);
    // QImage keeps whole dots per metre, so 72 dpi becomes 2835 (72 / 0.0254 = 2834.6) and 144 dpi
    // becomes 5669.
    image.setDotsPerMeterX(int(std::lround(dpi / 0.0254)));
    image.setDotsPerMeterY(int(std::lround(dpi / 0.0254)));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // EXPECT, not ASSERT: gtest's ASSERT macros return without a value and do not compile in a
    // function that returns one.
    EXPECT_TRUE(writer.write(image)) << format;
    return buffer.data();
}

// The checksum PNG chunks carry, computed bit by bit: start with all ones, fold in each byte from
// its low end, invert at the end.
quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char c : bytes) {
        crc ^= quint8(c);
        // Subtracting the low bit from 0 gives a mask of all ones or all zeros, so the polynomial
        // is applied just when the bit shifted out was 1.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A small PNG whose header (with a valid checksum) claims width × height pixels.
QByteArray pngClaiming(quint32 width, quint32 height)
{
    QByteArray png = encoded({4, 4}, "png");
    // PNG stores numbers with the high byte first: 100000 is 0x000186a0 and is written as 00 01 86
    // a0. Width and height start at 16 and 20, after the 8-byte signature, the chunk's length and
    // its type.
    auto put = [&](int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            png[at + i] = char((v >> (24 - 8 * i)) & 0xff);
    };
    put(16, width);
    put(20, height);
    // Written last, because the checksum covers the width and height just changed. With the old
    // one a reader could refuse the header as damaged, and the size limit would not be what is
    // tested.
    put(29, crc32(png.mid(12, 17)));  // "IHDR" and its 13 bytes
    return png;
}

// A canvas with its own temporary directory, removed with the fixture. The event helpers return
// whether the canvas accepted, so a refusal can be checked like any other result.
struct CanvasDrops : CanvasFixture
{
    QTemporaryDir dir;

    using CanvasFixture::CanvasFixture;

    // Writing to a name already used replaces the content, and URLs made earlier then lead to the
    // new bytes. The file is closed on return, so a reader finds it complete.
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // The caller owns the data and keeps them alive during the events, which hold just a pointer
    // to them.
    static std::unique_ptr<QMimeData> files(const QStringList &paths)
    {
        auto data = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (const QString &p : paths)
            urls << QUrl::fromLocalFile(p);
        data->setUrls(urls);
        return data;
    }

    bool enter(const QMimeData &data, QPointF at)
    {
        QDragEnterEvent event(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // Events start out accepted, so the flag is cleared first; otherwise an event the canvas
        // ignored would count as taken.
        event.setAccepted(false);
        // Delivered before sendEvent returns, so the canvas state can be read straight after the
        // helper.
        QApplication::sendEvent(canvas.get(), &event);
        return event.isAccepted();
    }
    bool move(const QMimeData &data, QPointF at)
    {
        QDragMoveEvent event(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        event.setAccepted(false);
        QApplication::sendEvent(canvas.get(), &event);
        return event.isAccepted();
    }
    void leave()
    {
        QDragLeaveEvent event;
        QApplication::sendEvent(canvas.get(), &event);
    }
    bool drop(const QMimeData &data, QPointF at)
    {
        // A drop keeps the fractional position, while enter and move round theirs to whole view
        // points.
        QDropEvent event(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        event.setAccepted(false);
        QApplication::sendEvent(canvas.get(), &event);
        return event.isAccepted();
    }
    [[nodiscard]] qsizetype marks() const { return controller->annotations().marks.size(); }
};

// --- reading dragged data ---

struct PicturesCase
{
    // Also the last part of the test's name, so it has to be unique and made of letters, digits or
    // underscores.
    const char *name;
    // Files to write (name, format or "text"), then raw data types offered.
    QList<std::pair<QString, QString>> files;
    // Set in this order. PngBeforeTiff puts TIFF first and still expects PNG, so the choice does
    // not follow the order of the offer.
    QList<std::pair<QString, QString>> raw;  // MIME type, format
    QStringList extensions;                  // of the pictures read, in order
};

// gtest finds this through the argument's namespace and prints the name instead of the raw bytes
// of the struct.
void PrintTo(const PicturesCase &c, std::ostream *os) { *os << c.name; }

class DroppedPictures : public ::testing::TestWithParam<PicturesCase>
{};

TEST_P(DroppedPictures, ReadsWhatTheDataOffers)
{
    const PicturesCase &c = GetParam();
    QTemporaryDir dir;
    QMimeData data;
    QList<QUrl> urls;
    for (const auto &[name, format] : c.files) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(format == u"text" ? QByteArray("just some words\n") : encoded({8, 6}, format.toLatin1().constData()));
        urls << QUrl::fromLocalFile(file.fileName());
    }
    // Data without files get no URL list at all, as when an image is dragged straight from another
    // program.
    if (!urls.isEmpty())
        data.setUrls(urls);
    for (const auto &[mime, format] : c.raw)
        data.setData(mime, encoded({5, 5}, format.toLatin1().constData()));

    const QList<ReviewController::Picture> pictures = PictureDrops::pictures(data);
    QStringList extensions;
    for (const auto &p : pictures)
        extensions << p.extension;
    EXPECT_EQ(extensions, c.extensions);
    // The quick question asked on entry has to agree with the full read, or a drag would be
    // accepted with nothing to drop. TextNamedPng shows that the content decides: a .png holding
    // words yields no picture and no offer.
    EXPECT_EQ(PictureDrops::offersPictures(data), !c.extensions.isEmpty());
}

// The extension is the file's own in lower case (photo.JPEG gives jpeg). A file without one gets
// it from its content (shot gives png), and raw JPEG data give jpg.
INSTANTIATE_TEST_SUITE_P(
    Table, DroppedPictures,
    ::testing::Values(
        PicturesCase{"ThreeFiles", {{"a.png", "png"}, {"b.png", "png"}, {"c.jpg", "jpeg"}}, {}, {"png", "png", "jpg"}},
        PicturesCase{"NoExtension", {{"shot", "png"}}, {}, {"png"}},
        PicturesCase{"UpperCaseJpeg", {{"photo.JPEG", "jpeg"}}, {}, {"jpeg"}},
        PicturesCase{"PngBeforeTiff", {}, {{"image/tiff", "tiff"}, {"image/png", "png"}}, {"png"}},
        PicturesCase{"JpegOnly", {}, {{"image/jpeg", "jpeg"}}, {"jpg"}},
        PicturesCase{"FilesWinOverRaw", {{"a.png", "png"}}, {{"image/jpeg", "jpeg"}}, {"png"}},
        PicturesCase{"RawWhenNoFileReads", {{"notes.txt", "text"}}, {{"image/png", "png"}}, {"png"}},
        PicturesCase{"TextAlone", {{"notes.txt", "text"}}, {}, {}},
        PicturesCase{"TextNamedPng", {{"x.png", "text"}}, {}, {}}),
    [](const auto &info) { return std::string(info.param.name); });

// Two separate limits: the bytes of a file and the pixels its header claims. Both the offer and
// the read have to refuse, as the first runs while the user is still dragging.
TEST(DroppedPicturesSafety, HugeFilesAndHugeHeadersAreSkipped)
{
    QTemporaryDir dir;
    // 300 MB, sparse, beginning with a real PNG: skipped by its size alone.
    const QString big = dir.filePath("big.png");
    {
        QFile file(big);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(encoded({8, 8}, "png"));
        ASSERT_TRUE(file.resize(qint64(300) << 20));
    }
    // A few bytes on disk claiming 10,000,000,000 pixels: the file's size gives no hint, so the
    // header has to be judged before decoding.
    const QString claims = dir.filePath("claims.png");
    {
        QFile file(claims);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(pngClaiming(100000, 100000));
    }
    for (const QString &path : {big, claims}) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        EXPECT_FALSE(PictureDrops::offersPictures(data)) << path.toStdString();
        EXPECT_TRUE(PictureDrops::pictures(data).isEmpty()) << path.toStdString();
    }
    QMimeData raw;
    raw.setData("image/png", pngClaiming(100000, 100000));
    EXPECT_FALSE(PictureDrops::offersPictures(raw));
    // Within the caps the same header is taken.
    raw.setData("image/png", pngClaiming(30, 20));
    EXPECT_TRUE(PictureDrops::offersPictures(raw));
}

// An overhang of exactly half a pixel does not grow the canvas: −0.5 on the left, and 700.5 + 100
// = 800.5 and 500.5 + 100 = 600.5 on the far sides. At −1 the canvas becomes the union of both
// rectangles, 801 wide from x −1.
TEST(DropPreviewFrame, GrowthOnlyPastHalfAPixel)
{
    EXPECT_FALSE(PictureDrops::growthFor({800, 600}, Rect(-0.5, 10, 100, 100)));
    EXPECT_FALSE(PictureDrops::growthFor({800, 600}, Rect(700.5, 500.5, 100, 100)));
    const auto grown = PictureDrops::growthFor({800, 600}, Rect(-1, 10, 100, 100));
    ASSERT_TRUE(grown);
    EXPECT_EQ(grown->edge, Rect(0, 0, 800, 600));
    EXPECT_EQ(grown->grown, Rect(-1, 0, 801, 600));
    // Halves round away from zero.
    EXPECT_EQ(PictureDrops::landingFrame({10, 10}, {5, 3}, 1, 1), Rect(8, 9, 5, 3));
    // Above, 10 − 2.5 = 7.5 gives 8 and 10 − 1.5 = 8.5 gives 9. Here −2.5 gives −3 and −1.5 gives
    // −2, where floor(x + 0.5) would give −2 and −1.
    EXPECT_EQ(PictureDrops::landingFrame({0, 0}, {5, 3}, 1, 1), Rect(-3, -2, 5, 3));
}

// --- the canvas as a drop target ---

TEST(CanvasDropsTarget, ThreeFilesPreviewTheFirstAndDropAll)
{
    CanvasDrops f;
    const auto data = f.files({f.write("a.png", encoded({40, 20}, "png")), f.write("b.png", encoded({10, 10}, "png")),
                               f.write("c.png", encoded({10, 10}, "png"))});
    const QPointF at(950, 526);  // canvas pixel (400, 300)
    ASSERT_TRUE(f.enter(*data, at));
    ASSERT_TRUE(f.canvas->state().dropPicture);
    EXPECT_EQ(f.canvas->state().dropPicture->image.size(), QSize(40, 20));
    // Centred on the pointer: 400 − 40 / 2 = 380 and 300 − 20 / 2 = 290.
    EXPECT_EQ(f.canvas->state().dropFrame, Rect(380, 290, 40, 20));
    EXPECT_FALSE(f.canvas->state().growth);
    ASSERT_TRUE(f.move(*data, at + QPointF(10, 0)));
    EXPECT_EQ(f.canvas->state().dropFrame, Rect(390, 290, 40, 20));

    // Qt reports a focus widget just for the active window, so without this the focus check below
    // could fail although the canvas took the focus.
    f.canvas->activateWindow();
    QApplication::setActiveWindow(f.canvas.get());
    ASSERT_TRUE(f.drop(*data, at));
    // The preview shows one picture, but the drop reads the data again without that limit and adds
    // a mark for each of the three files.
    EXPECT_EQ(f.marks(), 3);
    EXPECT_FALSE(f.canvas->state().dropPicture);
    EXPECT_FALSE(f.canvas->state().dropFrame);
    EXPECT_EQ(QApplication::focusWidget(), f.canvas.get());

    // The new picture is selected: Backspace removes it.
    ASSERT_TRUE(f.controller->selectedMarkID());
    f.key(Qt::Key_Backspace);
    EXPECT_EQ(f.marks(), 2);
}

// Either condition is enough to refuse, so each gets a fresh canvas with the other one left off.
TEST(CanvasDropsTarget, CropToolAndTypingTakeNothing)
{
    for (const bool crop : {true, false}) {
        CanvasDrops f;
        const auto data = f.files({f.write("a.png", encoded({40, 20}, "png"))});
        if (crop)
            f.controller->setTool(ReviewTool::crop);
        else
            f.controller->setEditingText(true);
        EXPECT_FALSE(f.enter(*data, {950, 526}));
        EXPECT_FALSE(f.canvas->state().dropPicture);
        EXPECT_FALSE(f.canvas->state().dropFrame);
        EXPECT_FALSE(f.move(*data, {950, 526}));
        // Sent although the entry was refused: the drop has to refuse by itself and leave no mark.
        EXPECT_FALSE(f.drop(*data, {950, 526}));
        EXPECT_EQ(f.marks(), 0);
    }
}

// Whether the dragged data are pictures is decided as they enter (each ask
// reads every dragged file's header); what can change meanwhile, the tool and
// typing, is asked at every move.
TEST(CanvasDropsTarget, WhetherTheDataOfferPicturesIsDecidedAsTheyEnter)
{
    CanvasDrops f;
    const QPointF at(950, 526);
    const auto data = f.files({f.write("a.png", encoded({40, 20}, "png"))});
    ASSERT_TRUE(f.enter(*data, at));
    // The file is no picture any more: the moves go on as the entry decided.
    f.write("a.png", "not a picture");
    EXPECT_TRUE(f.move(*data, at + QPointF(10, 0)));
    EXPECT_EQ(f.canvas->state().dropFrame, Rect(390, 290, 40, 20));
    f.controller->setTool(ReviewTool::crop);
    // The refusal lasts as long as the crop tool does. Back on the select tool the same drag is
    // accepted without a new entry.
    EXPECT_FALSE(f.move(*data, at));
    f.controller->setTool(ReviewTool::select);
    EXPECT_TRUE(f.move(*data, at));
    // Leaving ends the decision made on entry; the file now holds words, so the next entry is
    // refused and the moves after it are too.
    f.leave();

    // The next entry asks again.
    EXPECT_FALSE(f.enter(*data, at));
    EXPECT_FALSE(f.move(*data, at));
    EXPECT_FALSE(f.canvas->state().dropFrame);
}

// A file that is no picture does not use up the limit: asked for one, the read passes over
// words.png and returns a.png.
TEST(DroppedPictures, ReadingStopsAfterAsManyAsAskedFor)
{
    QTemporaryDir dir;
    QMimeData data;
    QList<QUrl> urls;
    for (const char *name : {"words.png", "a.png", "b.jpg", "c.png"}) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const bool words = QByteArray(name) == "words.png";
        file.write(words ? QByteArray("just some words\n")
                         : encoded({8, 6}, QByteArray(name).endsWith("jpg") ? "jpg" : "png"));
        urls << QUrl::fromLocalFile(file.fileName());
    }
    data.setUrls(urls);
    const QList<ReviewController::Picture> first = PictureDrops::pictures(data, 1);
    ASSERT_EQ(first.size(), 1);
    EXPECT_EQ(first.front().extension, QStringLiteral("png"));
    // The bytes are those of the file, not a new encoding of the decoded image.
    EXPECT_EQ(first.front().bytes, encoded({8, 6}, "png"));
    EXPECT_EQ(PictureDrops::pictures(data, 2).size(), 2);
    EXPECT_EQ(PictureDrops::pictures(data).size(), 3);
}

TEST(CanvasDropsTarget, RefusedDataIsNeitherPreviewedNorDropped)
{
    CanvasDrops f;
    const auto data = f.files({f.write("x.png", "not a picture")});
    EXPECT_FALSE(f.enter(*data, {950, 526}));
    EXPECT_FALSE(f.drop(*data, {950, 526}));
    EXPECT_EQ(f.marks(), 0);
}

// The 60 × 40 picture at 144 dpi has scale 2, so it measures 30 × 20 points. Times the capture's
// scale that is 60 × 40 canvas pixels at 2 and 30 × 20 at 1.
TEST(CanvasDropsTarget, PreviewSizeFollowsResolutionAndScale)
{
    struct Row
    {
        double captureScale;
        QSize preview;
    };
    for (const Row &row : {Row{2, {60, 40}}, Row{1, {30, 20}}}) {
        CanvasDrops f({800, 600}, row.captureScale);
        const auto data = f.files({f.write("retina.png", encoded({60, 40}, "png", 144))});
        ASSERT_TRUE(f.enter(*data, {950, 526}));
        ASSERT_TRUE(f.canvas->state().dropPicture);
        // The file holds 5669 dots per metre, about 143.99 dpi, so getting exactly 2 takes
        // rounding when the scale is read.
        EXPECT_DOUBLE_EQ(f.canvas->state().dropPicture->pictureScale, 2);
        ASSERT_TRUE(f.canvas->state().dropFrame);
        EXPECT_EQ(f.canvas->state().dropFrame->size, Size(row.preview.width(), row.preview.height()))
            << "capture scale " << row.captureScale;
    }
}

// The frame is 40 wide, so its left edge is the pointer's x − 20: 0 at pixel 20, which needs no
// growth, and −1 at pixel 19, which widens the canvas to 801.
TEST(CanvasDropsTarget, GrowthPreviewPastTheEdgeAndLeavingClears)
{
    CanvasDrops f;
    const auto data = f.files({f.write("a.png", encoded({40, 20}, "png"))});
    // Canvas pixel (20, 300): the frame starts at x 0, inside.
    ASSERT_TRUE(f.enter(*data, f.canvas->toView({20, 300}).toQt()));
    EXPECT_EQ(f.canvas->state().dropFrame->origin.x, 0);
    EXPECT_FALSE(f.canvas->state().growth);
    // Canvas pixel (19, 300): one pixel past the left edge.
    ASSERT_TRUE(f.move(*data, f.canvas->toView({19, 300}).toQt()));
    ASSERT_TRUE(f.canvas->state().growth);
    EXPECT_EQ(f.canvas->state().growth->grown, Rect(-1, 0, 801, 600));

    // Leaving has to clear the growth as well as the picture and its frame, or the outline of a
    // larger canvas would stay with no drag behind it.
    f.leave();
    EXPECT_FALSE(f.canvas->state().dropPicture);
    EXPECT_FALSE(f.canvas->state().dropFrame);
    EXPECT_FALSE(f.canvas->state().growth);
    EXPECT_EQ(f.marks(), 0);
}

} // namespace
