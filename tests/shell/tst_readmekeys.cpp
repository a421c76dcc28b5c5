// The README's key tables against the code: the default global shortcuts
// and the review's key table. A default or a key that changes without the
// README fails here.

#include "app/appsettings.h"
#include "menubar/shortcutrecorder.h"
#include "model/keycombo.h"
#include "model/rawvalue.h"
#include "review/editor/reviewkeys.h"
#include "review/editor/reviewtool.h"
#include "support/testpaths.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <optional>

namespace {

struct Row
{
    QString first;  // the first column as written
    QStringList keys; // its `code` spans
    QString second; // the second column as written
    QStringList secondCodes;
};

QString readme()
{
    QFile f(testsupport::sourcePath(QStringLiteral("README.md")));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

QStringList codeSpans(const QString &cell)
{
    static const QRegularExpression code(QStringLiteral("`([^`]+)`"));
    QStringList out;
    for (auto it = code.globalMatch(cell); it.hasNext();)
        out << it.next().captured(1);
    return out;
}

// The rows of every table under the heading `heading` (a line of its own),
// down to the next heading of the same or a higher level. Header rows and
// the rule under them are left out.
QList<Row> tableRows(const QString &text, const QString &heading)
{
    const QStringList lines = text.split(u'\n');
    const qsizetype level = heading.indexOf(u' ');
    QList<Row> rows;
    bool inside = false;
    bool headerNext = true;
    for (const QString &line : lines) {
        if (line.startsWith(u'#')) {
            const qsizetype hashes = line.indexOf(u' ');
            if (inside && hashes > 0 && hashes <= level)
                break;
            if (line.trimmed() == heading)
                inside = true;
            continue;
        }
        if (!inside)
            continue;
        if (!line.startsWith(u'|')) {
            headerNext = true;
            continue;
        }
        if (headerNext) { // the header row; the rule follows
            headerNext = false;
            continue;
        }
        if (line.startsWith(QStringLiteral("|---")))
            continue;
        QStringList cells = line.split(u'|');
        // "| a | b |" splits into "", " a ", " b ", "".
        if (cells.size() < 4)
            continue;
        const QString first = cells.at(1).trimmed();
        const QString second = cells.at(2).trimmed();
        rows.append(Row{first, codeSpans(first), second, codeSpans(second)});
    }
    return rows;
}

// A key as the README writes it ("Ctrl+Shift+Z", "Ctrl++", "Escape") as a
// press; none when it names no key the review's table can see.
std::optional<ReviewKeys::Press> pressOf(const QString &written)
{
    static const QList<std::pair<QString, Qt::KeyboardModifier>> modifiers{
        {QStringLiteral("Ctrl+"), Qt::ControlModifier},
        {QStringLiteral("Alt+"), Qt::AltModifier},
        {QStringLiteral("Shift+"), Qt::ShiftModifier},
        {QStringLiteral("Super+"), Qt::MetaModifier}};
    static const QMap<QString, int> named{
        {QStringLiteral("Return"), Qt::Key_Return}, {QStringLiteral("Escape"), Qt::Key_Escape},
        {QStringLiteral("Backspace"), Qt::Key_Backspace}, {QStringLiteral("Delete"), Qt::Key_Delete},
        {QStringLiteral("Left"), Qt::Key_Left}, {QStringLiteral("Right"), Qt::Key_Right},
        {QStringLiteral("Up"), Qt::Key_Up}, {QStringLiteral("Down"), Qt::Key_Down},
        {QStringLiteral("Space"), Qt::Key_Space}, {QStringLiteral("Tab"), Qt::Key_Tab},
        {QStringLiteral("Home"), Qt::Key_Home}, {QStringLiteral("End"), Qt::Key_End}};
    QString rest = written;
    Qt::KeyboardModifiers held;
    // In the desktop's order, each at most once.
    for (const auto &[prefix, modifier] : modifiers) {
        if (rest.size() > prefix.size() && rest.startsWith(prefix)) {
            held |= modifier;
            rest = rest.mid(prefix.size());
        }
    }
    if (named.contains(rest))
        return ReviewKeys::Press{named.value(rest), held};
    if (rest.size() == 1 && rest.at(0).unicode() > 0x20 && rest.at(0).unicode() < 0x7F && !rest.at(0).isLower())
        return ReviewKeys::Press{rest.at(0).unicode(), held}; // Qt's key for a character is its code point
    return std::nullopt;
}

// A press as the README writes it: Ctrl, Alt, Shift, Super, then the key.
QString writtenOf(const ReviewKeys::Press &p)
{
    static const QMap<int, QString> named{
        {Qt::Key_Return, QStringLiteral("Return")}, {Qt::Key_Escape, QStringLiteral("Escape")},
        {Qt::Key_Backspace, QStringLiteral("Backspace")}, {Qt::Key_Delete, QStringLiteral("Delete")},
        {Qt::Key_Left, QStringLiteral("Left")}, {Qt::Key_Right, QStringLiteral("Right")},
        {Qt::Key_Up, QStringLiteral("Up")}, {Qt::Key_Down, QStringLiteral("Down")},
        {Qt::Key_Space, QStringLiteral("Space")}, {Qt::Key_Tab, QStringLiteral("Tab")},
        {Qt::Key_Home, QStringLiteral("Home")}, {Qt::Key_End, QStringLiteral("End")}};
    QString out;
    if (p.modifiers & Qt::ControlModifier)
        out += QStringLiteral("Ctrl+");
    if (p.modifiers & Qt::AltModifier)
        out += QStringLiteral("Alt+");
    if (p.modifiers & Qt::ShiftModifier)
        out += QStringLiteral("Shift+");
    if (p.modifiers & Qt::MetaModifier)
        out += QStringLiteral("Super+");
    return out + named.value(p.key, QString(QChar(char16_t(p.key))));
}

// Every key a user can press that the review's table might know, with every
// set of modifiers. The keypad's Enter and the minus sign (U+2212) act as
// Return and "-" and are left out of the README.
QList<ReviewKeys::Press> everyPress()
{
    QList<int> keys;
    for (int k = Qt::Key_A; k <= Qt::Key_Z; ++k)
        keys << k;
    for (int k = Qt::Key_0; k <= Qt::Key_9; ++k)
        keys << k;
    keys << Qt::Key_Comma << Qt::Key_Period << Qt::Key_Equal << Qt::Key_Plus << Qt::Key_Minus << Qt::Key_Slash
         << Qt::Key_Return << Qt::Key_Escape << Qt::Key_Backspace << Qt::Key_Delete << Qt::Key_Left << Qt::Key_Right
         << Qt::Key_Up << Qt::Key_Down << Qt::Key_Space << Qt::Key_Tab << Qt::Key_Home << Qt::Key_End;
    const Qt::KeyboardModifier bits[] = {Qt::ControlModifier, Qt::AltModifier, Qt::ShiftModifier, Qt::MetaModifier};
    QList<ReviewKeys::Press> out;
    for (int key : keys) {
        for (int set = 0; set < 16; ++set) {
            Qt::KeyboardModifiers held;
            for (int b = 0; b < 4; ++b)
                if (set & (1 << b))
                    held |= bits[b];
            out.append({key, held});
        }
    }
    return out;
}

// What the table does with a press, with no mark selected and with one, the
// Select tool chosen and no text being typed. The canvas takes none of them
// here: its keys are described in the README's prose.
QList<ReviewKeys::Command> commandsOf(const ReviewKeys::Press &press)
{
    QList<ReviewKeys::Command> out;
    for (bool selected : {false, true}) {
        const ReviewKeys::State state{false, false, ReviewTool::select, selected};
        const ReviewKeys::Command c = ReviewKeys::commandFor(press, state, [](int) { return false; });
        if (c.handled() && !out.contains(c))
            out.append(c);
    }
    return out;
}

// Whether the README's words for a key say what `command` does.
bool describes(const QString &words, const ReviewKeys::Command &command)
{
    using ReviewKeys::Action;
    const QString w = words.toLower();
    const auto has = [&](const char *part) { return w.contains(QLatin1String(part)); };
    switch (command.action) {
    case Action::openSettings: return has("settings");
    case Action::copyAndClose: return has("copy") && has("close");
    case Action::undo: return has("undo") && !has("redo");
    case Action::redo: return has("redo");
    case Action::copy: return has("copy") && !has("close");
    case Action::duplicate: return has("duplicate");
    case Action::save: return has("save");
    case Action::zoomToFit: return has("fit");
    case Action::zoomActual: return has("actual size");
    case Action::zoomIn: return has("zoom in");
    case Action::zoomOut: return has("zoom out");
    case Action::discard: return has("discard");
    case Action::deleteMark: return has("delete");
    case Action::deselect: return has("deselect");
    case Action::close: return has("close");
    case Action::previous: return has("previous");
    case Action::next: return has("next");
    case Action::chooseTool: return command.tool && words == command.tool->title();
    case Action::pass:
    case Action::canvas:
    case Action::applyCrop:
    case Action::cancelCrop:
    case Action::clearCropDraft: return false;
    }
    return false;
}

} // namespace

TEST(ReadmeKeys, TheGlobalShortcutsTableShowsTheDefaults)
{
    const QString text = readme();
    ASSERT_FALSE(text.isEmpty()) << "README.md not read";
    const QList<Row> rows = tableRows(text, QStringLiteral("### Global shortcuts"));
    ASSERT_FALSE(rows.isEmpty()) << "no table under \"### Global shortcuts\"";

    const AppSettings::ShortcutMap defaults = AppSettings::defaultShortcuts();
    QSet<QString> titles;
    for (ShortcutID id : allCases<ShortcutID>()) {
        const QString title = ShortcutRecorder::title(id);
        titles.insert(title);
        SCOPED_TRACE(title.toStdString());
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const Row &r) { return r.first == title; });
        ASSERT_NE(row, rows.end()) << "the README has no row for this action";
        const std::optional<KeyCombo> combo = defaults.value(id);
        if (combo) {
            EXPECT_EQ(row->secondCodes, QStringList{combo->displayString()}) << "written: " << row->second.toStdString();
        } else {
            EXPECT_TRUE(row->secondCodes.isEmpty()) << "written: " << row->second.toStdString();
            EXPECT_EQ(row->second, QStringLiteral("none"));
        }
    }
    for (const Row &r : rows)
        EXPECT_TRUE(titles.contains(r.first)) << "a row for no action: " << r.first.toStdString();
}

