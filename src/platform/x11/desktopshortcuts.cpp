/*
 * Gathers the global shortcuts that a GNOME-like or KDE desktop keeps for itself. read() picks the
 * reader by the session's desktop name: readGnome runs gsettings in two rounds, the second for the
 * custom bindings whose paths the first one names, while readKde reads a single file. The parse
 * functions work on text alone and keep no state, so the readers do the I/O and hand them the
 * output. An entry that does not parse is dropped on its own and the others still come out.
 */
#include "platform/x11/desktopshortcuts.h"

#include "platform/keytable.h"

#include <QFile>
#include <QKeySequence>
#include <QProcess>
#include <QStandardPaths>
#include <QXmlStreamReader>

#include <memory>
#include <vector>

namespace DesktopShortcuts {

QString fallbackName()
{
    return QStringLiteral("a desktop shortcut");
}

// ---- GNOME ----------------------------------------------------------------

std::optional<KeyCombo> parseGnomeAccelerator(QStringView text)
{
    using M = KeyCombo::Modifiers;
    text = text.trimmed();
    M mods;
    // Each turn strips one <...> group from the front; what is left at the end is the key's name.
    // A "<" without its ">" gives up on the whole accelerator.
    while (text.startsWith(u'<')) {
        const qsizetype end = text.indexOf(u'>');
        if (end < 0)
            return std::nullopt;
        const QString name = text.mid(1, end - 1).toString().toLower();
        text = text.mid(end + 1);
        // Control is stored as command, Alt as option and Super as control: "<Super><Shift>s"
        // gives control and shift with the key named "s".
        if (name == u"primary" || name == u"control" || name == u"ctrl" || name == u"ctl")
            mods = mods | M::command;
        else if (name == u"shift")
            mods = mods | M::shift;
        else if (name == u"alt" || name == u"mod1")
            mods = mods | M::option;
        else if (name == u"super" || name == u"mod4")
            mods = mods | M::control;
        else
            return std::nullopt; // Meta, Hyper and the rest have no place in a combo
    }
    const auto key = KeyTable::virtualKeyFromKeysymName(text);
    if (!key)
        return std::nullopt;
    return KeyCombo{*key, mods};
}

// Everything outside quotes is skipped, so brackets, commas and a type prefix such as @as need no
// handling, and a value with no quoted string gives an empty list. Only the quote that opened a
// string closes it: "it's" in double quotes stays whole.
QStringList parseGVariantStrings(QStringView value)
{
    QStringList out;
    qsizetype i = 0;
    while (i < value.size()) {
        const QChar quote = value.at(i);
        if (quote != u'\'' && quote != u'"') {
            ++i;
            continue;
        }
        QString s;
        ++i;
        while (i < value.size() && value.at(i) != quote) {
            if (value.at(i) == u'\\' && i + 1 < value.size())
                ++i;
            s += value.at(i);
            ++i;
        }
        ++i; // the closing quote
        out << s;
    }
    return out;
}

namespace {

struct GsettingsLine
{
    QString key;
    QString value;
};

// Cuts each line at its first two spaces only, since a list value has spaces of its own:
// "org.gnome.mutter.keybindings k ['a', 'b']" gives the key k and the value ['a', 'b']. A line
// with fewer than two spaces is skipped.
QList<GsettingsLine> gsettingsLines(const QString &output)
{
    QList<GsettingsLine> lines;
    for (const QString &line : output.split(u'\n', Qt::SkipEmptyParts)) {
        const qsizetype a = line.indexOf(u' ');
        const qsizetype b = a < 0 ? -1 : line.indexOf(u' ', a + 1);
        if (b < 0)
            continue;
        lines << GsettingsLine{line.mid(a + 1, b - a - 1), line.mid(b + 1)};
    }
    return lines;
}

} // namespace

// A key with two accelerators gives two entries of the same name. Keys are not checked to be
// shortcut settings: a string is left out only because it does not parse.
QList<SystemShortcut> parseGsettingsList(const QString &output, const QHash<QString, QString> &names)
{
    QList<SystemShortcut> out;
    for (const GsettingsLine &line : gsettingsLines(output)) {
        for (const QString &accel : parseGVariantStrings(line.value)) {
            if (const auto combo = parseGnomeAccelerator(accel))
                out << SystemShortcut{*combo, names.value(line.key, fallbackName())};
        }
    }
    return out;
}

// The two keys may come in either order. Without a usable binding there is nothing to report,
// whatever the name.
std::optional<SystemShortcut> parseGnomeCustomBinding(const QString &output)
{
    std::optional<KeyCombo> combo;
    QString name;
    for (const GsettingsLine &line : gsettingsLines(output)) {
        const QStringList strings = parseGVariantStrings(line.value);
        if (strings.isEmpty())
            continue;
        if (line.key == u"binding")
            combo = parseGnomeAccelerator(strings.first());
        else if (line.key == u"name")
            name = strings.first();
    }
    if (!combo)
        return std::nullopt;
    return SystemShortcut{*combo, name.isEmpty() ? fallbackName() : name};
}

// The current key's name is held until its end tag so that a summary can be filed under it.
// Malformed XML ends the loop, and the summaries read up to there are returned.
QHash<QString, QString> parseSchemaSummaries(const QByteArray &xml)
{
    QHash<QString, QString> out;
    QXmlStreamReader r(xml);
    QString key;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == u"key") {
            key = r.attributes().value(QStringLiteral("name")).toString();
        } else if (r.isStartElement() && r.name() == u"summary" && !key.isEmpty()) {
            const QString text = r.readElementText().simplified();
            if (!text.isEmpty())
                out.insert(key, text);
        } else if (r.isEndElement() && r.name() == u"key") {
            key.clear();
        }
    }
    return out;
}

