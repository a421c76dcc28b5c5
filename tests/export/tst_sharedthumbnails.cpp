// The desktop's thumbnail cache: names, keys, atomic writes and what a read
// refuses.
#include "export/pngwriter.h"
#include "export/sharedthumbnails.h"
#include "support/tempdir.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QtEndian>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>

namespace {

using SharedThumbnails::Key;

// A chunk's length and checksum are not kept. chunksOf() uses the length to find the next chunk
// and does not check the checksum.
struct PngChunk
{
    QByteArray type;
    QByteArray data;
};

// The chunks of a PNG file, in order.
QList<PngChunk> chunksOf(const QByteArray &png)
{
    QList<PngChunk> out;
    // The 8 bytes skipped are the PNG signature, which stands before the first chunk.
    qsizetype at = 8;
    // A chunk is 4 bytes of length, 4 of type, its data and 4 of checksum, so 12 is the smallest
    // there is. A chunk without data, such as IEND, still passes when exactly 12 bytes remain, and
    // a shorter tail ends the loop.
    while (at + 12 <= png.size()) {
        const quint32 length = qFromBigEndian<quint32>(png.constData() + at);
        // The length counts the data alone. Should it run past the end of the file, mid() gives
        // what is there and the next step leaves the loop.
        out.append({png.mid(at + 4, 4), png.mid(at + 8, qsizetype(length))});
        at += 12 + qsizetype(length);
    }
    return out;
}

QByteArray readBytes(const QString &path)
{
    // A file that can't be opened and an empty one both give an empty array, so a test that
    // compares two reads must first make sure that one isn't empty.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    // QFile makes the file but not its folder, so the folder must stand already; placeFile() is
    // the helper that makes it. The count is compared so that a short write is reported as a
    // failure too.
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

mode_t modeOf(const QString &path)
{
    // lstat() does not follow a link, so a link would show its own mode. The mask drops the file
    // type and leaves the permission bits, and 0 stands for a failed call, which none of the
    // expected modes equals.
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

QImage solidPicture(int w, int h, QColor color)
{
    // RGB32 has no alpha channel, so the colour that went in can be compared exactly with the one
    // read back.
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

Key keyFor(const QString &path, qint64 mtime = 1700000000, qint64 size = 4242)
{
    // The same path gives the same key at each call, with no keys of its own set. A test that
    // needs a mismatch changes a single field of the result, so a refusal can be put down to that
    // field.
    Key key;
    key.uri = SharedThumbnails::fileUri(path);
    key.mtime = mtime;
    key.fileSize = size;
    return key;
}

} // namespace

// The expected names fix both halves of the rule: the digest is the same for both sizes, since it
// is taken from the URI alone, and only the folder differs, "large" for 256 and "x-large" for 512.
TEST(SharedThumbnails, NamesAThumbnailByTheMd5OfItsFilesUriInTheFolderOfItsSize)
{
    // The standard's own example.
    const QByteArray uri = SharedThumbnails::fileUri(QStringLiteral("/home/jens/photos/me.png"));
    EXPECT_EQ(uri, "file:///home/jens/photos/me.png");
    EXPECT_EQ(SharedThumbnails::pathFor(QStringLiteral("/c/thumbnails"), uri, 256),
              QStringLiteral("/c/thumbnails/large/c6ee772d9e49320e97ec29a7eb5b1697.png"));
    EXPECT_EQ(SharedThumbnails::pathFor(QStringLiteral("/c/thumbnails"), uri, 512),
              QStringLiteral("/c/thumbnails/x-large/c6ee772d9e49320e97ec29a7eb5b1697.png"));
}

TEST(SharedThumbnails, PercentEncodesWhatAUriPathMayNotHold)
{
    // The encoding has to match byte for byte, because the URI is hashed for the file name: "%c3"
    // instead of "%C3" would lead to another thumbnail. The cases ask for upper-case digits, one
    // escape for each UTF-8 byte (é becomes %C3%A9), an escaped ";" though "+", "=", "@" and ","
    // stay, and a path cleaned of "." and ".." and doubled slashes.
    const struct
    {
        const char *path;
        const char *uri;
    } cases[] = {
        {"/tmp/a b/#1%.png", "file:///tmp/a%20b/%231%25.png"},
        {"/tmp/\xc3\xa9t\xc3\xa9.png", "file:///tmp/%C3%A9t%C3%A9.png"},
        {"/tmp/x;y?[z]\"<>\\^`{|}.png", "file:///tmp/x%3By%3F%5Bz%5D%22%3C%3E%5C%5E%60%7B%7C%7D.png"},
        {"/tmp/a+b=c@d,(e)!$&'*~:-_.png", "file:///tmp/a+b=c@d,(e)!$&'*~:-_.png"},
        {"/tmp/./a/../b//c.png", "file:///tmp/b/c.png"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SharedThumbnails::fileUri(QString::fromUtf8(c.path)), QByteArray(c.uri)) << c.path;
}

TEST(SharedThumbnails, PicksTheSmallestSizeThatIsNotSmallerThanTheDrawing)
{
    // The cases sit on both sides of the step: 256 still fits the smaller size and 257 needs the
    // larger. 528 shows the upper end, where the answer stays at 512 although the drawing is
    // larger.
    const struct
    {
        int side, size;
    } cases[] = {{1, 256}, {120, 256}, {256, 256}, {257, 512}, {512, 512}, {528, 512}};
    for (const auto &c : cases)
        EXPECT_EQ(SharedThumbnails::sizeFor(c.side), c.size) << c.side;
}

TEST(SharedThumbnails, AWrittenThumbnailCarriesItsKeysInTextChunksAndIsTheOwnersAlone)
{
    testsupport::TempDir dir;
    // The test makes neither of these two nested folders itself; the write is left to provide the
    // path down to the size folder.
    const QString cache = dir.file(QStringLiteral("cache/thumbnails"));
    // The space in the folder name becomes %20 in the URI, so the text chunk is also seen to hold
    // the encoded form and not the plain path.
    Key key = keyFor(dir.file(QStringLiteral("captures/a b/original.png")));
    key.own = {{"X-Test::Look", "abc123"}};
    ASSERT_TRUE(SharedThumbnails::write(cache, key, 256, solidPicture(256, 144, Qt::green)));

    const QString path = SharedThumbnails::pathFor(cache, key.uri, 256);
    const QList<PngChunk> chunks = chunksOf(readBytes(path));
    QHash<QByteArray, QByteArray> text;
    // Set at the first IDAT chunk and never cleared, so a text chunk found anywhere after the
    // start of the pixels fails the check below.
    bool pixelsSeen = false;
    for (const PngChunk &c : chunks) {
        if (c.type == "IDAT")
            pixelsSeen = true;
        // zTXt holds compressed text and iTXt international text. With both ruled out, a reader
        // that knows only plain tEXt chunks finds the keys.
        EXPECT_NE(c.type, "zTXt");
        EXPECT_NE(c.type, "iTXt");
        if (c.type == "tEXt") {
            EXPECT_FALSE(pixelsSeen) << "keys come before the pixels";
            // A tEXt chunk is the keyword, one zero byte and then the text, without a zero at the
            // end. "Thumb::Size", a zero byte and "4242" are thus split at index 11.
            const qsizetype nul = c.data.indexOf('\0');
            text.insert(c.data.left(nul), c.data.mid(nul + 1));
        }
    }
    // The numbers are stored as decimal text, so they are compared as strings; a key that is
    // absent gives an empty value and fails.
    EXPECT_EQ(text.value("Thumb::URI"), key.uri);
    EXPECT_EQ(text.value("Thumb::MTime"), "1700000000");
    EXPECT_EQ(text.value("Thumb::Size"), "4242");
    EXPECT_EQ(text.value("X-Test::Look"), "abc123");

    // The exact modes are compared, so a bit for the group or for others fails as surely as a
    // missing one for the owner. The folders need the execute bit to be entered; the picture does
    // not.
    EXPECT_EQ(modeOf(cache), 0700u);
    EXPECT_EQ(modeOf(cache + QStringLiteral("/large")), 0700u);
    EXPECT_EQ(modeOf(path), 0600u);
    // Hidden and system entries are listed as well, so a temporary file with a leading dot could
    // not go unseen. The list must hold the finished name and nothing more.
    EXPECT_EQ(QDir(cache + QStringLiteral("/large")).entryList(QDir::Files | QDir::Hidden | QDir::System),
              QStringList{QFileInfo(path).fileName()})
        << "no temporary file is left";

    // The read uses the very key of the write, own keys included, so this is the round trip on
    // which the refusals tested further down rest.
    const std::optional<QImage> back = SharedThumbnails::read(cache, key, 256);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->size(), QSize(256, 144));
    EXPECT_EQ(back->pixelColor(100, 100), QColor(Qt::green));
}

TEST(SharedThumbnails, AThumbnailIsReplacedByANewFileNeverRewrittenInPlace)
{
    testsupport::TempDir dir;
    const QString cache = dir.file(QStringLiteral("thumbnails"));
    const Key key = keyFor(dir.file(QStringLiteral("original.png")));
    ASSERT_TRUE(SharedThumbnails::write(cache, key, 256, solidPicture(200, 100, Qt::red)));
    const QString path = SharedThumbnails::pathFor(cache, key.uri, 256);
    // A reader holding the old file keeps it whole.
    const QString held = dir.file(QStringLiteral("held.png"));
    // A hard link is a second name for the same file on disk. It stands in for a reader that has
    // the old thumbnail open: writing into that file would change what this name shows, while
    // renaming a new file over the path leaves it alone.
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(held).constData()), 0);

    ASSERT_TRUE(SharedThumbnails::write(cache, key, 256, solidPicture(200, 100, Qt::blue)));

    EXPECT_EQ(QImage(held).pixelColor(10, 10), QColor(Qt::red));
    // An empty picture takes the place of a refused read, so a failure shows up as a wrong colour
    // and the empty optional is not dereferenced.
    EXPECT_EQ(SharedThumbnails::read(cache, key, 256).value_or(QImage()).pixelColor(10, 10), QColor(Qt::blue));
}

TEST(SharedThumbnails, AFolderThatCannotBeMadeRefusesTheWriteAndNothingElse)
{
    testsupport::TempDir dir;
    // A file stands where the cache's folder should be.
    const QString cache = dir.file(QStringLiteral("thumbnails"));
    // A plain file at this path keeps a folder from being made there, whatever rights the test
    // runs with; a folder without write permission would not stop the superuser.
    ASSERT_TRUE(writeBytes(cache, "a file"));
    const Key key = keyFor(dir.file(QStringLiteral("original.png")));
    EXPECT_FALSE(SharedThumbnails::write(cache, key, 256, solidPicture(20, 10, Qt::red)));
    EXPECT_FALSE(SharedThumbnails::read(cache, key, 256));
    // The obstacle must come through with its contents unchanged, so a write can't clear its way
    // by removing or truncating it.
    EXPECT_EQ(readBytes(cache), "a file");
}

namespace {

// What stands at the thumbnail's place, made by `make` from the key asked
// for (whose thumbnail `good` would be right).
struct StoredThumbnailCase
{
    // Becomes part of the test's name, where GoogleTest takes only letters, digits and
    // underscores, and must differ from case to case.
    const char *name;
    // Gets the cache's root, the key that will be asked for and the path where its thumbnail
    // belongs. It may put anything there, or nothing at all.
    std::function<void(const QString &cache, const Key &asked, const QString &path)> make;
    // True when the read must return the picture, false when it must return nothing.
    bool used;
};

// Carries no state of its own: each case builds a fresh temporary folder in the test body.
class StoredThumbnail : public testing::TestWithParam<StoredThumbnailCase>
{};

// A thumbnail of `key` as our writer makes it, its keys before or after the
// pixels.
QByteArray thumbnailBytes(const Key &key, const QImage &image, bool keysAfterPixels = false)
{
    PngWriter::Options o;
    o.text = {{"Thumb::URI", key.uri}, {"Thumb::MTime", QByteArray::number(key.mtime)}};
    // A negative size means that it isn't known, and the key is then left out instead of being
    // written as "-1". The case "noFileSizeSaid" relies on this.
    if (key.fileSize >= 0)
        o.text.append({"Thumb::Size", QByteArray::number(key.fileSize)});
    o.text.append(key.own);
    const QByteArray png = PngWriter::encode(image, o);
    if (!keysAfterPixels)
        return png;
    // The chunks are sorted into three heaps. The signature opens the first, which gathers the
    // chunks that are neither text nor the end, in their old order; the text and the end chunk are
    // held back.
    QByteArray out = png.left(8), keys, iend;
    qsizetype at = 8;
    while (at + 12 <= png.size()) {
        const qsizetype length = qFromBigEndian<quint32>(png.constData() + at);
        // The chunk is taken with its length and checksum. The checksum covers only the type and
        // the data, so it stays right when the chunk moves.
        const QByteArray whole = png.mid(at, length + 12);
        const QByteArray type = png.mid(at + 4, 4);
        (type == "tEXt" ? keys : type == "IEND" ? iend : out) += whole;
        at += length + 12;
    }
    // IEND must close the file, so the keys go just before it: signature, IHDR, tEXt, IDAT, IEND
    // becomes signature, IHDR, IDAT, tEXt, IEND.
    return out + keys + iend;
}

void placeFile(const QString &path, const QByteArray &bytes)
{
    // The size folder isn't there yet in a fresh cache, and the write below would fail without it.
    QDir().mkpath(QFileInfo(path).path());
    // ASSERT_TRUE returns from this function only, which is why it must be void. The calling test
    // runs on, but is marked as failed.
    ASSERT_TRUE(writeBytes(path, bytes));
}

} // namespace

TEST_P(StoredThumbnail, IsUsedOnlyWhenItIsAWholeThumbnailOfTheSameFileAndVersion)
{
    testsupport::TempDir dir;
    const QString cache = dir.file(QStringLiteral("thumbnails"));
    Key asked = keyFor(dir.file(QStringLiteral("original.png")));
    // The key asked for has one of its own, so that cases can store another value for it or leave
    // it out.
    asked.own = {{"X-Test::Look", "same"}};
    const QString path = SharedThumbnails::pathFor(cache, asked.uri, 256);

    // The path was worked out from the key asked for, so a case that alters its copy of the key
    // still puts the file where the read will look.
    GetParam().make(cache, asked, path);
    const std::optional<QImage> got = SharedThumbnails::read(cache, asked, 256);
    EXPECT_EQ(bool(got), GetParam().used);
    // A picture that is returned must also be the stored one, hence the green that the accepted
    // cases use.
    if (got) {
        EXPECT_EQ(got->pixelColor(5, 5), QColor(Qt::green));
    }
}

INSTANTIATE_TEST_SUITE_P(
    All, StoredThumbnail,
    testing::Values(
        StoredThumbnailCase{"missing", [](const QString &, const Key &, const QString &) {}, false},
        StoredThumbnailCase{"sameFile",
                   [](const QString &, const Key &k, const QString &path) {
                       // The longer side is exactly 256, the most that the size allows.
                       placeFile(path, thumbnailBytes(k, solidPicture(256, 128, Qt::green)));
                   },
                   true},
        StoredThumbnailCase{"keysAfterThePixels",
                   [](const QString &, const Key &k, const QString &path) {
                       // Only the order of the chunks differs from the case before, so a read may
                       // not give up on the keys when it reaches the pixels.
                       placeFile(path, thumbnailBytes(k, solidPicture(256, 128, Qt::green), true));
                   },
                   true},
        StoredThumbnailCase{"noFileSizeSaid",
                   [](const QString &, Key k, const QString &path) {
                       // The thumbnail then says nothing about the size, though the key asked for
                       // has 4242. What isn't said can't contradict, so it is accepted; a wrong
                       // size, as in "anotherFileSize", is refused.
                       k.fileSize = -1;
                       placeFile(path, thumbnailBytes(k, solidPicture(256, 128, Qt::green)));
                   },
                   true},
        StoredThumbnailCase{"anotherFile",
                   [](const QString &, Key k, const QString &path) {
                       // The file keeps the name made from the URI asked for and holds a different
                       // URI inside. The name alone therefore isn't proof enough, and the stored
                       // URI has to be compared.
                       k.uri += "x";
                       placeFile(path, thumbnailBytes(k, solidPicture(256, 128, Qt::green)));
                   },
                   false},
        StoredThumbnailCase{"anotherTime",
                   [](const QString &, Key k, const QString &path) {
                       // One less than the time asked for, 1699999999 against 1700000000: the
                       // times must be equal, not merely close.
                       k.mtime -= 1;
                       placeFile(path, thumbnailBytes(k, solidPicture(256, 128, Qt::green)));
                   },
                   false},
        StoredThumbnailCase{"anotherFileSize",
                   [](const QString &, Key k, const QString &path) {
                       // Stores 4243 where 4242 is asked for, with the time unchanged, so the size
                       // has to be checked by itself.
                       k.fileSize += 1;
                       placeFile(path, thumbnailBytes(k, solidPicture(256, 128, Qt::green)));
                   },
                   false},
        StoredThumbnailCase{"anotherOwnKey",
                   [](const QString &, Key k, const QString &path) {
                       k.own = {{"X-Test::Look", "before"}};
                       placeFile(path, thumbnailBytes(k, solidPicture(256, 128, Qt::green)));
                   },
                   false},
        StoredThumbnailCase{"withoutOwnKey",
                   [](const QString &, Key k, const QString &path) {
                       // Unlike the file size, one of our own keys may not be missing: a thumbnail
                       // that doesn't name its look can't be taken for the look asked for.
                       k.own.clear();
                       placeFile(path, thumbnailBytes(k, solidPicture(256, 128, Qt::green)));
                   },
                   false},
        StoredThumbnailCase{"largerThanItsSize",
                   [](const QString &, const Key &k, const QString &path) {
                       // Each key matches here; only the width, 300 where 256 is the limit, is the
                       // reason to refuse.
                       placeFile(path, thumbnailBytes(k, solidPicture(300, 100, Qt::green)));
                   },
                   false},
        StoredThumbnailCase{"notAPicture",
                   [](const QString &, const Key &, const QString &path) { placeFile(path, "not a picture at all"); },
                   false},
        StoredThumbnailCase{"cutShort",
                   [](const QString &, const Key &k, const QString &path) {
                       // Half the bytes keep the signature and lose the end chunk, so a decoder
                       // that returns the rows it managed to read would be caught.
                       const QByteArray png = thumbnailBytes(k, solidPicture(256, 128, Qt::green));
                       placeFile(path, png.left(png.size() / 2));
                   },
                   false},
        StoredThumbnailCase{"damagedPixels",
                   [](const QString &, const Key &k, const QString &path) {
                       QByteArray png = thumbnailBytes(k, solidPicture(256, 128, Qt::green));
                       // The offset found is that of the type, so the data starts 4 bytes later.
                       // Two more are skipped to leave the header of the compressed stream intact;
                       // the damage is up to 24 bytes after it, and the stored checksum no longer
                       // fits them.
                       const qsizetype idat = png.indexOf("IDAT");
                       for (qsizetype i = idat + 6; i < idat + 30 && i < png.size(); ++i)
                           png[i] = char(png[i] ^ 0x5a);
                       placeFile(path, png);
                   },
                   false},
        StoredThumbnailCase{"aFolder",
                   [](const QString &, const Key &, const QString &path) { QDir().mkpath(path); }, false},
        StoredThumbnailCase{"aLink",
                   [](const QString &cache, const Key &k, const QString &path) {
                       // The target is a complete and matching thumbnail, so the link itself is
                       // the only ground for refusing it.
                       const QString real = cache + QStringLiteral("/elsewhere.png");
                       placeFile(real, thumbnailBytes(k, solidPicture(256, 128, Qt::green)));
                       QDir().mkpath(QFileInfo(path).path());
                       ASSERT_EQ(::symlink(QFile::encodeName(real).constData(), QFile::encodeName(path).constData()),
                                 0);
                   },
                   false},
        StoredThumbnailCase{"aPipe",
                   [](const QString &, const Key &, const QString &path) {
                       QDir().mkpath(QFileInfo(path).path());
                       // Opening a pipe for reading normally waits until someone opens it for
                       // writing, and here no one does. The read has to refuse it without such an
                       // open, or the test would hang instead of fail.
                       ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
                   },
                   false}),
    [](const testing::TestParamInfo<StoredThumbnailCase> &info) { return std::string(info.param.name); });

// A file's thumbnails go at every size the desktop keeps, a file manager's
// "normal" and "xx-large" ones included; other files' stay.
TEST(SharedThumbnails, ForgettingAFileRemovesItsThumbnailsAtEverySize)
{
    testsupport::TempDir dir;
    const QString cache = dir.path() + QStringLiteral("/thumbnails");
    // Neither original is made by the test. Only their paths count, since the thumbnails are found
    // by the hash of the URI.
    const QString gone = QStringLiteral("/data/tobrinel/captures/1/original.png");
    const QString kept = QStringLiteral("/data/tobrinel/captures/2/original.png");
    QStringList goneFiles, keptFiles;
    for (const QString &size : {QStringLiteral("normal"), QStringLiteral("large"), QStringLiteral("x-large"),
                                QStringLiteral("xx-large")}) {
        ASSERT_TRUE(QDir().mkpath(cache + u'/' + size));
        for (const QString &file : {gone, kept}) {
            // The path is put together by hand because the other tests ask pathFor() only for the
            // sizes 256 and 512, while "normal" and "xx-large" are needed here too.
            const QString path = cache + u'/' + size + u'/'
                                 + QString::fromLatin1(QCryptographicHash::hash(SharedThumbnails::fileUri(file),
                                                                                QCryptographicHash::Md5)
                                                           .toHex())
                                 + QStringLiteral(".png");
            // These three bytes are no picture, so the removal must go by the name and can't
            // depend on reading the keys inside.
            ASSERT_TRUE(writeBytes(path, "png"));
            (file == gone ? goneFiles : keptFiles).append(path);
        }
    }
    // Ties the hand-made names to those of pathFor(). The first entry is the one in "normal", as
    // the loop starts there. Were the two ways of naming to drift apart, this would stop the test
    // before it blamed forget().
    ASSERT_EQ(goneFiles.first(), SharedThumbnails::pathFor(cache, SharedThumbnails::fileUri(gone), 256).replace(
                                     QStringLiteral("/large/"), QStringLiteral("/normal/")));

    SharedThumbnails::forget(cache, {gone});
    for (const QString &path : std::as_const(goneFiles))
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    for (const QString &path : std::as_const(keptFiles))
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
}

namespace {

// What a write of ours leaves when the process ends between the writing and
// the renaming: a whole thumbnail of ours under "<MD5>.png.XXXXXX".
QByteArray oursWhole(const QString &cache)
{
    // A fixed key, so each call writes the same picture to the same place. Calling it has an
    // effect on the cache: it creates the "large" folder and the finished thumbnail, and the cases
    // below count on that folder.
    const Key key = keyFor(QStringLiteral("/data/tobrinel/captures/9/original.png"));
    EXPECT_TRUE(SharedThumbnails::write(cache, key, 256, solidPicture(40, 30, Qt::green)));
    return readBytes(SharedThumbnails::pathFor(cache, key.uri, 256));
}

QByteArray anotherPrograms()
{
    // Carries the standard's URI key like one of ours, but names another program as its maker, so
    // the presence of Thumb::URI can't be what marks a file as ours.
    QImage image = solidPicture(40, 30, Qt::red);
    image.setText(QStringLiteral("Thumb::URI"), QStringLiteral("file:///home/u/a.png"));
    image.setText(QStringLiteral("Software"), QStringLiteral("GNOME::ThumbnailFactory"));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "png"));
    return bytes;
}