TEST(ReadmeKeys, TheReviewTablesListEveryKeyOfTheReviewsKeyTable)
{
    const QString text = readme();
    ASSERT_FALSE(text.isEmpty()) << "README.md not read";
    const QList<Row> rows = tableRows(text, QStringLiteral("### The review"));
    ASSERT_FALSE(rows.isEmpty()) << "no table under \"### The review\"";

    // What the README says of each key it lists.
    QMap<QString, QString> written;
    for (const Row &r : rows) {
        ASSERT_FALSE(r.keys.isEmpty()) << "a row without keys: " << r.first.toStdString();
        for (const QString &key : r.keys) {
            EXPECT_FALSE(written.contains(key)) << key.toStdString() << " is listed twice";
            written.insert(key, r.second);
            const std::optional<ReviewKeys::Press> press = pressOf(key);
            EXPECT_TRUE(press) << "not a key: " << key.toStdString();
            if (press) {
                EXPECT_EQ(writtenOf(*press), key) << "not written in the desktop's order";
            }
        }
    }

    // Every key the table handles is listed, with words for what it does;
    // every key listed is handled.
    QSet<QString> handled;
    for (const ReviewKeys::Press &press : everyPress()) {
        const QList<ReviewKeys::Command> commands = commandsOf(press);
        if (commands.isEmpty())
            continue;
        const QString key = writtenOf(press);
        handled.insert(key);
        SCOPED_TRACE(key.toStdString());
        if (!written.contains(key)) {
            ADD_FAILURE() << "the README's review tables leave this key out";
            continue;
        }
        for (const ReviewKeys::Command &c : commands)
            EXPECT_TRUE(describes(written.value(key), c))
                << "\"" << written.value(key).toStdString() << "\" does not say what it does (action "
                << int(c.action) << ")";
    }
    for (auto it = written.cbegin(); it != written.cend(); ++it)
        EXPECT_TRUE(handled.contains(it.key())) << it.key().toStdString() << " does nothing in the review";
}

