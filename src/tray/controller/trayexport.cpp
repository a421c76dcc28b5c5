// Export names, and saving captures into a folder without replacing anything.
#include "tray/controller/traycontroller.h"

#include "app/appmodel.h"
#include "platform/platform.h"
#include "platform/workspace.h"
#include "ui/mainthread.h"
#include "windows/existingnames.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

namespace {

// Where a capture sits for its name: its batch's name and its place in the
// batch, counted from 1 (1 for a quick shot).
struct NamePlace
{
    // Empty for a capture that is in no batch.
    std::optional<QString> batchName;
    qint64 sequence = 1;
};

// One file of a save, named on the main thread.
struct PlannedFile
{
    QUuid id;
    QString name; // with extension
    // The name without its extension; this is what gets noted on the capture as its saved name.
    QString stem;
    ExportJob job;
};

// What the worker hands back to the main thread. It can hold both saved files and an error, since
// a failure leaves the files written before it in place.
struct SaveOutcome
{
    QHash<QUuid, QString> savedNames; // capture to stem
    QStringList paths; // written, in order
    std::optional<QString> error;
};

// Runs on the export pool and works only from its arguments, never the controller. It stops at the
// first failure, so the captures after it stay unsaved.
SaveOutcome writeFiles(const std::shared_ptr<NewFiles> &files, const QString &folder,
                       const QList<PlannedFile> &plan)
{
    SaveOutcome out;
    for (const PlannedFile &file : plan) {
        const auto output = file.job.run();
        if (!output) {
            out.error = exportErrorText(output.error());
            break;
        }
        const auto written = files->write(folder, file.name, output->data);
        if (!written) {
            out.error = newFileFailureText(written.error());
            break;
        }
        // Noted only once the write has succeeded, so a failed capture is never marked as saved.
        out.savedNames.insert(file.id, file.stem);
        out.paths.append(*written);
    }
    return out;
}

NamePlace namePlace(const std::optional<Batch> &batch, const QUuid &capture)
{
    NamePlace place;
    if (!batch)
        return place;
    place.batchName = batch->name;
    const qsizetype at = batch->captureIDs.indexOf(capture);
    // The third capture has index 2 and gets sequence 3; one that is not found (-1) keeps 1.
    if (at >= 0)
        place.sequence = at + 1;
    return place;
}

// Built afresh for each name, so a changed pattern or style applies from the next name on.
FileNamer namer(AppSettings &settings)
{
    FileNamer n;
    n.pattern = settings.namePattern();
    n.style = settings.nameStyle();
    return n;
}

QString twoXSuffix(AppSettings &settings, const CaptureRecord &record, bool oneX)
{
    return !oneX && settings.add2xSuffix() && record.scale > 1 ? QStringLiteral("@2x") : QString();
}

} // namespace

QString TrayController::exportName(const QUuid &capture, const CaptureRecord &record, bool oneX) const
{
    AppSettings &settings = m_model.settings();
    const NamePlace place = namePlace(batchContaining(capture), capture);
    const FileNamer::ExportName name = namer(settings).exportName(record, place.batchName, place.sequence);
    // A saved name is returned as it stands, with no suffix added.
    if (name.fromSavedName)
        return name.name;
    return name.name + twoXSuffix(settings, record, oneX);
}

// Unlike exportName, this adds the suffix in every case where the settings and the scale ask for
// it. saveToFolder makes the result unique and adds the extension.
QString TrayController::exportBaseName(const QUuid &capture, const CaptureRecord &record, bool oneX) const
{
    AppSettings &settings = m_model.settings();
    const NamePlace place = namePlace(batchContaining(capture), capture);
    return namer(settings).name(record, place.batchName, place.sequence, 2) + twoXSuffix(settings, record, oneX);
}