// Has the form of a thumbnail's name, 32 lower-case hexadecimal digits, without being worked out
// from a file.
const char *const kMd5 = "0123456789abcdef0123456789abcdef";

struct LeftoverCase
{
    const char *name;
    // Puts the file under test in the cache; answers its path.
    std::function<QString(const QString &cache)> place;
    // Also fixes the count that removeLeftovers() must return: 1 when true, 0 when false.
    bool removed;
};

class Leftover : public testing::TestWithParam<LeftoverCase>
{};

} // namespace

TEST_P(Leftover, IsRemovedOnlyWhenItIsOursAndAPlainFile)
{
    testsupport::TempDir dir;
    const QString cache = dir.path() + QStringLiteral("/thumbnails");
    const QString ours = SharedThumbnails::pathFor(
        cache, SharedThumbnails::fileUri(QStringLiteral("/data/tobrinel/captures/9/original.png")), 256);
    (void)oursWhole(cache);
    const QByteArray oursBefore = readBytes(ours);
    // Two failed reads would compare equal at the end, so the finished thumbnail must be seen to
    // have contents first.
    ASSERT_FALSE(oursBefore.isEmpty());

    const QString path = GetParam().place(cache);
    // exists() follows links and says no for a dangling one, so links are asked about separately.
    // The check shows that the case did place its file; otherwise a file that was never there
    // would pass for a removed one.
    ASSERT_TRUE(QFileInfo(path).exists() || QFileInfo(path).isSymLink()) << path.toStdString();
    EXPECT_EQ(SharedThumbnails::removeLeftovers(cache), GetParam().removed ? 1 : 0);
    EXPECT_EQ(QFileInfo(path).exists() || QFileInfo(path).isSymLink(), !GetParam().removed);
    EXPECT_EQ(readBytes(ours), oursBefore) << "a finished thumbnail was touched";
}