// The check above sees a change: a table that loses a row, or a default that
// the README does not show, is caught by the same reading.
TEST(ReadmeKeys, TheReadingCatchesAMissingRowAndAWrongKey)
{
    const QString table = QStringLiteral("### The review\n\n| Keys | What they do |\n|---|---|\n"
                                         "| `Ctrl+Z` | Undo |\n| `Ctrl+Shift+Z` | Redo |\n\n## Next\n");
    const QList<Row> rows = tableRows(table, QStringLiteral("### The review"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.at(0).keys, QStringList{QStringLiteral("Ctrl+Z")});
    EXPECT_EQ(rows.at(1).second, QStringLiteral("Redo"));
    EXPECT_TRUE(tableRows(table, QStringLiteral("### Global shortcuts")).isEmpty());

    const std::optional<ReviewKeys::Press> redo = pressOf(QStringLiteral("Ctrl+Shift+Z"));
    ASSERT_TRUE(redo);
    EXPECT_EQ(commandsOf(*redo), QList<ReviewKeys::Command>{ReviewKeys::Action::redo});
    EXPECT_TRUE(describes(QStringLiteral("Redo"), ReviewKeys::Action::redo));
    EXPECT_FALSE(describes(QStringLiteral("Undo"), ReviewKeys::Action::redo));
    const std::optional<ReviewKeys::Press> zoom = pressOf(QStringLiteral("Ctrl++"));
    ASSERT_TRUE(zoom);
    EXPECT_EQ(zoom->key, int(Qt::Key_Plus));
    EXPECT_EQ(zoom->modifiers, Qt::KeyboardModifiers(Qt::ControlModifier));
    EXPECT_FALSE(pressOf(QStringLiteral("Shift+Ctrl+S"))) << "a combination out of the desktop's order was read";
    EXPECT_FALSE(pressOf(QStringLiteral("Ctrl+s"))) << "a lower-case letter was read";
}
