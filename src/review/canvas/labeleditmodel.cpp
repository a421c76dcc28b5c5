/*
 * Holds a string with a cursor and an anchor, and keeps its undo as whole snapshots of the three.
 * Insertions, pastes, deletions and cuts meet in replaceRange, which has record store the state
 * before the change; undo and redo swap the present state with the last one stored. m_openGroup
 * ties the methods together: while it stays at typing, further typing adds no snapshot, so
 * whatever must end a run sets it to none. Word steps scan single UTF-16 units and are then
 * snapped to a character boundary.
 */
#include "review/canvas/labeleditmodel.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

// Marks count as word characters, so an accent stored as a unit of its own doesn't cut the word
// after its letter.
bool isWordCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c.isMark();
}

// The kind of run a character belongs to when a double click selects one.
int runKind(QChar c)
{
    if (isWordCharacter(c))
        return 0;
    // Tested before isSpace, which holds for a newline too; otherwise a run of spaces would reach
    // across lines.
    if (c == u'\n')
        return 1;
    if (c.isSpace())
        return 2;
    return 3;
}

} // namespace

LabelEditModel::LabelEditModel(QString text)
{
    setText(text);
}

QString LabelEditModel::selectedText() const
{
    return m_text.mid(selectionStart(), selectionEnd() - selectionStart());
}

void LabelEditModel::setText(const QString &text)
{
    m_text = text;
    m_cursor = m_anchor = m_text.size();
    m_undo.clear();
    m_redo.clear();
    m_openGroup = Group::none;
}

// Must run before the text changes. Group::none never joins an open step, so such edits each get
// their own. Typing that joins a step may leave m_redo alone: it was emptied when the step began,
// and restore closes the step on undo.
void LabelEditModel::record(Group group)
{
    if (group != Group::none && group == m_openGroup)
        return;
    m_undo.append(snapshot());
    m_redo.clear();
    m_openGroup = group;
}

// Out-of-range positions are clamped, and an end before the start becomes an empty range: in
// "abc", 1 to 9 replaced by "X" gives "aX" with the cursor at 2. Nothing to remove or add returns
// before record, so no empty undo step arises.
bool LabelEditModel::replaceRange(qsizetype start, qsizetype end, const QString &with, Group group)
{
    start = std::clamp<qsizetype>(start, 0, m_text.size());
    end = std::clamp<qsizetype>(end, start, m_text.size());
    if (start == end && with.isEmpty())
        return false;
    record(group);
    m_text.replace(start, end - start, with);
    m_cursor = m_anchor = start + with.size();
    return true;
}

bool LabelEditModel::insert(const QString &text)
{
    // Replacing a selection starts a step of its own, then typing goes on in it.
    if (hasSelection())
        m_openGroup = Group::none;
    return replaceRange(selectionStart(), selectionEnd(), text, Group::typing);
}

bool LabelEditModel::paste(const QString &text)
{
    m_openGroup = Group::none;
    const bool changed = replaceRange(selectionStart(), selectionEnd(), text, Group::none);
    m_openGroup = Group::none;
    return changed;
}

// A negative length counts as 0. The end is worked out before start is clamped, so start -2 with
// length 3 replaces just the first unit.
bool LabelEditModel::replace(qsizetype start, qsizetype length, const QString &text)
{
    return replaceRange(start, start + std::max<qsizetype>(length, 0), text, Group::typing);
}

// With a selection `word` has no effect. At the start of the text nothing is removed, yet the run
// of typing still ends.
bool LabelEditModel::deleteBackward(bool word)
{
    m_openGroup = Group::none;
    if (hasSelection())
        return replaceRange(selectionStart(), selectionEnd(), QString(), Group::none);
    const qsizetype from = word ? previousWordStart(m_text, m_cursor) : previousCharacter(m_text, m_cursor);
    return replaceRange(from, m_cursor, QString(), Group::none);
}

bool LabelEditModel::deleteForward(bool word)
{
    m_openGroup = Group::none;
    if (hasSelection())
        return replaceRange(selectionStart(), selectionEnd(), QString(), Group::none);
    const qsizetype to = word ? nextWordEnd(m_text, m_cursor) : nextCharacter(m_text, m_cursor);
    return replaceRange(m_cursor, to, QString(), Group::none);
}

// Copies nothing, so selectedText has to be read before the call. Without a selection the open run
// of typing goes on.
bool LabelEditModel::cut()
{
    if (!hasSelection())
        return false;
    m_openGroup = Group::none;
    return replaceRange(selectionStart(), selectionEnd(), QString(), Group::none);
}

void LabelEditModel::moveTo(qsizetype pos, bool extend)
{
    m_cursor = snapped(m_text, pos);
    if (!extend)
        m_anchor = m_cursor;
    // Even a move that lands where the cursor already was ends the run of typing.
    m_openGroup = Group::none;
}

