#include "menubar/clipboardfiles.h"

#include "export/exportjob.h"
#include "export/handedfiles.h"
#include "export/imageencoder.h"
#include "export/safefiles.h"
#include "support/filemodemask.h"
#include "support/filesizelimit.h"
#include "support/refusingclipboard.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QMimeData>
#include <QScopeGuard>

#include <functional>

#include <fcntl.h>
#include <sys/stat.h>

using testsupport::FileModeMask;
using testsupport::FileSizeLimit;
using testsupport::TempDir;

namespace {

QStringList entries(const QString &path)
{
    return QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                QDir::Name);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

void setClipboardText(const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
}

const QMimeData *clipboard()
{
    return QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
}

} // namespace

// Each copy has a folder of its own; an earlier copy's files stay for the
// program that took them (a page reads a pasted file only when it sends the
// form) after two more copies, and go at the first copy a day later.
TEST(ClipboardFolder, EarlierCopiesFilesStayADay)
{
    TempDir tmp;
    const QString root = tmp.file("tobrinel/clipboard");
    const QDateTime now = QDateTime::currentDateTimeUtc();
    auto first = copyFilesToPasteboard({{"one.png", "1"}, {"two.png", "2"}}, root, now);
    ASSERT_TRUE(first.ok());
    auto second = copyFilesToPasteboard({{"three.png", "3"}}, root, now.addSecs(60));
    ASSERT_TRUE(second.ok());
    auto third = copyFilesToPasteboard({{"four.png", "4"}}, root, now.addSecs(120));
    ASSERT_TRUE(third.ok());

    EXPECT_EQ(entries(root).size(), 3);
    EXPECT_EQ(readFile(first->at(0).toLocalFile()), "1");
    EXPECT_EQ(readFile(second->at(0).toLocalFile()), "3");
    const QString folder = QFileInfo(third->at(0).toLocalFile()).path();
    // Named by an upper-case UUID.
    const QString name = QFileInfo(folder).fileName();
    EXPECT_EQ(name, name.toUpper());
    EXPECT_EQ(name.size(), 36);
    EXPECT_EQ(entries(folder), QStringList{"four.png"});
    ASSERT_EQ(third->size(), 1);
    EXPECT_EQ(clipboard()->urls(), *third);

    auto later = copyFilesToPasteboard({{"five.png", "5"}}, root, now.addSecs(25 * 3600));
    ASSERT_TRUE(later.ok());
    EXPECT_FALSE(QFile::exists(first->at(0).toLocalFile()));
    EXPECT_FALSE(QFile::exists(second->at(0).toLocalFile()));
    // The newest before it is what a clipboard manager may still name.
    EXPECT_EQ(readFile(third->at(0).toLocalFile()), "4");
    EXPECT_EQ(entries(root).size(), 2);
}

TEST(ClipboardFolder, ALinkInPlaceOfTheFolderIsRemovedAsALink)
{
    TempDir tmp;
    const QString target = tmp.file("elsewhere");
    ASSERT_TRUE(QDir().mkpath(target + "/inner"));
    writeFile(target + "/keep.txt", "mine");
    writeFile(target + "/inner/deep.txt", "deep");
    ASSERT_TRUE(QDir().mkpath(tmp.file("cache/tobrinel")));
    const QString root = tmp.file("cache/tobrinel/clipboard");
    ASSERT_TRUE(QFile::link(target, root));

    auto folder = makeClipboardFolder(root, QDateTime::currentDateTimeUtc());
    ASSERT_TRUE(folder.ok());
    EXPECT_FALSE(QFileInfo(root).isSymLink());
    EXPECT_TRUE(QFileInfo(root).isDir());
    EXPECT_EQ(entries(root).size(), 1);
    EXPECT_EQ(entries(target), (QStringList{"inner", "keep.txt"}));
    EXPECT_EQ(readFile(target + "/keep.txt"), "mine");
    EXPECT_EQ(readFile(target + "/inner/deep.txt"), "deep");
}

