#include "export/exportjob.h"

#include "export/handedfiles.h"
#include "export/newfiles.h"
#include "export/safefiles.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentMap>

#include <cmath>
#include <numeric>
#include <vector>

QString exportErrorText(const ExportError &error)
{
    switch (error.kind) {
    case ExportError::Kind::fileReadNoSuchFile:
        return QStringLiteral("The file “%1” couldn’t be opened because there is no such file.")
            .arg(nameInText(QFileInfo(error.path).fileName()));
    case ExportError::Kind::renderFailed:
        return QStringLiteral("The marks could not be drawn: %1").arg(error.detail);
    case ExportError::Kind::encodeFailed:
        return QStringLiteral("The image could not be encoded.");
    }
    return {};
}

Result<ExportJob::Output, ExportError> ExportJob::run() const
{
    auto original = ImageReading::read(originalPath);
    if (!original)
        return Failure{ExportError{ExportError::Kind::fileReadNoSuchFile, originalPath, original.error()}};
    QImage image = std::move(original).value();
    // A record's scale that is no scale (edited by hand or damaged) counts
    // as 1, as the review takes it.
    const double pixelScale = std::isfinite(captureScale) && captureScale > 0 ? captureScale : 1.0;

    if (annotations) {
        const LayerPictures layers =
            LayerImages::load(annotations, QFileInfo(originalPath).absolutePath());
        auto drawn = AnnotationRenderer::render(std::move(image), *annotations, steps, layers, pixelScale);
        if (!drawn)
            return Failure{ExportError{ExportError::Kind::renderFailed, originalPath,
                                       drawn.error().detail}};
        image = std::move(drawn).value();
    }

    double scale = pixelScale;
    if (oneX) {
        scale = std::min(1.0, pixelScale);
        image = ImageEncoder::downscale(image, pixelScale, 1);
    }
    auto data = ImageEncoder::encode(image, format, scale, 0.9, encoderThreads);
    if (!data)
        return Failure{ExportError{ExportError::Kind::encodeFailed, originalPath, {}}};
    return Output{std::move(data).value(), image, scale};
}

QString ExportJob::fileName() const
{
    return baseName + u'.' + fileExtension(format);
}

namespace LayerImages {

LayerPictures load(const std::optional<Annotations> &annotations, const QString &folder)
{
    LayerPictures result;
    if (!annotations)
        return result;
    for (const QString &name : annotations->imageAssets()) {
        if (result.contains(name) || !Annotations::isSafeAssetName(name))
            continue;
        auto image = ImageReading::read(QDir(folder).filePath(name));
        if (image)
            result.insert(name, std::move(image).value());
    }
    return result;
}

double pixelScale(const QByteArray &data)
{
    // Only the header is needed for the resolution; reading the first image
    // is the one portable way Qt offers to get it.
    const auto decoded = ImageReading::decode(data);
    return decoded ? pixelScale(*decoded) : 1;
}

double pixelScale(const QImage &decoded)
{
    if (decoded.isNull() || decoded.dotsPerMeterX() <= 0)
        return 1;
    const double dpi = decoded.dotsPerMeterX() * 0.0254;
    // Qt stores a file without a resolution as 72 dpi (2835 dots per metre).
    return std::max(1.0, std::round(dpi / 72));
}

bool placesBehind(const Rect &rect, const Size &captureSize)
{
    return rect.width() * rect.height() > captureSize.width * captureSize.height;
}

} // namespace LayerImages

namespace DragFiles {

QString root()
{
    return SafeFiles::cacheRoot() + QStringLiteral("/drag");
}

QString freshFolder(const QDateTime &now)
{
    const QString dragRoot = root();
    // Only ever below our own cache folder.
    if (SafeFiles::isInside(dragRoot, SafeFiles::cacheRoot()))
        HandedFiles::prune(dragRoot, now);
    return dragRoot + u'/' + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QStringList write(const QList<ExportJob> &jobs, const QString &folder, const QDateTime &now)
{
    // The files stay for a day for the program they were dropped on: their
    // folders keep other users out meanwhile.
    SafeFiles::makePrivateFolders(folder);
    QList<qsizetype> indexes(jobs.size());
    std::iota(indexes.begin(), indexes.end(), 0);
    // Each worker answers its job's path (empty on a failure); Qt gathers
    // the answers in job order.
    const QList<QString> paths = QtConcurrent::blockingMapped<QList<QString>>(indexes, [&jobs, &folder](qsizetype i) {
        const ExportJob &job = jobs.at(i);
        const QString path = QDir(folder).filePath(job.fileName());
        auto output = job.run();
        if (!output)
            return QString();
        QSaveFile file(path);
        // Unbuffered, so that a write failing on a full disk shows here and
        // never as a truncated file that commit() accepted.
        // The mode the user's umask gives, as a saved capture's: the program
        // that takes the file keeps it for its copy (a file manager, cp).
        if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return QString();
        if (file.write(output->data) != output->data.size() || !file.commit())
            return QString();
        return path;
    });
    QStringList written;
    for (const QString &p : paths)
        if (!p.isEmpty())
            written.append(p);
    // The new drag's bytes count against the bound now that they are known.
    const QString dragRoot = root();
    if (SafeFiles::isInside(folder, dragRoot))
        HandedFiles::pruneWritten(dragRoot, folder, now);
    return written;
}

} // namespace DragFiles
