/*
 * Plans the names of a numbered batch of files without touching the disk: existing names come in
 * as a set and the plan goes out as a value. make() cleans the typed base, takes a separator from
 * it and numbers the files from 1. Only when one of those names is taken and the choice is to
 * continue does it number again, after the highest number found. The counts and the button title
 * are derived from the `replaces` flags set while numbering.
 */
#include "export/saveasplan.h"

#include "export/filenamer.h"

#include <limits>

namespace {

int digitCount(qint64 n)
{
    int d = 1;
    while (n >= 10) {
        n /= 10;
        ++d;
    }
    return d;
}

QList<SaveAsPlan::File> numbered(const QString &base, const QString &sep, qint64 first,
                                 const QList<bool> &retina, const QString &ext,
                                 const QSet<QString> &existing)
{
    // Needs a non-empty list and a sum that fits in qint64; make() checks both before calling.
    const qint64 last = first + retina.size() - 1;
    // The last number sets the width for the whole batch, so the names sort in order: three files
    // from 99 become 099, 100 and 101.
    const int digits = std::max(2, digitCount(last));
    QList<SaveAsPlan::File> files;
    files.reserve(retina.size());
    for (qsizetype i = 0; i < retina.size(); ++i) {
        const qint64 k = first + i;
        QString stem = base + sep + QString::asprintf("%0*lld", digits, static_cast<long long>(k));
        if (retina.at(i))
            stem += QStringLiteral("@2x");
        QString name = stem + u'.' + ext;
        // cleanBase() left room for all of this; a longer extension than
        // planned for still never makes an invalid name.
        if (name.toUtf8().size() > FileNamer::maxNameBytes) {
            name = FileNamer::fitComponent(name.chopped(ext.size() + 1), u'.' + ext);
            stem = name.chopped(ext.size() + 1);
        }
        files.append({name, stem, existing.contains(name)});
    }
    return files;
}

} // namespace

QString SaveAsPlan::cleanBase(const QString &text)
{
    QString s = text;
    s.replace(u':', u'.');
    s.replace(u'/', u'-');
    s.replace(u'\n', u' ');
    s.replace(QChar(u'\0'), u' ');
    s = s.trimmed();
    s = FileNamer::cutToBytes(s, maxBaseBytes);
    // Comes after the cut, which can leave a separator or space at the new end. "a/b:c- " ends up
    // as "a-b.c", and a base of dashes alone becomes empty.
    while (!s.isEmpty() && (s.endsWith(u'-') || s.endsWith(u'_') || s.endsWith(u' ')))
        s.chop(1);
    return s;
}

QString SaveAsPlan::numberSeparator(const QString &base)
{
    // Priority decides here, not position: "a_b-c" gives "-".
    if (base.contains(u'-'))
        return QStringLiteral("-");
    if (base.contains(u'_'))
        return QStringLiteral("_");
    if (base.contains(u' '))
        return QStringLiteral(" ");
    return QStringLiteral("-");
}

qint64 SaveAsPlan::highestNumber(const QString &base, const QSet<QString> &existing)
{
    // Names were made from the cut base; read them the same way.
    const QString b = base.toUtf8().size() > maxBaseBytes ? cleanBase(base) : base;
    const QString prefix = b + numberSeparator(b);
    qint64 highest = 0;
    for (const QString &file : existing) {
        QStringView rest(file);
        const qsizetype dot = rest.lastIndexOf(u'.');
        if (dot >= 0)
            rest = rest.left(dot);
        if (rest.endsWith(u"@2x"))
            rest.chop(3);
        if (!rest.startsWith(prefix))
            continue;
        rest = rest.mid(prefix.size());
        if (rest.isEmpty())
            continue;
        bool digitsOnly = true;
        // toLongLong() alone would also accept a sign, as in "shot-+5".
        for (QChar c : rest)
            digitsOnly = digitsOnly && c >= u'0' && c <= u'9';
        if (!digitsOnly)
            continue;
        bool ok = false;
        const qint64 n = rest.toLongLong(&ok);
        if (ok)
            highest = std::max(highest, n);
    }
    return highest;
}

SaveAsPlan SaveAsPlan::make(const QString &base, const QList<bool> &retina, const QString &ext,
                            const QSet<QString> &existing, SaveAsConflictChoice choice)
{
    const QString b = cleanBase(base);
    if (b.isEmpty() || retina.isEmpty())
        return {{}, 0, choice};
    const QString sep = numberSeparator(b);
    QList<File> first = numbered(b, sep, 1, retina, ext, existing);
    const qint64 conflicts = std::count_if(first.cbegin(), first.cend(), [](const File &f) { return f.replaces; });
    if (conflicts == 0)
        return {first, 0, choice};
    if (choice == SaveAsConflictChoice::continueNumbering) {
        const qint64 h = highestNumber(b, existing);
        // Past the largest number there is nothing to continue with, and
        // the user asked not to replace: plan nothing rather than overwrite.
        if (h > std::numeric_limits<qint64>::max() - retina.size())
            return {{}, conflicts, choice};
        // With "shot-02.png" and "shot-09.png" present, three png files become 10 to 12, while
        // `conflicts` still reports the one name taken in 1 to 3.
        return {numbered(b, sep, h + 1, retina, ext, existing), conflicts, choice};
    }
    return {first, conflicts, choice};
}

qint64 SaveAsPlan::replaceCount() const
{
    return std::count_if(files.cbegin(), files.cend(), [](const File &f) { return f.replaces; });
}

QString SaveAsPlan::buttonTitle() const
{
    const qint64 r = replaceCount();
    // An empty plan has r equal to the size as well, hence the test for r > 0.
    if (r > 0 && r == files.size())
        return QStringLiteral("Replace %1").arg(r);
    if (r > 0)
        return QStringLiteral("Replace %1, save %2").arg(r).arg(newCount());
    return QStringLiteral("Save %1").arg(files.size());
}