TEST(ClipboardFolder, LinksInsideTheOldFolderAreRemovedWithoutTouchingTheirTargets)
{
    TempDir tmp;
    const QString outside = tmp.file("outside");
    ASSERT_TRUE(QDir().mkpath(outside));
    writeFile(outside + "/precious.png", "precious");
    const QString root = tmp.file("clipboard");
    ASSERT_TRUE(QDir().mkpath(root + "/OLD/sub"));
    writeFile(root + "/OLD/a.png", "a");
    ASSERT_TRUE(QFile::link(outside, root + "/OLD/sub/dirlink"));
    ASSERT_TRUE(QFile::link(outside + "/precious.png", root + "/OLD/filelink.png"));
    // A newer copy than OLD, which the prune a day later keeps.
    ASSERT_TRUE(makeClipboardFolder(root, QDateTime::currentDateTimeUtc()).ok());

    ASSERT_TRUE(makeClipboardFolder(root, QDateTime::currentDateTimeUtc().addDays(2)).ok());
    EXPECT_FALSE(entries(root).contains("OLD"));
    EXPECT_EQ(entries(outside), QStringList{"precious.png"});
    EXPECT_EQ(readFile(outside + "/precious.png"), "precious");
}

TEST(ClipboardFolder, AFileInPlaceOfTheFolderIsReplaced)
{
    TempDir tmp;
    const QString root = tmp.file("clipboard");
    writeFile(root, "stray");
    auto folder = makeClipboardFolder(root, QDateTime::currentDateTimeUtc());
    ASSERT_TRUE(folder.ok());
    EXPECT_TRUE(QFileInfo(*folder).isDir());
}

TEST(ClipboardFolder, AFolderThatCannotBeCreatedIsAnError)
{
    TempDir tmp;
    // A file where a folder above the clipboard folder must go.
    writeFile(tmp.file("cache"), "not a folder");
    setClipboardText("before");
    auto result = copyFilesToPasteboard({{"a.png", "a"}}, tmp.file("cache/tobrinel/clipboard"), QDateTime::currentDateTimeUtc());
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().reason, ClipboardError::cannotCreateFolder);
    EXPECT_EQ(clipboard()->text(), "before");
    EXPECT_FALSE(clipboardFailureText(result.error()).isEmpty());
}

TEST(ClipboardFolder, NoCacheFolderIsAnError)
{
    auto result = makeClipboardFolder(QString(), QDateTime::currentDateTimeUtc());
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().reason, ClipboardError::noCacheFolder);
}

TEST(ClipboardFolder, RootFollowsXdgCacheHome)
{
    TempDir tmp;
    const QByteArray saved = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", tmp.path().toUtf8());
    const QString root = ClipboardFiles::root();
    qputenv("XDG_CACHE_HOME", saved);
    EXPECT_EQ(root, tmp.path() + "/tobrinel/clipboard");
}

// The ways files are handed to other programs: a copy of several files, a
// capture's copy, a drag of captures and a drag of a batch, each making one
// folder under its root in the cache folder. Each answers the file written.
struct HandingCase
{
    const char *name;
    const char *root; // below the cache folder
    std::function<QString(const QDateTime &now, const QString &picture)> hand;
};

void PrintTo(const HandingCase &c, std::ostream *os)
{
    *os << c.name;
}

class HandedFolders : public testing::TestWithParam<HandingCase>
{};

QString firstPath(const QList<QUrl> &urls)
{
    return urls.isEmpty() ? QString() : urls.first().toLocalFile();
}

QString dragged(const QString &folder, const QString &picture, const QDateTime &now)
{
    ExportJob job;
    job.id = QUuid::createUuid();
    job.originalPath = picture;
    job.captureScale = 1;
    job.baseName = QStringLiteral("Shot");
    return DragFiles::write({job}, folder, now).value(0);
}

// A file of `bytes` bytes that takes no room on the disk.
void sparseFile(const QString &path, std::int64_t bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(bytes));
}

