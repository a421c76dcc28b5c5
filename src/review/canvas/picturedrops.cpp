/*
 * Decides whether dragged MIME data holds pictures, reads their bytes, and computes where a
 * picture lands on the canvas. Local files come before raw image data both when checking and when
 * reading, so a drag carrying both yields the files. Each candidate passes the same header check,
 * which compares the claimed pixel size with the caps without decoding pixels. The two placing
 * functions are plain arithmetic and share no state with the rest.
 */
#include "review/canvas/picturedrops.h"

#include "export/imagereading.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeData>
#include <QUrl>

#include <cmath>

namespace PictureDrops {

namespace {

constexpr auto kUriList = "text/uri-list";
constexpr auto kPng = "image/png";
constexpr auto kJpeg = "image/jpeg";
constexpr auto kTiff = "image/tiff";

// Whether the reader's content is an image whose claimed size is within the caps.
bool headerFits(QImageReader &reader)
{
    // The format comes from the bytes, not the suffix, so a PNG named .txt passes and a text file
    // named .png does not.
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead())
        return false;
    // A format that cannot tell its size before decoding gives an invalid size here and is
    // refused.
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return false;
    if (size.width() > ImageReading::kMaxSide || size.height() > ImageReading::kMaxSide)
        return false;
    // Counts four bytes per pixel. The cast comes before the multiplication because 30000 × 30000
    // × 4 is 3.6 billion, more than a 32-bit int holds.
    return qint64(size.width()) * size.height() * 4 <= ImageReading::kMaxBytes;
}

bool isPictureFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > kMaxFileBytes)
        return false;
    QImageReader reader(path);
    return headerFits(reader);
}

bool isPictureData(const QByteArray &bytes)
{
    if (bytes.isEmpty() || bytes.size() > kMaxFileBytes)
        return false;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return headerFits(reader);
}

// The dragged files that are pictures, in order; at most `most` of them
// when it is not negative (each one's header is read).
QStringList pictureFiles(const QMimeData &data, qsizetype most = -1)
{
    QStringList files;
    if (!data.hasFormat(kUriList))
        return files;
    for (const QUrl &url : data.urls()) {
        // Tested before the next header is opened, so asking for one picture stops at the first
        // match.
        if (most >= 0 && files.size() >= most)
            break;
        if (url.isLocalFile() && isPictureFile(url.toLocalFile()))
            files << url.toLocalFile();
    }
    return files;
}

struct RawType
{
    const char *mime;
    const char *extension;
};

QList<RawType> rawTypes()
{
    QList<RawType> types{{kPng, "png"}, {kJpeg, "jpg"}};
    // TIFF goes last here although `dropTypes` lists it before JPEG: this order decides which raw
    // data wins.
    if (dropTypes().contains(kTiff))
        types.append(RawType{kTiff, "tiff"});
    return types;
}

} // namespace

const QStringList &dropTypes()
{
    static const QStringList types = [] {
        QStringList t{kUriList, kPng};
        if (QImageReader::supportedMimeTypes().contains(kTiff))
            t << kTiff;
        t << kJpeg;
        return t;
    }();
    return types;
}

bool offersPictures(const QMimeData &data)
{
    if (!pictureFiles(data, 1).isEmpty())
        return true;
    for (const RawType &type : rawTypes()) {
        if (data.hasFormat(type.mime) && isPictureData(data.data(type.mime)))
            return true;
    }
    return false;
}

QList<ReviewController::Picture> pictures(const QMimeData &data, qsizetype most)
{
    QList<ReviewController::Picture> result;
    const QList<QUrl> urls = data.hasFormat(kUriList) ? data.urls() : QList<QUrl>();
    for (const QUrl &url : urls) {
        // Counts pictures read, not URLs seen, so a skipped file does not use up a place.
        if (most >= 0 && result.size() >= most)
            break;
        if (!url.isLocalFile() || !isPictureFile(url.toLocalFile()))
            continue;
        const QString path = url.toLocalFile();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;  // gone or unreadable since: skipped
        const QByteArray bytes = file.readAll();
        if (bytes.isEmpty())
            continue;
        const QString suffix = QFileInfo(path).suffix().toLower();
        result.append({bytes, suffix.isEmpty() ? QStringLiteral("png") : suffix});
    }
    // Raw data is only a fallback. The same image may be offered both as a file and as data, and
    // taking both would add it twice.
    if (!result.isEmpty())
        return result;
    for (const RawType &type : rawTypes()) {
        if (!data.hasFormat(type.mime))
            continue;
        const QByteArray bytes = data.data(type.mime);
        if (isPictureData(bytes))
            return {{bytes, QString::fromLatin1(type.extension)}};
    }
    return result;
}

Rect landingFrame(Point at, QSize pixels, double pictureScale, double captureScale)
{
    // Turns picture pixels into capture pixels: 200 pixels at scale 2 over a capture at scale 1
    // become 100. The floor of 0.01 keeps a zero scale from dividing by zero.
    const double k = captureScale / std::max(pictureScale, 0.01);
    // std::round rounds halves away from zero.
    const double w = std::round(pixels.width() * k);
    const double h = std::round(pixels.height() * k);
    // The corner is rounded after the size, so both are whole pixels: a width of 101 centred on 50
    // starts at round(-0.5), which is -1.
    return {std::round(at.x - w / 2), std::round(at.y - h / 2), w, h};
}

std::optional<CanvasState::Growth> growthFor(QSize canvasPixels, const Rect &frame)
{
    const Rect edge(0, 0, canvasPixels.width(), canvasPixels.height());
    // Negative insets grow the canvas, so on one 100 pixels wide a frame ending at 100.4 causes no
    // growth, while one ending at 100.6 does.
    if (edge.insetBy(-0.5, -0.5).contains(frame))
        return std::nullopt;
    return CanvasState::Growth{edge, edge.united(frame).integral()};
}

} // namespace PictureDrops
