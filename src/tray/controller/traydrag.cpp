// Dragging captures and batches out of the tray: the files, the picture and
// the drag session.
#include "tray/controller/traycontroller.h"

#include "app/appmodel.h"
#include "menubar/pointerwatcher.h"
#include "platform/clock.h"
#include "platform/displays.h"
#include "platform/inputstate.h"
#include "platform/outgoingdrag.h"
#include "platform/platform.h"
#include "platform/workspace.h"
#include "tray/controller/releasehold.h"
#include "tray/controller/traydragsource.h"
#include "tray/panel/dragpicturewindow.h"
#include "tray/panel/trayhostingview.h"
#include "tray/panel/traypanel.h"
#include "tray/views/dragstack.h"
#include "ui/mainthread.h"
#include "ui/motion.h"

#include <QDir>
#include <QDrag>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QLoggingCategory>
#include <QPixmap>
#include <QPointer>
#include <QWindow>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

namespace {

Q_LOGGING_CATEGORY(lcTrayDrag, "tobrinel.tray", QtInfoMsg)

// QDrag's own loop, with an empty picture: DragPictureWindow shows the real one.
// `hold` tells the drag where the pointer is as soon as it runs, through
// `window`, and keeps a release from it until it can take it.
Qt::DropAction runQDrag(QObject *source, std::unique_ptr<QMimeData> data, ReleaseHold &hold, QWindow *window)
{
    auto *drag = new QDrag(source);
    drag->setMimeData(data.release());
    OutgoingDrag::begin(drag->mimeData());
    QPixmap empty(1, 1);
    empty.fill(Qt::transparent);
    drag->setPixmap(empty);
    hold.dragStarts(window);
    // Copy only: a move or link has no meaning for files made for this drag.
    // The X11 backend owns the QDrag from here and deletes it once a drop's
    // data can no longer be asked for.
    return drag->exec(Qt::CopyAction, Qt::CopyAction);
}

// After a drag that was cancelled or refused, the picture slides back to
// where it came from (at once when motion is not allowed), then goes.
void slideBack(DragPictureWindow *picture, QPoint home)
{
    auto *slide = new MotionPropertyAnimation(picture, "pos", picture);
    slide->setCurve(Motion::place());
    slide->setStartValue(picture->pos());
    slide->setEndValue(home);
    QObject::connect(slide, &QAbstractAnimation::finished, picture, [picture] {
        picture->hide();
        picture->deleteLater();
    });
    slide->run(QAbstractAnimation::DeleteWhenStopped);
}

// What became of a drag, so that a log tells a spot that refused the drop
// (pcmanfm refuses one let go on a file's icon) from a drop that was taken,
// and a drop into the tray itself (`inTray`: what it did there) from one
// into another program.
void logDragOutcome(Qt::DropAction action, const QList<QUrl> &carried, const QString &inTray)
{
    if (!inTray.isEmpty()) {
        qCInfo(lcTrayDrag).noquote() << "drag dropped:" << inTray << "within the tray";
        return;
    }
    if (action == Qt::IgnoreAction) {
        qCInfo(lcTrayDrag) << "drag not taken: refused where it was let go, or cancelled";
        return;
    }
    const char *name = action == Qt::CopyAction ? "copy" : action == Qt::MoveAction ? "move" : "link";
    const bool folder = carried.size() == 1 && carried.first().toLocalFile().endsWith(u'/');
    qCInfo(lcTrayDrag).noquote() << "drag dropped:" << name << "of"
                                 << (folder ? QStringLiteral("1 folder")
                                            : QString::number(carried.size())
                                                 + (carried.size() == 1 ? QStringLiteral(" file")
                                                                        : QStringLiteral(" files")));
}

} // namespace

QString TrayController::dragFolderName(const QString &title)
{
    QString name = title;
    name.replace(u'/', u'-');
    name.replace(u':', u'-');
    const auto trimmed = [](QChar c) { return c.isSpace() || c == u'.'; };
    qsizetype start = 0;
    qsizetype end = name.size();
    while (start < end && trimmed(name.at(start)))
        ++start;
    while (end > start && trimmed(name.at(end - 1)))
        --end;
    name = name.mid(start, end - start);
    if (name.isEmpty())
        return QStringLiteral("Batch");
    // A NUL, or more than a file name may hold, would not make a folder.
    return FileNamer::fitComponent(name);
}

ExportJob TrayController::uniqueDragJob(ExportJob job, QSet<QString> &taken)
{
    const QString ext = fileExtension(job.format);
    const QString fileName = FileNamer::uniqueName(job.baseName, ext, taken);
    taken.insert(fileName);
    job.baseName = fileName.chopped(ext.size() + 1);
    return job;
}