// The handed files take the mode the user's mask gives, as a saved capture
// does (a file manager or cp keeps it for the copy it makes), while what a
// handing makes under the cache folder is 0700 (a missing cache folder too),
// which keeps other users out; a cache folder that stands keeps its mode.
TEST_P(HandedFolders, FilesTakeTheMaskFoldersKeepOthersOut)
{
    const struct
    {
        mode_t mask;
        int file;
    } masks[] = {{022, 0644}, {077, 0600}, {002, 0664}};
    for (const auto &m : masks) {
        SCOPED_TRACE(testing::Message() << "umask 0" << std::oct << m.mask);
        TempDir tmp;
        const FileModeMask mask(m.mask);
        const QString cache = tmp.file("home/.cache");
        ASSERT_TRUE(QDir().mkpath(tmp.file("home")));
        const QByteArray savedCache = qgetenv("XDG_CACHE_HOME");
        qputenv("XDG_CACHE_HOME", cache.toUtf8());
        const auto restore = qScopeGuard([&] { qputenv("XDG_CACHE_HOME", savedCache); });
        QImage image(8, 6, QImage::Format_RGB32);
        image.fill(Qt::red);
        const QString picture = tmp.file("original.png");
        writeFile(picture, *ImageEncoder::encode(image, ImageFormat::png, 1, 0.9));
        const QDateTime now = QDateTime::currentDateTimeUtc();

        const QString file = GetParam().hand(now, picture);
        ASSERT_FALSE(file.isEmpty());
        const QString root = cache + "/tobrinel/" + QLatin1String(GetParam().root);
        ASSERT_TRUE(file.startsWith(root + '/')) << file.toStdString();
        const int mode = testsupport::modeOf(QFile::encodeName(file));
        EXPECT_EQ(mode, m.file) << "the file's mode is 0" << QByteArray::number(mode, 8).constData();
        for (QString folder = QFileInfo(file).path(); folder.size() >= cache.size();
             folder = QFileInfo(folder).path()) {
            SCOPED_TRACE(folder.toStdString());
            EXPECT_EQ(testsupport::modeOf(QFile::encodeName(folder)), 0700);
        }
        ASSERT_EQ(::chmod(QFile::encodeName(cache).constData(), 0751), 0);
        ASSERT_FALSE(GetParam().hand(now.addSecs(60), picture).isEmpty());
        EXPECT_EQ(testsupport::modeOf(QFile::encodeName(cache)), 0751);
    }
}

// A page holds a dropped or pasted file until it sends its form: a heavy
// hour's 70 later handings leave it in place. The bytes stay bounded, the
// new handing's counted: earlier folders that it takes beyond the bound go
// as it is made, not only at the next one.
TEST_P(HandedFolders, ADaysFilesStayHoweverManyFollowWithinTheBytes)
{
    TempDir tmp;
    const QString cache = tmp.file("home/.cache");
    const QByteArray savedCache = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", cache.toUtf8());
    const auto restore = qScopeGuard([&] { qputenv("XDG_CACHE_HOME", savedCache); });
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString picture = tmp.file("original.png");
    writeFile(picture, *ImageEncoder::encode(image, ImageFormat::png, 1, 0.9));
    const QDateTime start = QDateTime::currentDateTimeUtc();
    const QString root = cache + "/tobrinel/" + QLatin1String(GetParam().root);

    const QString held = GetParam().hand(start, picture);
    ASSERT_FALSE(held.isEmpty());
    const QByteArray bytes = readFile(held);
    for (int i = 1; i <= 70; ++i)
        ASSERT_FALSE(GetParam().hand(start.addSecs(i * 30), picture).isEmpty()) << i;
    EXPECT_EQ(readFile(held), bytes);
    EXPECT_EQ(entries(root).size(), 71);

    // Two earlier handings that, with the next one's file, pass the bound:
    // the older goes as the next is made, the newer one stays.
    ASSERT_TRUE(SafeFiles::removeTree(root));
    ASSERT_TRUE(QDir().mkpath(root + "/OLDER"));
    ASSERT_TRUE(QDir().mkpath(root + "/NEWER"));
    sparseFile(root + "/OLDER/big.png", HandedFiles::maxBytes / 2);
    sparseFile(root + "/NEWER/big.png", HandedFiles::maxBytes / 2);
    const std::int64_t nowSecs = QDateTime::currentSecsSinceEpoch();
    for (const auto &[name, age] : {std::pair{"/OLDER", 120}, std::pair{"/NEWER", 60}}) {
        timespec times[2] = {{time_t(nowSecs - age), 0}, {time_t(nowSecs - age), 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(root + name).constData(), times, 0), 0);
    }
    const QString next = GetParam().hand(QDateTime::currentDateTimeUtc(), picture);
    ASSERT_FALSE(next.isEmpty());
    EXPECT_TRUE(QFile::exists(next));
    EXPECT_FALSE(QFile::exists(root + "/OLDER"));
    EXPECT_TRUE(QFile::exists(root + "/NEWER/big.png"));
}

