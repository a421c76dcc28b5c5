/*
 * Finds an existing folder to start from, opens a window-modal dialog there without blocking, and
 * reports the outcome through a callback when the dialog finishes.
 */
#include "windows/folderchooser.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

QString folderChooserStart(const QString &folder)
{
    QString at = folder.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    while (!at.isEmpty()) {
        if (QFileInfo(at).isDir())
            return at;
        const QString up = QFileInfo(at).absolutePath();
        // The root is its own parent, so an unchanged path means there is nowhere left to climb.
        // For /a/b/c where only /a exists, the loop tries /a/b/c, then /a/b, and returns /a.
        if (up == at)
            break;
        at = up;
    }
    return QDir::homePath();
}

QFileDialog *openFolderChooser(QWidget *opener, const QString &folder,
                               std::function<void(std::optional<QString>)> done)
{
    auto *dialog = new QFileDialog(opener ? opener->window() : nullptr, QString(), folderChooserStart(folder));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("Choose"));
    dialog->setWindowModality(Qt::WindowModal);
    // Accepting and cancelling both end here, so the callback hears of either; an empty selection
    // counts as a cancel.
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done = std::move(done)](int result) {
        const QStringList chosen = dialog->selectedFiles();
        if (result == QDialog::Accepted && !chosen.isEmpty() && !chosen.first().isEmpty())
            done(chosen.first());
        else
            done(std::nullopt);
    });
    dialog->open();
    return dialog;
}