// Plans on the main thread, writes on the pool, then marks the records and shows one toast. The
// parameters are taken by value because the coroutine outlives the caller's arguments. The
// controller can be gone after any co_await, so self is tested before members are used again.
QCoro::Task<bool> TrayController::saveToFolder(QString folder, QList<QUuid> captures)
{
    UI_ASSERT_MAIN_THREAD();
    QPointer<TrayController> self(this);
    const AppModel::WriteUnderWay underWay(m_model);
    const std::optional<ExportTurns::Turn> turn = co_await m_exportTurns.take();
    if (!turn || !self)
        co_return false;

    // Drops a trailing slash, which would leave the toast without a folder name: the file name of
    // "/a/Shots/" is empty, that of "/a/Shots" is "Shots".
    folder = QDir::cleanPath(folder);
    // A shared copy keeps the writer alive for the worker, whatever happens to the controller.
    const std::shared_ptr<NewFiles> files = newFiles;
    std::optional<QString> error;
    QList<PlannedFile> plan;
    if (const auto made = files->makeFolder(folder); !made) {
        error = newFileFailureText(made.error());
    } else {
        AppSettings &settings = m_model.settings();
        const bool oneX = settings.exportSize() == ExportSize::oneX;
        const QString extension = fileExtension(settings.format());
        // Names are planned up front: each planned name is taken, as each
        // written one would be, and a failure ends the save anyway.
        QSet<QString> taken = existingNames(folder);
        for (const QUuid &id : captures) {
            const std::optional<CaptureRecord> r = record(id);
            if (!r)
                continue;
            const QString name = FileNamer::fitComponent(
                FileNamer::uniqueName(exportBaseName(id, *r, oneX), extension, taken));
            // Cuts the extension and its dot: with "png" four characters go, and "Shot.png"
            // becomes "Shot".
            const QString stem = name.chopped(extension.size() + 1);
            std::optional<ExportJob> job = exportJob(id, oneX, stem);
            if (!job)
                continue;
            // Taken only once the job exists, so a skipped capture uses up no name.
            taken.insert(name);
            plan.append({id, name, stem, std::move(*job)});
        }
    }

    SaveOutcome outcome;
    if (!error) {
        // The lambda holds copies, so the worker shares no local variable with this coroutine.
        QFuture<SaveOutcome> writing =
            QtConcurrent::run(&m_exportPool, [files, folder, plan] { return writeFiles(files, folder, plan); });
        outcome = co_await writing;
        if (!self)
            co_return false;
        error = outcome.error;
    }

    // The saved names first: a save the tray could not note would otherwise
    // say "saved" while the captures stay unsaved in it (and at the next
    // launch), counted as such by discard all.
    std::optional<QString> unmarked;
    // Also done after a write error: the files written before it are on disk and must be marked.
    if (!outcome.savedNames.isEmpty()) {
        AppModel &model = m_model;
        const TrayEdit marked = co_await model.updateRecords(outcome.savedNames);
        if (!self)
            co_return false;
        if (!marked.ok)
            unmarked = marked.error;
    }

    // With five captures and a failure on the fourth, three are saved and two are counted here.
    const qsizetype unsaved = captures.size() - outcome.savedNames.size();
    if (error && unsaved > 0) {
        // A folder that is gone by now explains more than the write error it caused.
        const QString reason = QFileInfo::exists(folder) ? *error : QStringLiteral("folder missing");
        showFeedback(Feedback::make(QString::number(unsaved) + QStringLiteral(" not saved: ") + reason,
                                    Feedback::Icon::warning, QStringLiteral("Choose…"),
                                    [self] {
                                        if (self)
                                            self->openSettings();
                                    }),
                     warningToastTime);
    } else if (unmarked) {
        // No button: the reason needs the toast's whole width.
        showFeedback(Feedback::make(QString::number(outcome.savedNames.size())
                                        + QStringLiteral(" saved, but not marked as saved: ") + *unmarked,
                                    Feedback::Icon::warning),
                     warningToastTime);
    } else {
        const QStringList paths = outcome.paths;
        showFeedback(Feedback::make(QString::number(outcome.savedNames.size()) + QStringLiteral(" saved to ")
                                        + QFileInfo(folder).fileName(),
                                    Feedback::Icon::check, QStringLiteral("Show"),
                                    [self, paths] {
                                        if (self)
                                            self->revealInFinder(paths);
                                    }),
                     resultToastTime);
    }
    // A partial save answers false too, though its first files stay in the folder.
    co_return !error && !unmarked;
}

void TrayController::revealInFinder(const QStringList &paths)
{
    // Also protects the call to first() below, which needs a non-empty list.
    if (paths.isEmpty())
        return;
    // Neither a file manager's service nor the desktop's opener took them:
    // said, not left to look as if "Show" did nothing.
    const QString folder = QFileInfo(QFileInfo(paths.first()).absolutePath()).fileName();
    QPointer<TrayController> self(this);
    // The answer comes through a callback, so self is tested there before the toast is shown.
    m_model.platform().workspace().revealInFileManager(paths, [self, folder](bool shown) {
        if (!self || shown)
            return;
        self->showFeedback(Feedback::make(QStringLiteral("Not shown: no file manager could open ") + folder,
                                          Feedback::Icon::warning),
                           warningToastTime);
    });
}