INSTANTIATE_TEST_SUITE_P(
    All, HandedFolders,
    testing::Values(
        HandingCase{"copyOfFiles", "clipboard",
                    [](const QDateTime &now, const QString &) {
                        const auto urls = copyFilesToPasteboard({{"a.png", "a"}, {"b.png", "b"}}, now);
                        return urls ? firstPath(*urls) : QString();
                    }},
        HandingCase{"copyOfACapture", "clipboard",
                    [](const QDateTime &now, const QString &picture) {
                        const QByteArray png = readFile(picture);
                        const QImage image = QImage::fromData(png);
                        const auto url =
                            copyImageToPasteboard("Shot.png", png, image, 1, ClipboardFiles::root(), now);
                        return url ? url->toLocalFile() : QString();
                    }},
        HandingCase{"dragOfCaptures", "drag",
                    [](const QDateTime &now, const QString &picture) {
                        return dragged(DragFiles::freshFolder(now), picture, now);
                    }},
        HandingCase{"dragOfABatch", "drag",
                    [](const QDateTime &now, const QString &picture) {
                        return dragged(DragFiles::freshFolder(now) + "/Sprint", picture, now);
                    }}),
    [](const testing::TestParamInfo<HandingCase> &info) { return std::string(info.param.name); });

TEST(ClipboardFiles, AFailedSecondWriteLeavesTheClipboardAndTheFirstFile)
{
    TempDir tmp;
    const QString root = tmp.file("clipboard");
    setClipboardText("earlier contents");
    Result<QList<QUrl>, ClipboardFailure> result = QList<QUrl>{};
    {
        FileSizeLimit limit(4096);
        result = copyFilesToPasteboard(
            {{"first.png", "small"}, {"second.png", QByteArray(64 * 1024, 'x')}, {"third.png", "small"}},
            root, QDateTime::currentDateTimeUtc());
    }
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().reason, ClipboardError::cannotWriteFile);
    EXPECT_TRUE(result.error().path.endsWith("/second.png"));
    EXPECT_EQ(clipboard()->text(), "earlier contents");
    EXPECT_FALSE(clipboard()->hasUrls());

    const QStringList folders = entries(root);
    ASSERT_EQ(folders.size(), 1);
    // The first file stays; no partial second file under its name, no third.
    EXPECT_EQ(entries(root + '/' + folders[0]), QStringList{"first.png"});
}

TEST(ClipboardFiles, AnEmptyListStillMakesAFolderAndReplacesTheClipboard)
{
    TempDir tmp;
    const QString root = tmp.file("clipboard");
    ASSERT_TRUE(copyFilesToPasteboard({{"a.png", "a"}}, root, QDateTime::currentDateTimeUtc()).ok());
    const QString old = entries(root).value(0);
    setClipboardText("earlier");
    auto result = copyFilesToPasteboard({}, root, QDateTime::currentDateTimeUtc());
    ASSERT_TRUE(result.ok());
    EXPECT_TRUE(result->isEmpty());
    QStringList folders = entries(root);
    ASSERT_EQ(folders.size(), 2);
    EXPECT_TRUE(folders.removeOne(old));
    EXPECT_TRUE(entries(root + '/' + folders[0]).isEmpty());
    EXPECT_TRUE(clipboard()->urls().isEmpty());
    EXPECT_NE(clipboard()->text(), "earlier");
}

struct NameCase
{
    const char *label;
    QList<ClipboardFile> files;
    QStringList expected; // the file names written, in order
};

void PrintTo(const NameCase &c, std::ostream *os)
{
    *os << c.label;
}

class ClipboardNames : public testing::TestWithParam<NameCase>
{};

