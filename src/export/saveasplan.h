#pragma once

#include "model/rawvalue.h"

#include <QList>
#include <QSet>
#include <QString>

// What to do when the planned names of a save-as already exist.
enum class SaveAsConflictChoice { replace, continueNumbering };

template<>
struct RawValues<SaveAsConflictChoice>
{
    static constexpr RawCase<SaveAsConflictChoice> cases[] = {
        {SaveAsConflictChoice::replace, "replace"},
        {SaveAsConflictChoice::continueNumbering, "continueNumbering"},
    };
};

// The files a save-as writes: base name, separator, running number, "@2x"
// for full-size HiDPI files, extension. Pure; computed before anything is
// written.
struct SaveAsPlan
{
    struct File
    {
        QString name; // with extension
        QString stem; // without extension, "@2x" included
        bool replaces = false; // a file of exactly this name exists and is overwritten
        friend bool operator==(const File &, const File &) = default;
    };

    QList<File> files;
    qint64 existingCount = 0; // names of the plain numbering 1…n that exist
    SaveAsConflictChoice choice = SaveAsConflictChoice::replace;

    // `retina` holds one flag per file; `ext` has no dot; `existing` holds
    // the names in the destination folder.
    [[nodiscard]] static SaveAsPlan make(const QString &base, const QList<bool> &retina,
                                         const QString &ext, const QSet<QString> &existing,
                                         SaveAsConflictChoice choice);
    // The typed name as the files use it: cleaned, trimmed, without trailing
    // "-", "_" or spaces, and cut so that a number, "@2x" and an extension
    // still fit in one file name.
    [[nodiscard]] static QString cleanBase(const QString &text);
    [[nodiscard]] static QString numberSeparator(const QString &base);
    [[nodiscard]] static qint64 highestNumber(const QString &base, const QSet<QString> &existing);

    [[nodiscard]] qint64 replaceCount() const;
    [[nodiscard]] qint64 newCount() const { return files.size() - replaceCount(); }
    [[nodiscard]] bool isEmpty() const { return files.isEmpty(); }
    [[nodiscard]] QString buttonTitle() const;

    // Room kept after the base: separator, up to 19 digits, "@2x", and a
    // dot with an extension of up to 8 bytes.
    static constexpr qsizetype maxBaseBytes = 255 - (1 + 19 + 3 + 1 + 8);

    friend bool operator==(const SaveAsPlan &, const SaveAsPlan &) = default;
};
