#pragma once

#include "model/result.h"
#include "ui/popupmenu.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class AppSettings;
class BoardButton;
class Note;
class QLabel;
class Workspace;

// The "Save to" row of the General page: a menu naming the save folder with
// "Other…" to choose another, the folder's path with "Show in the file
// manager", and a note when the folder could not be opened.
class SaveFolderRow : public QWidget
{
    Q_OBJECT
public:
    // Asks the user for a folder, starting at `folder` (the save folder),
    // and calls `done` with its path, or with none when cancelled. It must
    // not wait in a nested event loop.
    using FolderChooser = std::function<void(QWidget *parent, const QString &folder,
                                             std::function<void(std::optional<QString>)> done)>;

    SaveFolderRow(AppSettings &settings, Workspace &workspace, QString home, FolderChooser chooser = {},
                  QWidget *parent = nullptr);

    // "~/…" for a path inside `home`; any other path as it is.
    [[nodiscard]] static QString abbreviatedPath(const QString &path, const QString &home);
    // Makes a folder and its missing parents; an existing folder is fine.
    // The failure's reason is the system's.
    [[nodiscard]] static Result<void, QString> makeFolder(const QString &path);
    // A window-modal folder dialog on the row's window, opening at the
    // folder, with the accept button "Choose".
    [[nodiscard]] static FolderChooser dialogChooser();

    [[nodiscard]] QString folderName() const;
    // The folder menu: the folder's name (does nothing), a divider, "Other…".
    [[nodiscard]] QList<PopupMenu::Item> menuItems();
    [[nodiscard]] QWidget *menuButton() const { return m_menuButton; }
    [[nodiscard]] QLabel *pathLabel() const { return m_path; }
    [[nodiscard]] BoardButton *revealButton() const { return m_reveal; }
    [[nodiscard]] Note *errorNote() const { return m_note; }
    [[nodiscard]] const std::optional<QString> &folderError() const { return m_folderError; }

    void chooseOther();
    void reveal();

private:
    void showFolder();
    void setFolderError(const std::optional<QString> &error);

    AppSettings &m_settings;
    Workspace &m_workspace;
    QString m_home;
    FolderChooser m_chooser;
    std::optional<QString> m_folderError;
    QWidget *m_menuButton = nullptr;
    QLabel *m_path = nullptr;
    BoardButton *m_reveal = nullptr;
    Note *m_note = nullptr;
};