TEST_P(ClipboardNames, NamesStayInsideTheFolder)
{
    TempDir tmp;
    const QString root = tmp.file("clipboard");
    auto result = copyFilesToPasteboard(GetParam().files, root, QDateTime::currentDateTimeUtc());
    ASSERT_TRUE(result.ok());
    const QString folder = root + '/' + entries(root).value(0);
    QStringList written;
    for (const QUrl &url : *result) {
        const QFileInfo info(url.toLocalFile());
        EXPECT_EQ(info.absolutePath(), folder);
        written.append(info.fileName());
    }
    EXPECT_EQ(written, GetParam().expected);
    EXPECT_EQ(entries(tmp.path()), QStringList{"clipboard"});
    EXPECT_EQ(entries(root).size(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    All, ClipboardNames,
    testing::Values(NameCase{"plain", {{"a.png", "a"}, {"b.png", "b"}}, {"a.png", "b.png"}},
                    NameCase{"parent", {{"../x.png", "x"}}, {"..-x.png"}},
                    NameCase{"subfolder", {{"a/b.png", "b"}}, {"a-b.png"}},
                    NameCase{"dots", {{"..", "x"}, {".", "y"}}, {"tobrinel", "tobrinel (2)"}},
                    NameCase{"cleanedCollision", {{"a/b.png", "1"}, {"a-b.png", "2"}}, {"a-b.png", "a-b (2).png"}},
                    NameCase{"long", {{QString(300, 'n') + ".png", "1"}}, {QString(251, 'n') + ".png"}}),
    [](const testing::TestParamInfo<NameCase> &info) { return std::string(info.param.label); });

TEST(ClipboardItem, OneCaptureCarriesItsFileThePngAndATiff)
{
    TempDir tmp;
    QImage image(6, 4, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(10, 200, 30));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&buffer, "PNG"));

    auto url = copyImageToPasteboard("shot.png", png, image, 2, tmp.file("clipboard"), QDateTime::currentDateTimeUtc());
    ASSERT_TRUE(url.ok());
    EXPECT_EQ(readFile(url->toLocalFile()), png);
    // The clipboard stays ours, with what it offers, long after the copy:
    // it keeps the encoded bytes, not the picture (tens of megabytes at 5K).
    EXPECT_TRUE(image.isDetached()) << "the clipboard keeps the picture";

    const QMimeData *item = clipboard();
    EXPECT_EQ(item->urls(), QList<QUrl>{*url});
    EXPECT_EQ(item->data("image/png"), png);
    ASSERT_TRUE(canWriteTiff()) << "qt6-image-formats-plugins is a build dependency";
    ASSERT_TRUE(item->hasFormat("image/tiff"));
    EXPECT_TRUE(item->formats().contains("image/tiff"));
    QByteArray tiff = item->data("image/tiff");
    QBuffer tiffBuffer(&tiff);
    QImageReader reader(&tiffBuffer, "tiff");
    const QImage back = reader.read();
    ASSERT_FALSE(back.isNull()) << reader.errorString().toStdString();
    EXPECT_EQ(back.size(), QSize(6, 4));
    EXPECT_EQ(back.pixelColor(3, 2), QColor(10, 200, 30));
    // 144 dpi: a 2× picture of 3 × 2 points.
    EXPECT_NEAR(back.dotsPerMeterX() * 0.0254, 144, 1);
}

// A write cut short at the file-size limit (as on a full disk) must fail, not
// leave a truncated file under the final name: small writes are the ones Qt
// buffers until the commit.
TEST(ClipboardItem, AWriteFailureLeavesTheClipboard)
{
    TempDir tmp;
    setClipboardText("kept");
    {
        FileSizeLimit limit(16);
        auto url = copyImageToPasteboard("shot.png", QByteArray(1024, 'p'), QImage(2, 2, QImage::Format_RGB32),
                                         1, tmp.file("clipboard"), QDateTime::currentDateTimeUtc());
        ASSERT_FALSE(url.ok());
        EXPECT_EQ(url.error().reason, ClipboardError::cannotWriteFile);
    }
    EXPECT_EQ(clipboard()->text(), "kept");
    const QString root = tmp.file("clipboard");
    EXPECT_TRUE(entries(root + '/' + entries(root).value(0)).isEmpty());
}

// The X server may keep another program the clipboard's owner: the copy is
// tried once more, and fails when the clipboard is still not ours.
namespace {

struct RefusedCase
{
    const char *name;
    bool several; // several files, else one picture
    int refusals;
    bool copied;
};

class RefusedClipboard : public testing::TestWithParam<RefusedCase>
{};

} // namespace

TEST_P(RefusedClipboard, IsTriedOnceMoreThenReportedAsNotCopied)
{
    TempDir tmp;
    setClipboardText("kept");
    testsupport::RefusingClipboard refusing(GetParam().refusals);
    bool ok = false;
    ClipboardError reason = ClipboardError::cannotCreateFolder;
    if (GetParam().several) {
        auto urls = copyFilesToPasteboard({{"a.png", "A"}, {"b.png", "B"}}, tmp.file("clipboard"), QDateTime::currentDateTimeUtc());
        ok = urls.ok();
        if (!ok)
            reason = urls.error().reason;
    } else {
        auto url = copyImageToPasteboard("shot.png", "PNG", QImage(2, 2, QImage::Format_RGB32), 1,
                                         tmp.file("clipboard"), QDateTime::currentDateTimeUtc());
        ok = url.ok();
        if (!ok)
            reason = url.error().reason;
    }
    EXPECT_EQ(ok, GetParam().copied);
    EXPECT_EQ(refusing.attempts(), std::min(GetParam().refusals + 1, 2));
    if (GetParam().copied) {
        EXPECT_EQ(clipboard()->urls().size(), GetParam().several ? 2 : 1);
    } else {
        EXPECT_EQ(reason, ClipboardError::notOwned);
        EXPECT_EQ(clipboard()->text(), "kept");
        EXPECT_EQ(clipboardFailureText(ClipboardFailure{reason, {}, {}}),
                  "The clipboard could not be taken from the program that holds it.");
    }
}

