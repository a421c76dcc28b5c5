#pragma once

#include "export/exportjob.h"
#include "export/newfiles.h"
#include "export/saveasplan.h"
#include "model/geometry.h"
#include "platform/workspace.h"
#include "ui/keyboardreturn.h"
#include "ui/popupmenu.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QUuid>

#include <memory>
#include <optional>

namespace QCoro {
template<typename T>
class Task;
}

class QFileDialog;
class SaveAsHost;
class SaveAsWindow;

// What one save writes, copied on the main thread: the folder and, in file
// order, each capture's planned file with its export (none when the capture
// has no record any more).
struct SaveAsWrite
{
    struct Item
    {
        QUuid id;
        SaveAsPlan::File file;
        std::optional<ExportJob> job;
    };
    QString folder;
    QList<Item> items;
};

// How a save went: the files written and the saved names (capture to stem),
// in file order, the last failure in file order, and why the tray could not
// note the saved names when it could not.
struct SaveAsOutcome
{
    QStringList written;
    QHash<QUuid, QString> savedNames;
    std::optional<QString> lastError;
    std::optional<QString> unmarked;
};

// Behind the save-as window: holds what it shows, plans the file names as
// any input changes, remembers the conflict choice per folder, offers the
// folder menu and chooser, builds, sizes and places the window, and writes
// the files on Save. One per tray. Main thread only.
//
// Each field tells its own signal when an assignment changes it; name,
// oneX and choice replan (and choice remembers) on every assignment.
class SaveAsController : public QObject
{
    Q_OBJECT
public:
    static constexpr int windowWidth = 520;

    explicit SaveAsController(SaveAsHost &host, QObject *parent = nullptr);
    ~SaveAsController() override;

    [[nodiscard]] SaveAsHost &host() const { return m_host; }

    // Opens the window for the captures (in tray order, not empty), in place
    // of any window open.
    void open(const QList<QUuid> &ids);

    [[nodiscard]] const QList<QUuid> &ids() const { return m_ids; }
    [[nodiscard]] const std::optional<QString> &batchTitle() const { return m_batchTitle; }
    [[nodiscard]] const QString &name() const { return m_name; }
    void setName(const QString &name);
    [[nodiscard]] const std::optional<QString> &otherFolder() const { return m_otherFolder; }
    [[nodiscard]] bool oneX() const { return m_oneX; }
    void setOneX(bool oneX);
    [[nodiscard]] SaveAsConflictChoice choice() const { return m_choice; }
    void setChoice(SaveAsConflictChoice choice);
    [[nodiscard]] const QSet<QString> &existing() const { return m_existing; }
    [[nodiscard]] const SaveAsPlan &plan() const { return m_plan; }
    // The folder whose names the plan was made from (its key), and the
    // format its extensions name: a save writes that format, and replaces
    // only in that folder.
    [[nodiscard]] const QString &plannedFolder() const { return m_plannedFolder; }
    [[nodiscard]] ImageFormat plannedFormat() const { return m_plannedFormat; }
    // The other folder, else the default save folder's path.
    [[nodiscard]] QString targetFolder() const;
    [[nodiscard]] SaveAsWindow *window() const;
    // Another program's window that gets the keyboard back at the close.
    [[nodiscard]] std::optional<ActiveWindow> previousApp() const { return m_return.otherProgram(); }

    void recomputePlan();
    // The target folder's names, and its remembered conflict choice. Also
    // run when the default save folder changes in the settings while the
    // window shows it.
    void loadFolder();
    // None: the default save folder.
    void useFolder(const std::optional<QString> &folder);
    // The folder menu's entries: the default folder, the other folder while
    // one is used, a separator and "Other…".
    [[nodiscard]] QList<PopupMenu::Item> folderMenuItems();
    void showFolderMenu();
    // A folder chooser on the window (none without a window); a folder chosen
    // is used for this save.
    QFileDialog *chooseOtherFolder();
    // The client area's height for so many captures, with or without the
    // conflict row.
    [[nodiscard]] static int windowHeight(qsizetype captures, bool conflicts);
    void fitWindow(qsizetype captures, bool conflicts, SaveAsWindow *window);
    // Centres the window in the work area of the display under `at`, else of
    // the main display, else leaves it to the window manager.
    void placeWindow(Point at, SaveAsWindow *window);
    // Hides the window and gives activation back. Nothing is saved.
    void close();

    // Writes the planned files, shows the outcome and has the records
    // marked saved; the window closes (activation given back) at once. With
    // no files planned nothing happens. The task ends once the records are
    // updated; callers need not wait.
    QCoro::Task<void> save();

    // The key of a folder in the remembered choices: its absolute path, "."
    // and ".." resolved, no trailing "/", links not resolved.
    [[nodiscard]] static QString folderKey(const QString &folder);
    // The entries of a save: items pair the captures with the planned files.
    // A file replaces what it names only when the plan listed it as replaced
    // for this very folder; anywhere else it is written as new.
    [[nodiscard]] SaveAsWrite writeOrder(const QString &folder) const;
    // Runs the jobs on `pool` and writes each file with `files`; results in
    // file order. Any thread; blocks until done.
    [[nodiscard]] static SaveAsOutcome writeFiles(const SaveAsWrite &write, NewFiles &files, QThreadPool &pool);

    // Writes saved files; a test may make the file system fail.
    std::shared_ptr<NewFiles> newFiles = std::make_shared<NewFiles>();

signals:
    void idsChanged();
    void batchTitleChanged();
    void nameChanged();
    void otherFolderChanged();
    void oneXChanged();
    void choiceChanged();
    void existingChanged();
    void planChanged();

private:
    template<typename T>
    void assign(T &member, const T &value, void (SaveAsController::*changed)())
    {
        if (member == value)
            return;
        member = value;
        emit(this->*changed)();
    }
    void closeWindow();
    void saveFolderChanged();
    void showOutcome(const SaveAsOutcome &outcome, qsizetype captures, const QString &folder);

    SaveAsHost &m_host;
    QPointer<SaveAsWindow> m_window;
    // The window that had the keyboard at the opening, which takes it back
    // at the close: another program's, or ours (the tray a click gave it
    // to). Window managers that pass the keyboard on by their own order skip
    // a window kept off task bars, and would give it to another program.
    KeyboardReturn m_return;
    QList<QUuid> m_ids;
    std::optional<QString> m_batchTitle;
    QString m_name;
    std::optional<QString> m_otherFolder;
    bool m_oneX = false;
    SaveAsConflictChoice m_choice = SaveAsConflictChoice::replace;
    bool m_loadingFolder = false;
    QSet<QString> m_existing;
    QString m_plannedFolder;
    SaveAsPlan m_plan;
    ImageFormat m_plannedFormat = ImageFormat::png;
    // Last, the jobs' pool before the pool that waits on it: their
    // destructors wait for running work.
    QThreadPool m_jobPool;
    QThreadPool m_writePool; // one save's bundle at a time
};