QImage TrayController::dragImage(const QList<QImage> &thumbnails, int count, const std::optional<QString> &label,
                                 std::optional<bool> folderMode) const
{
    const std::optional<PlatformDisplay> main = m_model.platform().displays().mainDisplay();
    const double scale = main && main->scale > 0 ? main->scale : 2;
    QImage image;
    if (dragStackRender)
        image = dragStackRender(DragStack{thumbnails, count, label, folderMode}, scale);
    if (image.isNull()) {
        image = QImage(QSize(1, 1), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
    }
    return image;
}

TrayController::DragStackRender TrayController::drawnDragStack()
{
    return [](const DragStack &stack, double scale) { return stack.render(scale); };
}

TrayDragSource &TrayController::dragSource()
{
    if (!m_dragSource)
        m_dragSource = std::make_unique<TrayDragSource>(*this, m_model.platform());
    return *m_dragSource;
}

void TrayController::setDrop(std::optional<QUuid> target, std::optional<DropKind> kind, bool keepSlot)
{
    setMergeTarget(target);
    setDropKind(kind);
    if (!keepSlot)
        setDropSlot(std::nullopt);
}

void TrayController::beginDrag(const Drag &drag, Point press)
{
    UI_ASSERT_MAIN_THREAD();
    Platform &platform = m_model.platform();
    AppSettings &settings = m_model.settings();

    std::optional<Batch> batch;
    QList<QUuid> captures;
    if (drag.kind == Drag::Kind::captures) {
        captures = drag.captures;
    } else if ((batch = batchByID(drag.batch))) {
        captures = tiles(*batch);
    }
    if (captures.isEmpty())
        return;

    hidePreview();
    endNameEditing();
    const QDateTime now = platform.clock().wallTime();
    const QString dragFolder = DragFiles::freshFolder(now);

    QList<ExportJob> jobs;
    QSet<QString> taken;
    for (const QUuid &id : captures) {
        if (std::optional<ExportJob> job = exportJob(id))
            jobs.append(uniqueDragJob(std::move(*job), taken));
    }

    std::optional<QString> label;
    QString folder = dragFolder;
    if (batch) {
        label = title(*batch);
        folder = QDir(dragFolder).filePath(dragFolderName(*label));
    }
    // The files are written on worker threads while the tray goes on;
    // the hand's moves and release meanwhile belong to the drag.
    QPointer<TrayController> alive(this);
    ReleaseHold hold;
    QFutureWatcher<QStringList> writing;
    QEventLoop wrote;
    connect(&writing, &QFutureWatcherBase::finished, &wrote, &QEventLoop::quit);
    writing.setFuture(QtConcurrent::run([jobs, folder, now] { return DragFiles::write(jobs, folder, now); }));
    if (!writing.isFinished())
        wrote.exec();
    const QStringList written = writing.result();
    if (!alive)
        return;

    QList<QImage> thumbs;
    for (const QUuid &id : captures.mid(0, 2)) {
        if (std::optional<QImage> t = thumbnail(id))
            thumbs.append(*t);
    }
    const bool preferFolder = settings.batchIntoFinder() == BatchDrop::folder;
    const bool alt = platform.input().modifiers().testFlag(Qt::AltModifier);
    std::optional<bool> folderMode;
    if (batch)
        folderMode = preferFolder != alt;
    const int count = int(captures.size());
    const QImage image = dragImage(thumbs, count, label, folderMode);

    if (written.isEmpty()) {
        platform.workspace().beep();
        return;
    }

    QList<QUrl> urls;
    for (const QString &path : written)
        urls.append(QUrl::fromLocalFile(path));
    setDrag(drag);

    std::optional<TrayDragSource::BatchOut> out;
    if (batch) {
        out = TrayDragSource::BatchOut{};
        out->files = urls;
        out->folder = QUrl::fromLocalFile(folder + u'/');
        out->preferFolder = preferFolder;
        QPointer<TrayController> self(this);
        out->stack = [self, thumbs, count, label](bool mode) {
            return self ? self->dragImage(thumbs, count, label, mode) : QImage();
        };
        // The picture shows the mode it starts with.
        out->labelFolder = folderMode;
    }
    TrayDragSource &source = dragSource();
    source.begin(urls, std::move(out), image);
    runDragSession(press, hold);
}

void TrayController::runDragSession(Point press, ReleaseHold &hold)
{
    Platform &platform = m_model.platform();
    TrayDragSource &source = dragSource();
    QPointer<TrayController> self(this);

    // Owned here until the drag ends; then it goes, or slides back first.
    auto picture = std::make_unique<DragPictureWindow>();
    picture->setImage(source.image());
    const Point pictureOffset =
        DragPictureWindow::origin(press, Size{double(picture->width()), double(picture->height())}) - press;
    const QPoint home(qRound(press.x + pictureOffset.x), qRound(press.y + pictureOffset.y));
    picture->move(home);
    picture->show();
    m_dragPicture = picture.get();
    source.setPictureWindow(std::uint32_t(picture->winId()));
    DragPictureWindow *shown = picture.get();
    const QMetaObject::Connection imageChanged =
        connect(&source, &TrayDragSource::imageChanged, shown, &DragPictureWindow::setImage);

    PointerWatcher watcher(platform.clock(), platform.input());
    connect(&watcher, &PointerWatcher::moved, &source, [&source, shown](Point p) {
        shown->follow(p);
        source.moved(p);
    });
    watcher.start();

    std::unique_ptr<QMimeData> data(source.makeData());
    m_droppedInTray.clear();
    Qt::DropAction action = Qt::IgnoreAction;
    if (m_dragRunner) {
        action = m_dragRunner(std::move(data));
    } else {
        QObject *origin = m_panel ? static_cast<QObject *>(&m_panel->hosting()) : static_cast<QObject *>(this);
        QWindow *window = m_panel ? m_panel->hosting().window()->windowHandle() : shown->windowHandle();
        action = runQDrag(origin, std::move(data), hold, window);
    }
    hold.finish();
    // QDrag ran an event loop: the controller may have gone meanwhile.
    if (!self)
        return;
    watcher.stop();
    disconnect(imageChanged);
    source.setPictureWindow(0);
    if (action == Qt::IgnoreAction) {
        slideBack(picture.release(), home);
    } else {
        picture->hide();
        picture.reset();
    }
    const QList<QUrl> carried = source.ended(platform.input().pointerPosition());
    logDragOutcome(action, carried, std::exchange(m_droppedInTray, QString()));
}
