#include "tray/controller/thumbnailmaker.h"

#include "export/exportjob.h"
#include "export/imageencoder.h"
#include "export/sharedthumbnails.h"
#include "model/json.h"
#include "model/markjson.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

namespace {

QImage atOnePixelPerPoint(QImage image)
{
    image.setDevicePixelRatio(1);
    return image;
}

// Each output pixel the mean of a k × k block (k 2, 4, 8 or 16; the last rows
// and columns that fill no whole block are left out), byte by byte: right
// for any format of four 8-bit channels whose alpha is premultiplied or
// absent. One pass over the source, whatever k: halving step by step would
// write and read again a quarter of a 5K picture.
template<int K>
void shrinkRows(const QImage &src, QImage &out, int firstRow, int endRow)
{
    constexpr int shift = std::countr_zero(unsigned(K * K));
    constexpr quint32 half = (quint32(K * K) / 2) * 0x00010001u;
    const int w = out.width();
    // Two channels at a time in 16-bit lanes: 256 values of 8 bits and the
    // rounding fit in sixteen bits.
    std::vector<quint32> rb(static_cast<std::size_t>(w)), ag(static_cast<std::size_t>(w));
    for (int y = firstRow; y < endRow; ++y) {
        std::fill(rb.begin(), rb.end(), half);
        std::fill(ag.begin(), ag.end(), half);
        for (int r = 0; r < K; ++r) {
            const auto *row = reinterpret_cast<const quint32 *>(src.constScanLine(K * y + r));
            for (int x = 0; x < w; ++x) {
                quint32 sumRB = 0, sumAG = 0;
                for (int j = 0; j < K; ++j) {
                    const quint32 p = row[K * x + j];
                    sumRB += p & 0x00ff00ff;
                    sumAG += (p >> 8) & 0x00ff00ff;
                }
                rb[std::size_t(x)] += sumRB;
                ag[std::size_t(x)] += sumAG;
            }
        }
        auto *o = reinterpret_cast<quint32 *>(out.scanLine(y));
        for (int x = 0; x < w; ++x)
            o[x] = ((rb[std::size_t(x)] >> shift) & 0x00ff00ff) | (((ag[std::size_t(x)] >> shift) & 0x00ff00ff) << 8);
    }
}

QImage shrinkByBlocks(const QImage &src, int k)
{
    QImage out(src.width() / k, src.height() / k, src.format());
    if (out.isNull())
        return src;
    // A fixed block size lets the compiler unroll and vectorise the sums.
    // On this thread alone: thumbnails are made on every core at once, each
    // worker in images of its own.
    switch (k) {
    case 2: shrinkRows<2>(src, out, 0, out.height()); break;
    case 4: shrinkRows<4>(src, out, 0, out.height()); break;
    case 8: shrinkRows<8>(src, out, 0, out.height()); break;
    default: shrinkRows<16>(src, out, 0, out.height()); break;
    }
    return out;
}

// Qt's smooth scaling averages every source pixel at some 2.5 ns each;
// averaging blocks first (the same averaging) until the last step is between
// 2× and 4× costs a fraction of that on a 5K capture.
// `size` at most `maxSide` on its longer side, each side rounded to the
// nearest pixel; as it is when it is no larger.
QSize fitted(QSize size, int maxSide)
{
    const double factor = std::min(1.0, double(maxSide) / std::max({size.width(), size.height(), 1}));
    if (factor >= 1)
        return size;
    return QSize(std::max(1, int(std::round(size.width() * factor))),
                 std::max(1, int(std::round(size.height() * factor))));
}

// The image shrunk to w × h (no larger than it).
QImage shrinkTo(QImage image, int w, int h);

QImage shrinkToFit(QImage image, int maxSide)
{
    const QSize to = fitted(image.size(), std::clamp(maxSide, 1, kThumbnailMaxSide));
    if (to == image.size())
        return image;
    return shrinkTo(std::move(image), to.width(), to.height());
}

QImage shrinkTo(QImage image, int w, int h)
{
    switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888_Premultiplied: // what the renderer draws
        break;
    default:
        image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                              : QImage::Format_RGB32);
    }
    for (;;) {
        int k = 1;
        while (k < 16 && image.width() / (2 * k) >= 2 * w && image.height() / (2 * k) >= 2 * h)
            k *= 2;
        if (k == 1)
            break;
        image = shrinkByBlocks(image, k);
    }
    const QImage out = image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return out.isNull() ? image : out;
}

// The key of our own a marked capture's stored thumbnail carries, and the
// version of how marks are drawn: raised when they are drawn differently,
// so that thumbnails stored by an earlier version are made again.
const QByteArray kLookKey = QByteArrayLiteral("X-Tobrinel-Zuroz::Look");
constexpr int kLookVersion = 1;

void addFileTo(QCryptographicHash &hash, const std::optional<SharedThumbnails::Key> &file)
{
    if (!file) {
        hash.addData(QByteArrayView("missing;"));
        return;
    }
    hash.addData(file->uri);
    hash.addData(QByteArray(' ' + QByteArray::number(file->mtime) + ' ' + QByteArray::number(file->fileSize) + ';'));
}

