/*
 * Words a store failure as a sentence, in a full form with the whole path and a brief one with
 * only the file's name; both share one switch over the reason.
 */
#include "store/storeerror.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The failure as a sentence that names its file as `named` (the whole path,
// or only the file's name); `brief` leaves out what only a log needs.
QString storeFailureSentence(const StoreFailure &failure, const QString &named, bool brief)
{
    switch (failure.reason) {
    case StoreError::fileSystem: {
        // Without a path the detail stands alone, not after a pair of empty quotes.
        if (!brief)
            return failure.path.isEmpty() ? failure.detail : QStringLiteral("“%1”: %2").arg(named, failure.detail);
        QString words = failure.detail;
        // One full stop goes, since the name follows in brackets: "Disk full." for /a/b.json
        // becomes "Disk full (b.json)".
        if (words.endsWith(u'.'))
            words.chop(1);
        return named.isEmpty() ? words : QStringLiteral("%1 (%2)").arg(words, named);
    }
    case StoreError::encoding:
        // Both values go into one arg call, so a "%2" inside a file name stays as it is.
        return QStringLiteral("Could not encode “%1”: %2").arg(named, failure.detail);
    case StoreError::decoding:
        return QStringLiteral("“%1” could not be read: %2").arg(named, failure.detail);
    case StoreError::locked:
        return brief ? QStringLiteral("Another instance is using the tray folder.")
                     : QStringLiteral("Another instance is using the tray folder “%1”.").arg(named);
    case StoreError::notLoaded:
        return QStringLiteral("The tray has not been loaded.");
    case StoreError::duplicate:
        // Here the detail is the identifier itself, not a message.
        return QStringLiteral("A capture with the identifier %1 is already in the tray.").arg(failure.detail);
    }
    return failure.detail;
}

} // namespace

QString StoreFailure::description() const
{
    return storeFailureSentence(*this, QDir::toNativeSeparators(path), false);
}

QString StoreFailure::brief() const
{
    return storeFailureSentence(*this, QFileInfo(path).fileName(), true);
}
