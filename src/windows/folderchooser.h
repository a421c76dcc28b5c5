#pragma once

#include <QString>

#include <functional>
#include <optional>

class QFileDialog;
class QWidget;

// Where a folder chooser opens for `folder`: the folder itself when it is
// one, else the nearest folder above it that is (a save folder not made
// yet opens at its parent); the home folder when none is.
[[nodiscard]] QString folderChooserStart(const QString &folder);

// A folder dialog for the window that holds `opener`: window-modal, so that
// the window manager keeps it above that window, opening at
// folderChooserStart(folder), its accept button reading "Choose". `done` gets
// the chosen folder, or none when the dialog is cancelled. It deletes itself
// once closed and never waits in a nested event loop.
QFileDialog *openFolderChooser(QWidget *opener, const QString &folder,
                               std::function<void(std::optional<QString>)> done);