namespace {

const char *const gnomeSchemas[] = {
    "org.gnome.desktop.wm.keybindings",
    "org.gnome.mutter.keybindings",
    "org.gnome.shell.keybindings",
    "org.gnome.settings-daemon.plugins.media-keys",
};
constexpr char customSchema[] = "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";
constexpr int gsettingsTimeoutMs = 2000;

// The first schema file that opens decides, even if it holds no summaries; the directories of
// GSETTINGS_SCHEMA_DIR come before the data directories. With no file the labels fall back to
// fallbackName().
QHash<QString, QString> schemaSummaries(const QString &schema)
{
    QStringList dirs;
    if (const QString own = qEnvironmentVariable("GSETTINGS_SCHEMA_DIR"); !own.isEmpty())
        dirs << own.split(u':', Qt::SkipEmptyParts);
    for (const QString &d : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        dirs << d + QStringLiteral("/glib-2.0/schemas");
    for (const QString &d : dirs) {
        QFile f(d + u'/' + schema + QStringLiteral(".gschema.xml"));
        if (f.open(QIODevice::ReadOnly))
            return parseSchemaSummaries(f.readAll());
    }
    return {};
}

// Runs every listing at once: each gsettings start costs tens of milliseconds.
QStringList gsettingsListings(const QStringList &schemas)
{
    std::vector<std::unique_ptr<QProcess>> processes;
    for (const QString &schema : schemas) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::SeparateChannels);
        p->start(QStringLiteral("gsettings"), {QStringLiteral("list-recursively"), schema});
        processes.push_back(std::move(p));
    }
    QStringList out;
    for (auto &p : processes) {
        // Also false when gsettings could not be started. The empty string keeps the place:
        // readGnome pairs each listing with its schema by index.
        if (!p->waitForFinished(gsettingsTimeoutMs)) {
            p->kill();
            p->waitForFinished(100);
            out << QString();
            continue;
        }
        const bool ok = p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0;
        out << (ok ? QString::fromUtf8(p->readAllStandardOutput()) : QString());
    }
    return out;
}

QList<SystemShortcut> readGnome()
{
    QStringList schemas;
    for (const char *s : gnomeSchemas)
        schemas << QString::fromLatin1(s);
    const QStringList listings = gsettingsListings(schemas);
    QList<SystemShortcut> out;
    QStringList customPaths;
    for (qsizetype i = 0; i < schemas.size(); ++i) {
        if (listings[i].isEmpty())
            continue;
        out << parseGsettingsList(listings[i], schemaSummaries(schemas[i]));
        for (const GsettingsLine &line : gsettingsLines(listings[i])) {
            if (line.key == u"custom-keybindings")
                customPaths << parseGVariantStrings(line.value);
        }
    }
    // The custom bindings' schema has no path of its own, so gsettings wants it as schema:path,
    // and a path must begin and end with a slash.
    QStringList custom;
    for (const QString &path : customPaths) {
        if (path.startsWith(u'/') && path.endsWith(u'/'))
            custom << QString::fromLatin1(customSchema) + u':' + path;
    }
    for (const QString &listing : gsettingsListings(custom)) {
        if (const auto s = parseGnomeCustomBinding(listing))
            out << *s;
    }
    return out;
}