// What a stored thumbnail of the inputs must say, from the files as they
// are now (taken before they are read: a file that changes meanwhile makes
// the stored thumbnail out of date, never a new one wrong); none when a file
// cannot be read.
std::optional<SharedThumbnails::Key> storedKey(const ThumbnailInputs &in)
{
    std::optional<SharedThumbnails::Key> picture = SharedThumbnails::keyOf(in.imagePath);
    if (!picture || !in.annotations)
        return picture;
    std::optional<SharedThumbnails::Key> record = SharedThumbnails::keyOf(in.recordPath);
    const auto marks = json::encode(json::fromAnnotations(*in.annotations), json::Style::Compact);
    if (!record || !marks)
        return std::nullopt;
    QCryptographicHash look(QCryptographicHash::Sha256);
    look.addData(QByteArray("look " + QByteArray::number(kLookVersion) + '\n'));
    look.addData(*marks);
    QList<std::pair<QUuid, qint64>> steps;
    for (auto it = in.steps.cbegin(); it != in.steps.cend(); ++it)
        steps.append({it.key(), it.value()});
    std::sort(steps.begin(), steps.end());
    for (const auto &[id, number] : std::as_const(steps)) {
        look.addData(id.toRfc4122());
        look.addData(QByteArray('=' + QByteArray::number(number) + ';'));
    }
    look.addData(QByteArray("scale " + QByteArray::number(in.scale, 'g', 17) + '\n'));
    addFileTo(look, picture);
    const QDir folder = QFileInfo(in.imagePath).absoluteDir();
    for (const QString &name : in.annotations->imageAssets()) {
        if (!Annotations::isSafeAssetName(name))
            continue;
        look.addData(name.toUtf8());
        addFileTo(look, SharedThumbnails::keyOf(folder.filePath(name)));
    }
    record->own = {{kLookKey, look.result().toHex()}};
    return record;
}

// The thumbnail at `side` from one made or stored at a larger size: sized
// from the picture's own pixels when it has the picture's proportions (as
// one made straight from the picture would be, not rounded twice), else
// from its own (a crop mark changes them).
QImage fromLarger(QImage image, const ThumbnailInputs &in, int side)
{
    QSize to = fitted(image.size(), side);
    if (!in.pictureSize.isEmpty()) {
        const QSize own = fitted(in.pictureSize, image.width() >= image.height() ? image.width() : image.height());
        if (std::abs(own.width() - image.width()) <= 1 && std::abs(own.height() - image.height()) <= 1)
            to = fitted(in.pictureSize, std::min(side, std::max(image.width(), image.height())));
    }
    if (to.width() > image.width() || to.height() > image.height() || to == image.size())
        return scaledThumbnail(std::move(image), side);
    return atOnePixelPerPoint(shrinkTo(std::move(image), to.width(), to.height()));
}

// Whether a stored thumbnail of an unmarked picture has the proportions and
// size one made from it at `size` would have (a marked one is ours: its key
// says so).
bool fitsPicture(const QImage &stored, const ThumbnailInputs &in, int size)
{
    if (in.annotations || in.pictureSize.isEmpty())
        return true;
    const double factor = std::min(1.0, double(size) / std::max(in.pictureSize.width(), in.pictureSize.height()));
    const int w = std::max(1, int(std::round(in.pictureSize.width() * factor)));
    const int h = std::max(1, int(std::round(in.pictureSize.height() * factor)));
    return std::abs(stored.width() - w) <= 1 && std::abs(stored.height() - h) <= 1;
}

} // namespace

std::optional<QImage> makeThumbnail(const ThumbnailInputs &in)
{
    if (!in.larger.isNull())
        return scaledThumbnail(in.larger, in.maxSide);
    const int side = std::clamp(in.maxSide, 1, kThumbnailMaxSide);
    if (in.sharedCache.isEmpty())
        return makeThumbnail(in.imagePath, in.annotations, in.steps, in.scale, in.original, side);
    const int size = SharedThumbnails::sizeFor(side);
    const std::optional<SharedThumbnails::Key> key = storedKey(in);
    if (key && (in.useStored || in.annotations)) {
        std::optional<QImage> stored = SharedThumbnails::read(in.sharedCache, *key, size);
        if (stored && fitsPicture(*stored, in, size)) {
            if (in.takenStored)
                ++*in.takenStored;
            return fromLarger(std::move(*stored), in, side);
        }
    }
    std::optional<QImage> made = makeThumbnail(in.imagePath, in.annotations, in.steps, in.scale, in.original, size);
    if (!made)
        return std::nullopt;
    // A cache that cannot be written to only costs the next launch the making.
    // A capture discarded while this was made keeps no thumbnail: the store
    // forgets them once its files are gone, and this sees them gone when it
    // stored one after that.
    if (key && SharedThumbnails::write(in.sharedCache, *key, size, *made) && !SharedThumbnails::keyOf(in.imagePath))
        SharedThumbnails::forget(in.sharedCache, {in.imagePath, in.recordPath});
    return fromLarger(std::move(*made), in, side);
}

QImage scaledThumbnail(QImage image, int maxSide)
{
    return atOnePixelPerPoint(shrinkToFit(std::move(image), maxSide));
}

std::optional<QImage> makeThumbnail(const QString &imagePath, const std::optional<Annotations> &annotations,
                                    const StepNumbers &steps, double scale, const QImage &decoded, int maxSide)
{
    if (annotations) {
        auto original = decoded.isNull() ? ImageReading::read(imagePath) : Result<QImage, QString>(decoded);
        if (original) {
            const LayerPictures layers = LayerImages::load(annotations, QFileInfo(imagePath).absolutePath());
            auto drawn = AnnotationRenderer::render(*original, *annotations, steps, layers, scale);
            if (!drawn)
                return std::nullopt;
            return scaledThumbnail(std::move(drawn).value(), maxSide);
        }
        // An original that cannot be decoded whole may still give a small copy.
    }
    auto small = ImageReading::readScaled(imagePath, std::clamp(maxSide, 1, kThumbnailMaxSide));
    if (!small)
        return std::nullopt;
    return scaledThumbnail(std::move(small).value(), maxSide);
}
