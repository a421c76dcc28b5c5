// Save: the planned files rendered and written on worker threads, the
// outcome shown through the host, the records marked saved.
#include "windows/saveascontroller.h"

#include "app/appmodel.h"
#include "ui/mainthread.h"
#include "windows/saveashost.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <chrono>
#include <numeric>
#include <vector>

namespace {

Q_LOGGING_CATEGORY(lc, "tobrinel.saveas", QtInfoMsg)

using namespace std::chrono_literals;
constexpr Duration kSavedToastTime = 3s;
constexpr Duration kFailedToastTime = 10s;

// One file's result: its path once written, else why not (nothing for a
// capture without a record).
struct FileResult
{
    QString path;
    std::optional<QString> error;
};

bool entryExists(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace

SaveAsWrite SaveAsController::writeOrder(const QString &folder) const
{
    AppModel &model = m_host.model();
    SaveAsWrite write;
    write.folder = folder;
    const bool listedHere = folderKey(folder) == m_plannedFolder;
    const qsizetype count = std::min(m_ids.size(), m_plan.files.size());
    for (qsizetype i = 0; i < count; ++i) {
        SaveAsWrite::Item item{m_ids.at(i), m_plan.files.at(i), std::nullopt};
        // The user was shown what is replaced in the folder listed; a name in
        // any other folder is kept, and its file fails as taken.
        item.file.replaces = item.file.replaces && listedHere;
        const auto record = model.tray().captures.constFind(item.id);
        if (record != model.tray().captures.cend()) {
            ExportJob job;
            job.id = item.id;
            job.originalPath = model.store().imageURL(item.id);
            job.annotations = record->annotations;
            if (record->annotations)
                job.steps = model.stepNumbers(item.id);
            job.captureScale = record->scale;
            job.format = m_plannedFormat;
            job.oneX = m_oneX;
            job.baseName = item.file.stem;
            item.job = std::move(job);
        }
        write.items.append(std::move(item));
    }
    return write;
}

SaveAsOutcome SaveAsController::writeFiles(const SaveAsWrite &write, NewFiles &files, QThreadPool &pool)
{
    SaveAsOutcome out;
    if (const auto made = files.makeFolder(write.folder); !made) {
        out.lastError = newFileFailureText(made.error());
        return out;
    }
    // The workers share the cores between the jobs; an encoder spreads over
    // what is left to its job (the jobs of a large save: one thread each).
    const auto jobCount = std::count_if(write.items.cbegin(), write.items.cend(),
                                        [](const SaveAsWrite::Item &item) { return item.job.has_value(); });
    const int encoderThreads = std::max(1, pool.maxThreadCount() / int(std::max<qsizetype>(1, jobCount)));
    // One slot per file, filled by whichever worker runs it; read in file order.
    std::vector<FileResult> results(size_t(write.items.size()));
    QList<qsizetype> indexes(write.items.size());
    std::iota(indexes.begin(), indexes.end(), 0);
    QtConcurrent::blockingMap(&pool, indexes, [&](qsizetype i) {
        const SaveAsWrite::Item &item = write.items.at(i);
        FileResult &result = results[size_t(i)];
        if (!item.job)
            return; // the capture left the tray: skipped without a word
        ExportJob job = *item.job;
        job.encoderThreads = encoderThreads;
        auto output = job.run();
        if (!output) {
            result.error = exportErrorText(output.error());
            return;
        }
        const auto written = files.write(write.folder, item.file.name, output->data,
                                         item.file.replaces ? NewFiles::Existing::replaced : NewFiles::Existing::kept);
        if (!written) {
            result.error = newFileFailureText(written.error());
            return;
        }
        result.path = *written;
    });
    for (qsizetype i = 0; i < write.items.size(); ++i) {
        const FileResult &result = results[size_t(i)];
        if (result.error)
            out.lastError = result.error;
        if (result.path.isEmpty())
            continue;
        out.written.append(result.path);
        out.savedNames.insert(write.items.at(i).id, write.items.at(i).file.stem);
    }
    return out;
}

QCoro::Task<void> SaveAsController::save()
{
    UI_ASSERT_MAIN_THREAD();
    if (m_plan.isEmpty())
        co_return;
    const AppModel::WriteUnderWay underWay(m_host.model());
    // Everything the workers need is copied now; the window closes at once.
    const SaveAsWrite write = writeOrder(QDir::cleanPath(targetFolder()));
    const qsizetype captures = m_ids.size();
    closeWindow();

    QPointer<SaveAsController> self(this);
    const std::shared_ptr<NewFiles> files = newFiles;
    QThreadPool *jobs = &m_jobPool; // outlived by the write pool's work: see the members' order
    QFuture<SaveAsOutcome> running =
        QtConcurrent::run(&m_writePool, [write, files, jobs] { return writeFiles(write, *files, *jobs); });
    SaveAsOutcome outcome = co_await running;
    if (!self)
        co_return;
    // The saved names before the outcome is told: a save the tray could not
    // note says so, rather than "saved" over captures it still counts unsaved.
    if (!outcome.savedNames.isEmpty()) {
        AppModel &model = m_host.model();
        const TrayEdit edit = co_await model.updateRecords(outcome.savedNames);
        if (!self)
            co_return;
        if (!edit.ok) {
            qCWarning(lc) << "saved names not recorded:" << edit.error;
            outcome.unmarked = edit.error;
        }
    }
    showOutcome(outcome, captures, write.folder);
}

void SaveAsController::showOutcome(const SaveAsOutcome &outcome, qsizetype captures, const QString &folder)
{
    const qsizetype notSaved = captures - outcome.savedNames.size();
    SaveAsFeedback feedback;
    if (outcome.lastError && notSaved > 0) {
        const QString reason = entryExists(folder) ? *outcome.lastError : QStringLiteral("folder missing");
        feedback.text = QString::number(notSaved) + QStringLiteral(" not saved: ") + reason;
        feedback.icon = SaveAsFeedback::Icon::warning;
        feedback.actionTitle = QStringLiteral("Choose…");
        feedback.action = [host = QPointer<SaveAsHost>(&m_host)] {
            if (host)
                host->openSettings();
        };
        feedback.duration = kFailedToastTime;
    } else if (outcome.unmarked) {
        // No button: the reason needs the toast's whole width.
        feedback.text = QString::number(outcome.savedNames.size()) + QStringLiteral(" saved, but not marked as saved: ")
            + *outcome.unmarked;
        feedback.icon = SaveAsFeedback::Icon::warning;
        feedback.duration = kFailedToastTime;
    } else {
        feedback.text = QString::number(outcome.savedNames.size()) + QStringLiteral(" saved to ")
            + QFileInfo(folder).fileName();
        feedback.icon = SaveAsFeedback::Icon::check;
        feedback.actionTitle = QStringLiteral("Show");
        feedback.action = [host = QPointer<SaveAsHost>(&m_host), paths = outcome.written] {
            if (host)
                host->revealInFinder(paths);
        };
        feedback.duration = kSavedToastTime;
    }
    m_host.showFeedback(feedback);
}
