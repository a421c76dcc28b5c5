// Copying captures to the clipboard and saving them into the save folder.
#include "tray/controller/traycontroller.h"

#include "app/appmodel.h"
#include "export/handedfiles.h"
#include "menubar/clipboardfiles.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "ui/mainthread.h"
#include "windows/existingnames.h"

#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

namespace {

// Gathers what an export needs from the store and the settings, then encodes it and puts it on the
// clipboard or passes captures on to be saved. For a copy, the jobs are built on the main thread,
// encoded one after another on the export pool, and their outputs come back to the main thread for
// the clipboard. One capture is offered as a file together with its image, several as files. The
// controller can go while a copy waits, so it is checked after each wait before its members are
// used.
struct CopyOutputs
{
    QList<ExportJob::Output> outputs; // in job order
    QByteArray png; // a single output's image as PNG, whatever the format
    std::optional<QString> error;
};

// Stops at the first job that fails. Without an error, outputs therefore has one entry per job in
// the same order, which is what lets the caller pair the two lists by index.
CopyOutputs runJobs(const QList<ExportJob> &jobs)
{
    CopyOutputs out;
    for (const ExportJob &job : jobs) {
        auto output = job.run();
        if (!output) {
            out.error = exportErrorText(output.error());
            return out;
        }
        out.outputs.append(std::move(output).value());
    }
    if (out.outputs.size() == 1) {
        const ExportJob::Output &only = out.outputs.first();
        if (jobs.first().format == ImageFormat::png) {
            out.png = only.data;
        } else {
            // The clipboard's image/png is PNG even when the file is JPEG.
            auto png = ImageEncoder::encode(only.image, ImageFormat::png, only.scale, 0.9);
            if (!png)
                out.error = QStringLiteral("The image could not be encoded.");
            else
                out.png = std::move(png).value();
        }
    }
    return out;
}

} // namespace

// Only oneX and baseName can be overridden; the format comes from the settings and the scale from
// the record. Gives nullopt when the capture has no record, so callers can skip it.
std::optional<ExportJob> TrayController::exportJob(const QUuid &capture, std::optional<bool> oneX,
                                                   std::optional<QString> baseName) const
{
    const std::optional<CaptureRecord> r = record(capture);
    if (!r)
        return std::nullopt;
    AppSettings &settings = m_model.settings();
    ExportJob job;
    job.id = capture;
    job.oneX = oneX.value_or(settings.exportSize() == ExportSize::oneX);
    job.baseName = baseName ? *baseName : exportName(capture, *r, job.oneX);
    job.originalPath = m_model.store().imageURL(capture);
    job.annotations = r->annotations;
    if (r->annotations)
        job.steps = m_model.stepNumbers(capture);
    job.captureScale = r->scale;
    job.format = settings.format();
    return job;
}

// The result is true also when there was nothing to copy. False means that no turn was given, the
// controller has gone, or a step failed; a failed step shows its reason first.
QCoro::Task<bool> TrayController::copy(QList<QUuid> captures)
{
    UI_ASSERT_MAIN_THREAD();
    QPointer<TrayController> self(this);
    const std::optional<ExportTurns::Turn> turn = co_await m_exportTurns.take();
    if (!turn || !self)
        co_return false;

    // Built only once the turn has come, so that records and settings are read as they are now,
    // not as they were when the copy was asked for.
    QList<ExportJob> jobs;
    for (const QUuid &id : captures) {
        if (std::optional<ExportJob> job = exportJob(id))
            jobs.append(std::move(*job));
    }
    // Nothing to copy (an empty list, or captures gone meanwhile): the
    // clipboard keeps what it holds and nothing is said.
    if (jobs.isEmpty())
        co_return true;

    // The worker gets its own copy of the jobs and touches nothing of the controller, which may go
    // while it runs.
    QFuture<CopyOutputs> running = QtConcurrent::run(&m_exportPool, [jobs] { return runJobs(jobs); });
    const CopyOutputs done = co_await running;
    // Must come before notCopied is used, since that lambda calls through this.
    if (!self)
        co_return false;

    const auto notCopied = [this](const QString &reason) {
        showFeedback(Feedback::make(QStringLiteral("Not copied: ") + reason, Feedback::Icon::warning),
                     warningToastTime);
    };
    if (done.error) {
        notCopied(*done.error);
        co_return false;
    }

    if (done.outputs.size() == 1) {
        // No error was reported, so the single output belongs to the first and only job.
        const ExportJob &job = jobs.first();
        const ExportJob::Output &output = done.outputs.first();
        const QDateTime now = m_model.platform().clock().wallTime();
        const auto folder = makeClipboardFolder(now);
        if (!folder) {
            notCopied(clipboardFailureText(folder.error()));
            co_return false;
        }
        const QString name = FileNamer::fitComponent(job.baseName, u'.' + fileExtension(job.format));
        const auto url = writeClipboardFile(*folder, name, output.data);
        if (!url) {
            notCopied(clipboardFailureText(url.error()));
            co_return false;
        }
        HandedFiles::pruneWritten(ClipboardFiles::root(), *folder, now);
        // The file keeps the chosen format, while done.png is always PNG: a JPEG export offers a
        // JPEG file beside a PNG image.
        const auto put = putOnClipboard([&] { return makeClipboardItem(*url, done.png, output.image, output.scale); });
        if (!put) {
            notCopied(clipboardFailureText(put.error()));
            co_return false;
        }
        showFeedback(Feedback::make(QStringLiteral("1 capture copied")), resultToastTime);
        co_return true;
    }

    QList<ClipboardFile> files;
    QSet<QString> taken;
    // Each name joins taken before the next is chosen: with two captures of the same base name,
    // the second is named with the first one's file name already in the set.
    for (qsizetype i = 0; i < jobs.size(); ++i) {
        const QString name = FileNamer::fitComponent(
            FileNamer::uniqueName(jobs.at(i).baseName, fileExtension(jobs.at(i).format), taken));
        taken.insert(name);
        files.append({name, done.outputs.at(i).data});
    }
    const auto copied = copyFilesToPasteboard(files, m_model.platform().clock().wallTime());
    if (!copied) {
        notCopied(clipboardFailureText(copied.error()));
        co_return false;
    }
    // Counts the files, not the captures asked for: of three captures with one gone meanwhile, it
    // says 2.
    showFeedback(Feedback::make(QString::number(files.size()) + QStringLiteral(" captures copied")),
                 resultToastTime);
    co_return true;
}

QCoro::Task<bool> TrayController::save(QList<QUuid> captures)
{
    // No bookmark on this desktop: the settings hold the folder's path.
    co_return co_await saveToFolder(m_model.settings().saveFolderPath(), std::move(captures));
}

// Applies the current size and format settings without building a job, so no image or annotation
// is looked at. Gives nullopt for a capture without a record.
std::optional<QString> TrayController::fileName(const QUuid &capture) const
{
    const std::optional<CaptureRecord> r = record(capture);
    if (!r)
        return std::nullopt;
    AppSettings &settings = m_model.settings();
    const bool oneX = settings.exportSize() == ExportSize::oneX;
    return FileNamer::fitComponent(exportBaseName(capture, *r, oneX), u'.' + fileExtension(settings.format()));
}

QSet<QString> TrayController::namesInSaveFolder() const
{
    return existingNames(m_model.settings().saveFolderPath());
}