void LabelEditModel::moveLeft(bool word, bool extend)
{
    // With units 2 to 5 selected, a plain left goes to 2, whichever end the cursor is at; a word
    // move starts from the cursor.
    if (hasSelection() && !extend && !word) {
        moveTo(selectionStart(), false);
        return;
    }
    moveTo(word ? previousWordStart(m_text, m_cursor) : previousCharacter(m_text, m_cursor), extend);
}

void LabelEditModel::moveRight(bool word, bool extend)
{
    if (hasSelection() && !extend && !word) {
        moveTo(selectionEnd(), false);
        return;
    }
    moveTo(word ? nextWordEnd(m_text, m_cursor) : nextCharacter(m_text, m_cursor), extend);
}

void LabelEditModel::selectAll()
{
    m_anchor = 0;
    m_cursor = m_text.size();
    m_openGroup = Group::none;
}

void LabelEditModel::selectWord(qsizetype pos)
{
    m_openGroup = Group::none;
    pos = snapped(m_text, pos);
    if (m_text.isEmpty()) {
        m_cursor = m_anchor = 0;
        return;
    }
    // At the end of a word (or of the text) the word before is meant.
    qsizetype at = pos;
    // In "ab cd", position 2 is the space after "ab", so `at` becomes 1 and "ab" is taken. At the
    // text's end the step back also keeps at() in range; the empty text has returned above.
    if (at == m_text.size() || (at > 0 && runKind(m_text.at(at)) != 0 && runKind(m_text.at(at - 1)) == 0))
        --at;
    const int kind = runKind(m_text.at(at));
    if (kind == 1) {
        m_anchor = at;
        m_cursor = at + 1;
        return;
    }
    qsizetype start = at;
    qsizetype end = at + 1;
    // Kind 3 isn't spread: position 2 in "a--b" selects the second hyphen alone.
    if (kind != 3) {
        while (start > 0 && runKind(m_text.at(start - 1)) == kind)
            --start;
        while (end < m_text.size() && runKind(m_text.at(end)) == kind)
            ++end;
    }
    // For a lone emoji of two units, start is 0 and end is 1, inside the pair; the end snaps back
    // to 0, so the cursor goes on to 2.
    m_anchor = snapped(m_text, start);
    // A character of several units ends the run at its own end.
    m_cursor = snapped(m_text, end) == end ? end : nextCharacter(m_text, snapped(m_text, end));
}

bool LabelEditModel::undo()
{
    if (m_undo.isEmpty())
        return false;
    // The present state is saved before restore overwrites it.
    m_redo.append(snapshot());
    restore(m_undo.takeLast());
    return true;
}

bool LabelEditModel::redo()
{
    if (m_redo.isEmpty())
        return false;
    m_undo.append(snapshot());
    restore(m_redo.takeLast());
    return true;
}

void LabelEditModel::restore(const Snapshot &s)
{
    m_text = s.text;
    m_cursor = s.cursor;
    m_anchor = s.anchor;
    // Typing after an undo must open a new step, or record would return early and store nothing to
    // come back to.
    m_openGroup = Group::none;
}

qsizetype LabelEditModel::previousCharacter(const QString &text, qsizetype pos)
{
    if (pos <= 0)
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(std::min(pos, text.size()));
    const qsizetype previous = finder.toPreviousBoundary();
    return previous < 0 ? 0 : previous;
}

qsizetype LabelEditModel::nextCharacter(const QString &text, qsizetype pos)
{
    if (pos >= text.size())
        return text.size();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(std::max<qsizetype>(pos, 0));
    const qsizetype next = finder.toNextBoundary();
    return next < 0 ? text.size() : next;
}

// Skips what isn't a word, newlines included, then the word itself: in "foo, bar" 8 goes to 5, and
// 5 goes to 0.
qsizetype LabelEditModel::previousWordStart(const QString &text, qsizetype pos)
{
    pos = std::clamp<qsizetype>(pos, 0, text.size());
    while (pos > 0 && !isWordCharacter(text.at(pos - 1)))
        --pos;
    while (pos > 0 && isWordCharacter(text.at(pos - 1)))
        --pos;
    return snapped(text, pos);
}

qsizetype LabelEditModel::nextWordEnd(const QString &text, qsizetype pos)
{
    pos = std::clamp<qsizetype>(pos, 0, text.size());
    while (pos < text.size() && !isWordCharacter(text.at(pos)))
        ++pos;
    while (pos < text.size() && isWordCharacter(text.at(pos)))
        ++pos;
    return snapped(text, pos);
}

// Rounds down: a position inside a character goes to its start, never past it.
qsizetype LabelEditModel::snapped(const QString &text, qsizetype pos)
{
    pos = std::clamp<qsizetype>(pos, 0, text.size());
    if (pos == 0 || pos == text.size())
        return pos;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(pos);
    if (finder.isAtBoundary())
        return pos;
    const qsizetype previous = finder.toPreviousBoundary();
    return previous < 0 ? 0 : previous;
}
