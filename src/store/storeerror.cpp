#include "store/storeerror.h"

#include <QDir>
#include <QFileInfo>

QString StoreFailure::description() const
{
    const QString shown = QDir::toNativeSeparators(path);
    switch (reason) {
    case StoreError::fileSystem:
        return path.isEmpty() ? detail : QStringLiteral("“%1”: %2").arg(shown, detail);
    case StoreError::encoding:
        return QStringLiteral("Could not encode “%1”: %2").arg(shown, detail);
    case StoreError::decoding:
        return QStringLiteral("“%1” could not be read: %2").arg(shown, detail);
    case StoreError::locked:
        return QStringLiteral("Another instance is using the tray folder “%1”.").arg(shown);
    case StoreError::notLoaded:
        return QStringLiteral("The tray has not been loaded.");
    case StoreError::duplicate:
        return QStringLiteral("A capture with the identifier %1 is already in the tray.").arg(detail);
    }
    return detail;
}

QString StoreFailure::brief() const
{
    const QString name = QFileInfo(path).fileName();
    switch (reason) {
    case StoreError::fileSystem: {
        QString words = detail;
        if (words.endsWith(u'.'))
            words.chop(1);
        return name.isEmpty() ? words : QStringLiteral("%1 (%2)").arg(words, name);
    }
    case StoreError::encoding:
        return QStringLiteral("Could not encode “%1”: %2").arg(name, detail);
    case StoreError::decoding:
        return QStringLiteral("“%1” could not be read: %2").arg(name, detail);
    case StoreError::locked:
        return QStringLiteral("Another instance is using the tray folder.");
    case StoreError::notLoaded:
    case StoreError::duplicate:
        return description();
    }
    return detail;
}
