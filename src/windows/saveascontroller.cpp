/*
 * Runs the Save As window: which captures, what name, which folder, and what to do about names
 * already taken. All of these feed recomputePlan(), which builds the SaveAsPlan that the window
 * shows; the setters and the watched settings all lead there. A change of folder goes through
 * loadFolder() first, because the plan needs the names in that folder and the choice remembered
 * for it. open() resets the state in that order, then makes, sizes and places a new window.
 * Closing only hides it and hands back what was noted at opening.
 */
#include "windows/saveascontroller.h"

#include "app/appmodel.h"
#include "platform/displays.h"
#include "platform/inputstate.h"
#include "platform/platform.h"
#include "ui/mainthread.h"
#include "ui/popupmenu.h"
#include "windows/existingnames.h"
#include "windows/folderchooser.h"
#include "windows/saveashost.h"
#include "windows/saveaswindow.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QThread>
#include <QTimeZone>

#include <cmath>

namespace {

const QString kDefaultBase = QStringLiteral("tobrinel");

QString lastComponent(const QString &folder)
{
    // cleanPath drops a trailing slash, without which fileName() would be empty: "/home/pictures/"
    // gives "pictures".
    return QFileInfo(QDir::cleanPath(folder)).fileName();
}

} // namespace

SaveAsController::SaveAsController(SaveAsHost &host, QObject *parent)
    : QObject(parent), m_host(host), m_return(host.model().platform())
{
    // An empty plan to start from, since recomputePlan() looks at the previous plan's conflict
    // count.
    m_plan = SaveAsPlan::make(QString(), {}, QStringLiteral("png"), {}, SaveAsConflictChoice::replace);
    // Never below one thread. The write pool has exactly one, so whatever is queued there runs one
    // after another.
    m_jobPool.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
    m_writePool.setMaxThreadCount(1);
    // The names and their extensions follow the settings while the window is
    // open: a plan shown is the plan written.
    AppSettings &settings = m_host.model().settings();
    connect(&settings, &AppSettings::saveFolderPathChanged, this, &SaveAsController::saveFolderChanged);
    connect(&settings, &AppSettings::formatChanged, this, &SaveAsController::recomputePlan);
    connect(&settings, &AppSettings::add2xSuffixChanged, this, &SaveAsController::recomputePlan);
}

SaveAsController::~SaveAsController()
{
    // The window was built with a reference to this controller, so it is deleted at once rather
    // than left to outlive it.
    if (m_window)
        delete m_window.data();
}

SaveAsWindow *SaveAsController::window() const
{
    return m_window.data();
}

