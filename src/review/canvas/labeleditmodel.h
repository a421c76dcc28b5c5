#pragma once

#include <QList>
#include <QString>

// The in-place text editor's text: the string, the insertion point and the
// selection (between `anchor` and `cursor`, in UTF-16 units), and an undo of
// its own. Positions never split a character made of several units. Moves
// that need the layout (up and down a line, clicks) are worked out by the
// view and handed in as positions.
class LabelEditModel
{
public:
    explicit LabelEditModel(QString text = {});

    [[nodiscard]] const QString &text() const { return m_text; }
    [[nodiscard]] qsizetype cursor() const { return m_cursor; }
    [[nodiscard]] qsizetype anchor() const { return m_anchor; }
    [[nodiscard]] bool hasSelection() const { return m_cursor != m_anchor; }
    [[nodiscard]] qsizetype selectionStart() const { return std::min(m_cursor, m_anchor); }
    [[nodiscard]] qsizetype selectionEnd() const { return std::max(m_cursor, m_anchor); }
    [[nodiscard]] QString selectedText() const;

    // A new text with the insertion point at its end; the undo is emptied.
    void setText(const QString &text);

    // Each edit answers whether the text changed.
    // Replaces the selection (or inserts at the cursor). Typing in a row is
    // one undo step; a move, a deletion or a paste starts another.
    bool insert(const QString &text);
    // A paste: like insert, but always its own undo step.
    bool paste(const QString &text);
    // Replaces `length` units from `start` (an input method's commit).
    bool replace(qsizetype start, qsizetype length, const QString &text);
    // Removes the selection, else the character (or word) before the cursor.
    bool deleteBackward(bool word);
    bool deleteForward(bool word);
    // Removes the selection; false when there is none.
    bool cut();

    // The cursor goes to pos (snapped to a character boundary); with
    // `extend` the anchor stays, else it follows.
    void moveTo(qsizetype pos, bool extend);
    // One character, or one word, left or right. Without `extend` a
    // selection collapses to its side.
    void moveLeft(bool word, bool extend);
    void moveRight(bool word, bool extend);
    void selectAll();
    // The word (or run of spaces or punctuation) around pos.
    void selectWord(qsizetype pos);

    [[nodiscard]] bool canUndo() const { return !m_undo.isEmpty(); }
    [[nodiscard]] bool canRedo() const { return !m_redo.isEmpty(); }
    bool undo();
    bool redo();

    // Character and word boundaries of a string, for moves and deletions.
    [[nodiscard]] static qsizetype previousCharacter(const QString &text, qsizetype pos);
    [[nodiscard]] static qsizetype nextCharacter(const QString &text, qsizetype pos);
    [[nodiscard]] static qsizetype previousWordStart(const QString &text, qsizetype pos);
    [[nodiscard]] static qsizetype nextWordEnd(const QString &text, qsizetype pos);
    [[nodiscard]] static qsizetype snapped(const QString &text, qsizetype pos);

private:
    struct Snapshot
    {
        QString text;
        qsizetype cursor = 0;
        qsizetype anchor = 0;
    };
    enum class Group { none, typing };

    void record(Group group);
    bool replaceRange(qsizetype start, qsizetype end, const QString &with, Group group);
    [[nodiscard]] Snapshot snapshot() const { return {m_text, m_cursor, m_anchor}; }
    void restore(const Snapshot &s);

    QString m_text;
    qsizetype m_cursor = 0;
    qsizetype m_anchor = 0;
    QList<Snapshot> m_undo;
    QList<Snapshot> m_redo;
    Group m_openGroup = Group::none;
};