INSTANTIATE_TEST_SUITE_P(All, RefusedClipboard,
                         testing::Values(RefusedCase{"onePictureTakenAtOnce", false, 0, true},
                                         RefusedCase{"onePictureTakenAtTheSecondTry", false, 1, true},
                                         RefusedCase{"onePictureRefusedTwice", false, 2, false},
                                         RefusedCase{"severalFilesTakenAtTheSecondTry", true, 1, true},
                                         RefusedCase{"severalFilesRefusedTwice", true, 2, false}),
                         [](const testing::TestParamInfo<RefusedCase> &info) { return std::string(info.param.name); });

// What a file manager pastes: GTK ones (Thunar, Nautilus) read only
// x-special/gnome-copied-files, others text/uri-list or the text. Every form
// names the files with percent-encoded URIs, spaces and letters beyond ASCII
// included.
TEST(ClipboardItem, FileManagersOfEveryKindReadTheFilesWithEncodedUris)
{
    struct Copy
    {
        const char *label;
        std::function<QList<QUrl>(const QString &root)> run;
    };
    const QString spaced = QStringLiteral("Tobrinel 2025-01-31 at 14.05.09 Café.png");
    const QString other = QStringLiteral("Größe ü.png");
    const Copy copies[] = {
        {"oneCapture",
         [&](const QString &root) {
             auto url = copyImageToPasteboard(spaced, "png", QImage(2, 2, QImage::Format_RGB32), 1, root, QDateTime::currentDateTimeUtc());
             return url ? QList<QUrl>{*url} : QList<QUrl>{};
         }},
        {"severalFiles",
         [&](const QString &root) {
             auto urls = copyFilesToPasteboard({{spaced, "1"}, {other, "2"}}, root, QDateTime::currentDateTimeUtc());
             return urls ? *urls : QList<QUrl>{};
         }},
    };
    for (const Copy &copy : copies) {
        SCOPED_TRACE(copy.label);
        TempDir tmp;
        const QString root = tmp.file("cache dir/clipboard");
        const QList<QUrl> urls = copy.run(root);
        ASSERT_FALSE(urls.isEmpty());
        QList<QByteArray> encoded;
        for (const QUrl &url : urls) {
            ASSERT_TRUE(QFileInfo::exists(url.toLocalFile())) << url.toLocalFile().toStdString();
            encoded << url.toEncoded();
        }
        // Spelled out once: the folder's space, "é" as UTF-8.
        EXPECT_TRUE(encoded.first().startsWith("file:///")) << encoded.first().constData();
        EXPECT_TRUE(encoded.first().contains("/cache%20dir/clipboard/")) << encoded.first().constData();
        EXPECT_TRUE(encoded.first().endsWith("/Tobrinel%202025-01-31%20at%2014.05.09%20Caf%C3%A9.png"))
            << encoded.first().constData();

        const QMimeData *item = clipboard();
        const QByteArray lines = encoded.join('\n');
        EXPECT_EQ(item->data("x-special/gnome-copied-files"), "copy\n" + lines);
        EXPECT_TRUE(item->formats().contains("x-special/gnome-copied-files"));
        EXPECT_EQ(item->text().toUtf8(), lines);
        EXPECT_EQ(item->urls(), urls);
        // Read back as a GTK file manager does: the lines after "copy".
        QList<QByteArray> pasted = item->data("x-special/gnome-copied-files").split('\n');
        ASSERT_EQ(pasted.takeFirst(), "copy");
        QStringList files;
        for (const QByteArray &uri : pasted)
            files << QUrl::fromEncoded(uri).toLocalFile();
        QStringList expected;
        for (const QUrl &url : urls)
            expected << url.toLocalFile();
        EXPECT_EQ(files, expected);
    }
}