void SaveAsController::open(const QList<QUuid> &ids)
{
    UI_ASSERT_MAIN_THREAD();
    // The ids come first: each setter below recomputes the plan from them.
    assign(m_ids, ids, &SaveAsController::idsChanged);

    // The single batch: quick shots aside, every capture in the same one.
    QSet<QUuid> batches;
    for (const QUuid &id : ids)
        if (const std::optional<Batch> batch = m_host.batchContaining(id))
            batches.insert(batch->id);
    // Captures without a batch do not count. Two from one batch and one without still give that
    // batch; captures from two batches give none, and the name falls back to the default base.
    const std::optional<Batch> batch =
        batches.size() == 1 ? m_host.batchByID(*batches.cbegin()) : std::optional<Batch>();
    AppModel &model = m_host.model();
    AppSettings &settings = model.settings();
    const std::optional<QString> title =
        batch ? std::optional(batch->title(model.platform().clock().wallTime(), QLocale(), QTimeZone::systemTimeZone()))
              : std::nullopt;
    assign(m_batchTitle, title, &SaveAsController::batchTitleChanged);
    // Each opening starts from the folder in the settings. This has to happen before loadFolder(),
    // which reads the target folder.
    assign(m_otherFolder, std::optional<QString>(), &SaveAsController::otherFolderChanged);
    setOneX(settings.exportSize() == ExportSize::oneX);
    setName(NameStyle::styledText(batch && batch->name ? *batch->name : kDefaultBase, settings.nameStyle()));
    loadFolder();

    // Noted only while no Save As window is showing. Reopening over a visible one keeps the
    // earlier note, which would otherwise be replaced while our own window is up.
    if (!(m_window && m_window->isVisible()))
        m_return.note();

    if (m_window) {
        m_window->hide();
        // Deletion waits for the event loop, so the old window may still be finishing an event of
        // its own.
        m_window->deleteLater();
    }
    m_window = new SaveAsWindow(*this);
    // Size before place: placeWindow() centres the window by its current size.
    fitWindow(m_ids.size(), m_plan.existingCount > 0, m_window);
    placeWindow(model.platform().input().pointerPosition(), m_window);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void SaveAsController::setName(const QString &name)
{
    assign(m_name, name, &SaveAsController::nameChanged);
    recomputePlan();
}

void SaveAsController::setOneX(bool oneX)
{
    assign(m_oneX, oneX, &SaveAsController::oneXChanged);
    recomputePlan();
}

void SaveAsController::setChoice(SaveAsConflictChoice choice)
{
    assign(m_choice, choice, &SaveAsController::choiceChanged);
    // A choice is remembered per folder, but not while loadFolder() is setting it; otherwise
    // merely looking at a folder would store the default as if the user had picked it.
    if (!m_loadingFolder)
        m_host.model().settings().setSaveAsChoice(folderKey(targetFolder()), choice);
    recomputePlan();
}

QString SaveAsController::targetFolder() const
{
    // A folder picked for this save wins over the one in the settings.
    return m_otherFolder ? *m_otherFolder : m_host.model().settings().saveFolderPath();
}

QString SaveAsController::folderKey(const QString &folder)
{
    // QFileInfo makes it absolute without resolving links; cleanPath drops
    // "." and ".." and the trailing "/".
    return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

void SaveAsController::recomputePlan()
{
    AppModel &model = m_host.model();
    AppSettings &settings = model.settings();
    QList<bool> retina;
    retina.reserve(m_ids.size());
    for (const QUuid &id : m_ids) {
        const auto record = model.tray().captures.constFind(id);
        // One flag per id, in the order of the ids. It is true only if the capture is still in the
        // tray, has a scale above 1, the suffix setting is on and 1x is off. A capture that is
        // gone adds false rather than nothing, so the later flags keep their places.
        retina.append(record != model.tray().captures.cend() && !m_oneX && settings.add2xSuffix()
                      && record->scale > 1);
    }
    // Read before the plan is replaced. The window is refitted only when conflicts appear or
    // vanish, as a mere change in their number leaves the height alone.
    const bool hadConflicts = m_plan.existingCount > 0;
    m_plannedFormat = settings.format();
    assign(m_plan, SaveAsPlan::make(m_name, retina, fileExtension(m_plannedFormat), m_existing, m_choice),
           &SaveAsController::planChanged);
    if (hadConflicts != (m_plan.existingCount > 0) && m_window)
        fitWindow(m_ids.size(), m_plan.existingCount > 0, m_window);
}

// Reads the names, then the folder's remembered choice, or replace if there is none. The names
// must be in place first, because setChoice() already recomputes the plan with them.
void SaveAsController::loadFolder()
{
    const QSet<QString> names = m_otherFolder ? existingNames(*m_otherFolder) : m_host.namesInSaveFolder();
    m_plannedFolder = folderKey(targetFolder());
    assign(m_existing, names, &SaveAsController::existingChanged);
    m_loadingFolder = true;
    setChoice(m_host.model().settings().saveAsChoice(folderKey(targetFolder())).value_or(SaveAsConflictChoice::replace));
    m_loadingFolder = false;
    recomputePlan();
}

void SaveAsController::saveFolderChanged()
{
    // Another folder chosen for this save stays; a closed window reads the
    // folder when it opens next.
    if (m_otherFolder || !m_window || !m_window->isVisible())
        return;
    loadFolder();
    fitWindow(m_ids.size(), m_plan.existingCount > 0, m_window);
}

void SaveAsController::useFolder(const std::optional<QString> &folder)
{
    assign(m_otherFolder, folder, &SaveAsController::otherFolderChanged);
    loadFolder();
    if (m_window)
        fitWindow(m_ids.size(), m_plan.existingCount > 0, m_window);
}

QList<PopupMenu::Item> SaveAsController::folderMenuItems()
{
    // The menu's actions may run after the controller is gone, so they hold a guarded pointer and
    // check it.
    QPointer<SaveAsController> self(this);
    QList<PopupMenu::Item> items;
    // No folder means going back to the one in the settings, so a later change of that setting is
    // followed again.
    items.append(PopupMenu::Item::action(lastComponent(m_host.model().settings().saveFolderPath()), [self] {
        if (self)
            self->useFolder(std::nullopt);
    }));
    if (m_otherFolder) {
        // Copied, since useFolder() assigns to the very member this text comes from.
        const QString other = *m_otherFolder;
        items.append(PopupMenu::Item::action(lastComponent(other), [self, other] {
            if (self)
                self->useFolder(other);
        }));
    }
    items.append(PopupMenu::Item::separator());
    items.append(PopupMenu::Item::action(QStringLiteral("Other…"), [self] {
        if (self)
            self->chooseOtherFolder();
    }));
    return items;
}

void SaveAsController::showFolderMenu()
{
    (void)PopupMenu::show(folderMenuItems());
}

QFileDialog *SaveAsController::chooseOtherFolder()
{
    if (!m_window)
        return nullptr;
    QPointer<SaveAsController> self(this);
    return openFolderChooser(m_window, targetFolder(), [self](std::optional<QString> chosen) {
        // An empty result leaves the folder, the names and the plan as they were.
        if (self && chosen)
            self->useFolder(*chosen);
    });
}

int SaveAsController::windowHeight(qsizetype captures, bool conflicts)
{
    // One row of 34 per capture, held between fixed ends: 0 or 1 gives 268, 3 gives 336, and 6 or
    // more gives 438. Conflicts add 40, so at most 478.
    const qsizetype k = captures < 2 ? -2 : captures <= 6 ? captures - 3 : 3;
    return int(336 + 34 * k + (conflicts ? 40 : 0));
}

void SaveAsController::fitWindow(qsizetype captures, bool conflicts, SaveAsWindow *window)
{
    if (window)
        window->fitHeight(windowHeight(captures, conflicts));
}

void SaveAsController::placeWindow(Point at, SaveAsWindow *window)
{
    if (!window)
        return;
    const QList<PlatformDisplay> displays = m_host.model().platform().displays().displays();
    // The display under the pointer is preferred; if the pointer is on none, the main one is
    // taken.
    std::optional<PlatformDisplay> display;
    for (const PlatformDisplay &d : displays)
        if (d.frame.contains(at)) {
            display = d;
            break;
        }
    if (!display)
        for (const PlatformDisplay &d : displays)
            if (d.isMain) {
                display = d;
                break;
            }
    if (!display)
        return; // the window manager places it
    // The visible frame is used for the centre, not the full frame that was tested against the
    // pointer. With the centre at 960 and a width of 400 the left edge is at 760.
    const Point centre = display->visibleFrame().center();
    const QSize size = window->size();
    window->setGeometry(QRect(QPoint(int(std::lround(centre.x - size.width() / 2.0)),
                              int(std::lround(centre.y - size.height() / 2.0))),
                              size));
}

void SaveAsController::close()
{
    closeWindow();
}

void SaveAsController::closeWindow()
{
    // Hidden, not deleted: the next open() replaces it, or the destructor removes it. It is out of
    // sight before giveBack() runs.
    if (m_window)
        m_window->hide();
    m_return.giveBack();
}
