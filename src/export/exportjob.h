#pragma once

#include "export/annotationrenderer.h"
#include "export/filenamer.h"
#include "export/imageencoder.h"
#include "model/annotations.h"
#include "model/result.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

struct ExportError
{
    enum class Kind { fileReadNoSuchFile, renderFailed, encodeFailed };
    Kind kind;
    QString path; // the file concerned, where there is one
    QString detail;
    friend bool operator==(const ExportError &, const ExportError &) = default;
};

// The words for an export failure, as the place where the user acted shows them.
[[nodiscard]] QString exportErrorText(const ExportError &error);

// One capture to be turned into one image file: the stored original with its
// marks drawn, optionally brought down to one pixel per point, encoded.
struct ExportJob
{
    QUuid id; // for the caller; run() does not read it
    QString originalPath; // its folder also holds the capture's layer pictures
    std::optional<Annotations> annotations;
    double captureScale = 1;
    StepNumbers steps;
    ImageFormat format = ImageFormat::png;
    bool oneX = false;
    QString baseName;
    // The PNG encoder's threads (0: one per core). Jobs that run side by side
    // on a pool already keep the cores busy: their encoders would only add
    // threads and the overlap their bands need.
    int encoderThreads = 0;

    struct Output
    {
        QByteArray data;
        QImage image; // after drawing and scaling
        double scale = 1; // the scale written into the file
    };

    // Synchronous; touches no shared state, so jobs may run on several threads.
    [[nodiscard]] Result<Output, ExportError> run() const;
    // baseName + ".png" or ".jpg".
    [[nodiscard]] QString fileName() const;
};

// Reads the pictures that image marks name from the capture's folder. A name
// must be a single file name inside that folder; a name read back from a
// capture record that is anything else ("../x.png") is not read. Each picture
// is read once; missing or unreadable ones are left out.
namespace LayerImages {

[[nodiscard]] LayerPictures load(const std::optional<Annotations> &annotations, const QString &folder);
// round(dpi / 72), at least 1; 1 without a readable resolution.
[[nodiscard]] double pixelScale(const QByteArray &data);
// The same of a picture already decoded from its file's bytes (a decode of
// a large picture costs far more than the resolution it carries).
[[nodiscard]] double pixelScale(const QImage &decoded);
// A picture larger in area than the capture goes behind it.
[[nodiscard]] bool placesBehind(const Rect &rect, const Size &captureSize);

} // namespace LayerImages

// The files of a drag out of the tray: a fresh folder under the cache's
// "tobrinel/drag" per drag, filled on worker threads. Earlier drags' folders
// stay while the program that took them may still read them (HandedFiles).
namespace DragFiles {

// The drag root, "tobrinel/drag" under the cache folder.
[[nodiscard]] QString root();
// Prunes the drag root as of `now` (HandedFiles::prune: a day's drags stay)
// and answers a new folder inside it, not yet created.
[[nodiscard]] QString freshFolder(const QDateTime &now);
// Runs every job on worker threads and writes its file atomically into
// `folder`; answers the paths written, in job order, leaving out failures.
// A folder under the drag root is then pruned around as of `now`
// (HandedFiles::pruneWritten): it stays, and its bytes count.
[[nodiscard]] QStringList write(const QList<ExportJob> &jobs, const QString &folder, const QDateTime &now);

} // namespace DragFiles