INSTANTIATE_TEST_SUITE_P(
    SharedThumbnails, Leftover,
    testing::Values(
        LeftoverCase{"OursInLarge",
                     [](const QString &cache) {
                         // The ending is six letters and digits, as a temporary file of a write
                         // has it.
                         const QString p = cache + QStringLiteral("/large/") + kMd5 + QStringLiteral(".png.aB3xY9");
                         writeBytes(p, oursWhole(cache));
                         return p;
                     },
                     true},
        LeftoverCase{"OursInXLarge",
                     [](const QString &cache) {
                         // Writing the finished thumbnail made only the "large" folder, so this
                         // one has to be added before a file can go into it.
                         QDir().mkpath(cache + QStringLiteral("/x-large"));
                         const QString p = cache + QStringLiteral("/x-large/") + kMd5 + QStringLiteral(".png.000000");
                         writeBytes(p, oursWhole(cache));
                         return p;
                     },
                     true},
        LeftoverCase{"AnotherProgramsUnderTheSameName",
                     [](const QString &cache) {
                         // The name fits in full, which leaves the contents as the only thing that
                         // can save the file.
                         const QString p = cache + QStringLiteral("/large/") + kMd5 + QStringLiteral(".png.Q1w2E3");
                         writeBytes(p, anotherPrograms());
                         return p;
                     },
                     false},
        LeftoverCase{"EmptyAsJustMade",
                     [](const QString &cache) {
                         const QString p = cache + QStringLiteral("/large/") + kMd5 + QStringLiteral(".png.Q1w2E3");
                         // An empty file has nothing that shows whose it is, and may belong to a
                         // write that has only just begun, so it stays.
                         writeBytes(p, {});
                         return p;
                     },
                     false},
        LeftoverCase{"OursUnderAnotherName",
                     [](const QString &cache) {
                         // Contents of ours don't suffice either: "tmp" is three characters where
                         // six are expected.
                         const QString p = cache + QStringLiteral("/large/") + kMd5 + QStringLiteral(".png.tmp");
                         writeBytes(p, oursWhole(cache));
                         return p;
                     },
                     false},
        LeftoverCase{"OursWithUpperCaseDigits",
                     [](const QString &cache) {
                         // Turns a to f into A to F. Names made from a digest are in lower case,
                         // so this can't be a leftover of ours.
                         const QString p = cache + QStringLiteral("/large/") + QString::fromLatin1(kMd5).toUpper()
                                           + QStringLiteral(".png.aB3xY9");
                         writeBytes(p, oursWhole(cache));
                         return p;
                     },
                     false},
        LeftoverCase{"ALinkToOurs",
                     [](const QString &cache) {
                         const QString target = cache + QStringLiteral("/elsewhere.png");
                         writeBytes(target, oursWhole(cache));
                         const QString p = cache + QStringLiteral("/large/") + kMd5 + QStringLiteral(".png.aB3xY9");
                         // The first argument is the existing file and the second the link to be
                         // made. The target is one of ours and the link's name fits, so only its
                         // being a link keeps it.
                         QFile::link(target, p);
                         return p;
                     },
                     false},
        LeftoverCase{"AFolder",
                     [](const QString &cache) {
                         const QString p = cache + QStringLiteral("/large/") + kMd5 + QStringLiteral(".png.aB3xY9");
                         QDir().mkpath(p);
                         return p;
                     },
                     false},
        LeftoverCase{"InASizeFolderThatIsALink",
                     [](const QString &cache) {
                         // The real folder lies beside the cache, outside it. The file placed
                         // there would be removed from an ordinary "x-large" folder, so the case
                         // shows that a linked size folder isn't entered.
                         const QString real = cache + QStringLiteral("/../real-x-large");
                         QDir().mkpath(real);
                         QFile::link(QDir::cleanPath(real), cache + QStringLiteral("/x-large"));
                         const QString p = real + u'/' + kMd5 + QStringLiteral(".png.aB3xY9");
                         writeBytes(p, oursWhole(cache));
                         return p;
                     },
                     false}),
    [](const auto &info) { return std::string(info.param.name); });

