/*
 * Switches starting at login on and off through one desktop entry file: builds its text, writes or
 * removes it, and reads it back to tell the state. Nothing is cached, so isEnabled also sees
 * changes made outside the program.
 */
#include "platform/loginitem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace LoginItem {

QString entryPath()
{
    // Only names the place; enable makes the folder.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/autostart/tobrinel-zuroz.desktop");
}

QString quotedExecArgument(const QString &argument)
{
    QString quoted;
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += QStringLiteral("\\\\");  // the quoting backslash, itself escaped as a string value
        // With the pair added above, one backslash becomes four: the string rule halves them to
        // two, the quoting rule to one.
        if (c == u'\\')
            quoted += QStringLiteral("\\\\");
        else if (c == u'%')
            quoted += QStringLiteral("%%");
        else if (c == u'\n')
            quoted += QStringLiteral("\\n");  // line breaks would end the key's line
        else if (c == u'\r')
            quoted += QStringLiteral("\\r");
        else if (c == u'\t')
            quoted += QStringLiteral("\\t");
        else
            quoted += c;
    }
    return u'"' + quoted + u'"';
}

QString entryText(const QString &executable)
{
    // A single arg() call does not scan the inserted text again, so a "%1" within the path is not
    // replaced.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Tobrinel Zuroz\n"
                          "Exec=%1\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(quotedExecArgument(executable));
}

bool isEnabled(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened, missing or unreadable, counts as off.
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bool inEntry = false;
    for (const QByteArray &raw : file.read(1 << 20).split('\n')) {
        const QByteArray line = raw.trimmed();
        // A group header line switches inEntry on or off, so Hidden=true in another group does not
        // count.
        if (line.startsWith('['))
            inEntry = line == "[Desktop Entry]";
        else if (inEntry && line.startsWith("Hidden") && line.mid(6).trimmed() == "=true")
            return false;
    }
    return true;
}

Result<void, QString> enable(const QString &path, const QString &executable)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return Failure(QStringLiteral("The folder %1 could not be made.").arg(folder));
    const QByteArray bytes = entryText(executable).toUtf8();
    QSaveFile file(path);
    // Unbuffered and checked before the commit: a buffered write that fails
    // only at the final flush (a full disk) leaves Qt 6.4's QSaveFile
    // committing an empty entry, which would count as on.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return Failure(file.errorString());
    // A short write counts as failure too, and cancelling keeps the old entry in place.
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return Failure(reason);
    }
    // The new text replaces the old entry only here.
    if (!file.commit())
        return Failure(file.errorString());
    return {};
}

Result<void, QString> disable(const QString &path)
{
    // Both this test and the message below need unlink's errno, so no other call belongs between
    // them.
    if (::unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT)
        return {};
    return Failure(QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace LoginItem
