#include "windows/existingnames.h"

#include <QFile>

#include <dirent.h>

QSet<QString> existingNames(const QString &folder)
{
    QSet<QString> names;
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return names;
    // readdir, not QDir: QDir leaves out broken links and other entries
    // unless asked for each kind, and a name is taken whatever it names.
    while (const dirent *entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name != u"." && name != u"..")
            names.insert(name);
    }
    ::closedir(dir);
    return names;
}
