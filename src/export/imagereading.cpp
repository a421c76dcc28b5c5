#include "export/imagereading.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace ImageReading {

namespace {

bool tooLarge(QSize size)
{
    return size.width() > kMaxSide || size.height() > kMaxSide
        || qint64(size.width()) * size.height() * 4 > kMaxBytes;
}

QString tooLargeText(const QString &what, QSize size)
{
    return QStringLiteral("The image %1 is too large (%2 × %3 pixels).").arg(what).arg(size.width()).arg(size.height());
}

Result<QImage, QString> readFrom(QIODevice &device, const QString &what, int maxSide = 0)
{
    if (device.size() > kMaxBytes)
        return Failure{QStringLiteral("The image %1 is too large (%2 bytes).").arg(what).arg(device.size())};
    const QByteArray format = formatOf(device.peek(8));
    if (format.isEmpty())
        return Failure{QStringLiteral("The image %1 is not a PNG, JPEG or TIFF file.").arg(what)};
    if (format == "png") {
        if (const QString problem = pngChunkProblem(device); !problem.isEmpty())
            return Failure{QStringLiteral("The image %1 could not be read: %2").arg(what, problem)};
    }

    // The decoder of the signature's format and no other: Qt would otherwise
    // try every plugin it has when that one fails.
    QImageReader reader(&device, format);
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    // Thumbnails are shown upright; stored originals are read as they are.
    reader.setAutoTransform(maxSide > 0);
    // Qt refuses images over its own allocation limit; ours is the cap above.
    QImageReader::setAllocationLimit(int(kMaxBytes >> 20) + 64);
    const QSize size = reader.size();
    if (!size.isValid())
        return Failure{QStringLiteral("The image %1 could not be read: %2")
                           .arg(what, reader.errorString().isEmpty() ? QStringLiteral("no size in its header")
                                                                     : reader.errorString())};
    if (tooLarge(size))
        return Failure{tooLargeText(what, size)};
    // Only JPEG scales while it decodes; Qt's PNG reader, say, decodes whole
    // and then scales, which the caller does faster.
    if (maxSide > 0 && format == "jpeg") {
        // The stored size: a turn from the orientation tag comes after scaling.
        const double factor = std::min(1.0, double(maxSide) / std::max(size.width(), size.height()));
        if (factor < 1)
            reader.setScaledSize(QSize(std::max(1, int(std::round(size.width() * factor))),
                                       std::max(1, int(std::round(size.height() * factor)))));
    }
    QImage image = reader.read();
    if (image.isNull())
        return Failure{QStringLiteral("The image %1 could not be read: %2").arg(what, reader.errorString())};
    // A header may promise one size and the data deliver another.
    if (tooLarge(image.size()))
        return Failure{tooLargeText(what, image.size())};
    return image;
}

} // namespace

QByteArray formatOf(const QByteArray &head)
{
    if (head.startsWith(QByteArrayView("\x89PNG\r\n\x1a\n", 8)))
        return QByteArrayLiteral("png");
    if (head.startsWith(QByteArrayView("\xff\xd8\xff", 3)))
        return QByteArrayLiteral("jpeg");
    if (head.startsWith(QByteArrayView("II*\0", 4)) || head.startsWith(QByteArrayView("MM\0*", 4)))
        return QByteArrayLiteral("tiff");
    return {};
}

QString pngChunkProblem(QIODevice &device)
{
    // Each chunk: a 4-byte length, a 4-byte type, the data, a 4-byte CRC. A
    // length reaching past the end makes the decoder reserve it whole first
    // (a 44-byte file claiming 2 GB of text cost 2 GB and seconds).
    const qint64 size = device.size();
    qint64 at = 8;
    QString problem;
    for (;;) {
        if (!device.seek(at)) {
            problem = QStringLiteral("the file could not be read");
            break;
        }
        const QByteArray header = device.read(8);
        if (header.size() < 8) {
            problem = QStringLiteral("the file ends inside a chunk header");
            break;
        }
        const quint32 length = qFromBigEndian<quint32>(header.constData());
        if (length > 0x7fffffffu || at + 12 + qint64(length) > size) {
            problem = QStringLiteral("a chunk runs past the end of the file");
            break;
        }
        if (header.mid(4, 4) == "IEND")
            break;
        at += 12 + qint64(length);
    }
    device.seek(0);
    return problem;
}

namespace {
Result<QImage, QString> readFile(const QString &path, int maxSide)
{
    const QString what = QStringLiteral("“%1”").arg(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Failure{QStringLiteral("The image %1 could not be read: %2").arg(what, file.errorString())};
    return readFrom(file, what, maxSide);
}
} // namespace

Result<QImage, QString> read(const QString &path) { return readFile(path, 0); }

Result<QImage, QString> readScaled(const QString &path, int maxSide) { return readFile(path, std::max(1, maxSide)); }

Result<QImage, QString> decode(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return readFrom(buffer, QStringLiteral("data"));
}

} // namespace ImageReading