// ---- KDE ------------------------------------------------------------------

// Splits a kconfig list on commas that are not escaped.
QStringList splitKdeList(QStringView value)
{
    QStringList out;
    QString cur;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == u'\\' && i + 1 < value.size()) {
            const QChar n = value.at(++i);
            // The escape \t becomes a real tab, which parseKdeGlobalShortcuts then splits on; any
            // other escaped character stands for itself, so "\," is a comma inside a field.
            cur += n == u't' ? QChar(u'\t') : n;
        } else if (c == u',') {
            out << cur;
            cur.clear();
        } else {
            cur += c;
        }
    }
    out << cur;
    return out;
}

} // namespace

std::optional<KeyCombo> parseKdeShortcut(QStringView text)
{
    text = text.trimmed();
    if (text.isEmpty() || text == u"none")
        return std::nullopt;
    const QKeySequence seq = QKeySequence::fromString(text.toString(), QKeySequence::PortableText);
    // Multi-stroke sequences cannot clash with a single combination.
    if (seq.count() != 1)
        return std::nullopt;
    const QKeyCombination kc = seq[0];
    const int qtKey = int(kc.key());
    if (qtKey == 0 || qtKey == Qt::Key_unknown)
        return std::nullopt;
    const auto key = KeyTable::virtualKeyFromQtKey(qtKey, kc.keyboardModifiers());
    if (!key)
        return std::nullopt;
    return KeyCombo{*key, KeyTable::modifiersFromQt(kc.keyboardModifiers())};
}

// Only the first field, the current shortcuts, is reported; the default is ignored. The line
// "open=Meta+E\tF5,none,Open, then edit" gives two entries, Meta+E and F5, both labelled "Open,
// then edit", as long as both keys parse.
QList<SystemShortcut> parseKdeGlobalShortcuts(const QString &text)
{
    QList<SystemShortcut> out;
    for (QString line : text.split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u'#') || line.startsWith(u'['))
            continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0)
            continue;
        const QString action = line.left(eq).trimmed();
        if (action.startsWith(u'_'))
            continue; // _k_friendly_name and other bookkeeping
        const QStringList fields = splitKdeList(QStringView(line).mid(eq + 1));
        // The name may hold unescaped commas, so the fields from the third on are joined again; a
        // blank third field leaves the action's own name.
        const QString label = fields.size() >= 3 && !fields[2].trimmed().isEmpty()
                                  ? fields.mid(2).join(u',').trimmed()
                                  : action;
        for (const QString &one : fields.value(0).split(u'\t', Qt::SkipEmptyParts)) {
            if (const auto combo = parseKdeShortcut(one))
                out << SystemShortcut{*combo, label};
        }
    }
    return out;
}

namespace {

QList<SystemShortcut> readKde()
{
    const QString path = QStandardPaths::locate(QStandardPaths::GenericConfigLocation,
                                                QStringLiteral("kglobalshortcutsrc"));
    if (path.isEmpty())
        return {};
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return parseKdeGlobalShortcuts(QString::fromUtf8(f.readAll()));
}

} // namespace

// The variable is a colon-separated list, so "ubuntu:GNOME" counts as GNOME. KDE is tested first
// and wins if both are named.
QList<SystemShortcut> read()
{
    const QStringList desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts);
    const auto has = [&](QStringView name) {
        for (const QString &d : desktops) {
            if (d.compare(name, Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    };
    if (has(u"KDE"))
        return readKde();
    if (has(u"GNOME") || has(u"GNOME-Classic") || has(u"GNOME-Flashback") || has(u"Unity"))
        return readGnome();
    return {};
}

} // namespace DesktopShortcuts