// Thumbnails written while leftovers are removed are all stored: the
// temporary file of a write under way is never taken for a leftover.
TEST(SharedThumbnails, RemovingLeftoversNeverTakesAWriteUnderWay)
{
    testsupport::TempDir dir;
    const QString cache = dir.path() + QStringLiteral("/thumbnails");
    const QImage picture = solidPicture(48, 32, Qt::blue);
    // Written by one thread and read by the other, hence atomic, as is the failure count.
    std::atomic<bool> done = false;
    std::atomic<int> failed = 0;
    std::thread writer([&] {
        for (int i = 0; i < 80; ++i) {
            // Each round has its own path and so its own name, which lets the final count tell
            // whether a write was lost.
            const Key key = keyFor(QStringLiteral("/data/shot-%1.png").arg(i));
            if (!SharedThumbnails::write(cache, key, 256, picture))
                ++failed;
        }
        done = true;
    });
    int sweeps = 0;
    // Sweeps without a pause until the writer is through, to meet as many temporary files as
    // possible between their creation and their renaming. A sweep that took one would make the
    // write fail or leave a thumbnail missing.
    while (!done) {
        (void)SharedThumbnails::removeLeftovers(cache);
        ++sweeps;
    }
    // The thread must be joined before the checks, and a thread object destroyed while still
    // joinable would end the program.
    writer.join();
    EXPECT_EQ(failed, 0);
    // With a single sweep the two would hardly have overlapped, and the other checks would prove
    // little.
    EXPECT_GT(sweeps, 1);
    // One file for each write: fewer means a lost thumbnail, more means a temporary file left
    // behind.
    EXPECT_EQ(QDir(cache + QStringLiteral("/large")).entryList(QDir::Files).size(), 80);
}
