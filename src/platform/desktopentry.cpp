/*
 * Turns the text of a desktop entry into a program and its arguments. A first pass over the lines
 * gathers Exec, Type and Hidden; the Exec value is then split into words and stripped of field
 * codes.
 */
#include "platform/desktopentry.h"

#include <QFile>
#include <QProcess>

namespace DesktopEntry {

std::optional<QStringList> command(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Entries are small; anything larger is not one.
    const QByteArray bytes = file.read(1 << 20);
    return commandFromText(QString::fromUtf8(bytes));
}

std::optional<QStringList> commandFromText(const QString &text)
{
    bool inEntry = false;
    QString exec;
    QString type;
    bool hidden = false;
    for (const QString &raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            // Another group's header switches this off again, so an Exec key under a desktop
            // action is not taken for the main one.
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inEntry)
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == QLatin1String("Exec"))
            exec = value;
        else if (key == QLatin1String("Type"))
            type = value;
        else if (key == QLatin1String("Hidden"))
            hidden = value == QLatin1String("true"); // deleted; NoDisplay entries still start
    }
    // A missing Type is let through; only a different one rules the entry out.
    if (exec.isEmpty() || hidden || (!type.isEmpty() && type != QLatin1String("Application")))
        return std::nullopt;

    QStringList out;
    // Splitting comes first, so field codes are handled word by word: app --title 50%% %U gives
    // app, --title and 50%, while --file=%f stays as --file=.
    for (const QString &word : QProcess::splitCommand(exec)) {
        QString kept;
        bool dropped = false;
        for (qsizetype i = 0; i < word.size(); ++i) {
            // A percent sign at the very end of a word has no code after it and is kept as it is.
            if (word[i] != QLatin1Char('%') || i + 1 == word.size()) {
                kept += word[i];
                continue;
            }
            const QChar code = word[++i];
            if (code == QLatin1Char('%'))
                kept += QLatin1Char('%');
            else
                dropped = true; // %f %F %u %U and the deprecated ones: nothing to pass
        }
        // A word that was only a field code goes entirely.
        if (!(dropped && kept.isEmpty()))
            out.append(kept);
    }
    if (out.isEmpty())
        return std::nullopt;
    return out;
}

} // namespace DesktopEntry
