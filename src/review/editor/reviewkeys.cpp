/*
 * Decides which command a key press asks for, by testing rows from top to bottom and returning at
 * the first match. The lookup is split in two around the canvas's own turn: the first half handles
 * settings and typing, the second everything else. Both reduce the modifiers and the key to the
 * same plain form first. Nothing is stored or carried out here, so the order of the rows is the
 * whole logic.
 */
#include "review/editor/reviewkeys.h"

#include <QKeyEvent>

namespace ReviewKeys {

namespace {

// Keypad keys carry a modifier of their own; masking it off lets keypad Enter compare equal to no
// modifier.
constexpr Qt::KeyboardModifiers kTableModifiers =
    Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

bool isReturn(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }
bool isDelete(int key) { return key == Qt::Key_Backspace || key == Qt::Key_Delete; }

bool isOneOf(const std::optional<QChar> &c, std::initializer_list<char16_t> chars)
{
    if (!c)
        return false;
    for (char16_t want : chars) {
        if (c->unicode() == want)
            return true;
    }
    return false;
}

} // namespace

Press Press::from(const QKeyEvent &event)
{
    return {event.key(), event.modifiers()};
}

Qt::KeyboardModifiers significant(Qt::KeyboardModifiers modifiers)
{
    return modifiers & kTableModifiers;
}

std::optional<QChar> character(int key)
{
    // Qt's keys for characters are their (upper-case) code points; special
    // keys live above the Unicode range.
    if (key <= 0x20 || key > 0xFFFF || key == Qt::Key_Delete)
        return std::nullopt;
    // Qt::Key_Z is 0x5A and comes out as 'z', so the rows list lower-case letters only.
    return QChar(char16_t(key)).toLower();
}

std::optional<Command> commandBeforeCanvas(const Press &press, const State &state)
{
    const Qt::KeyboardModifiers mods = significant(press.modifiers);
    const std::optional<QChar> c = character(press.key);
    // Tested ahead of the typing row, so it works while text is being edited.
    if (mods == Qt::ControlModifier && isOneOf(c, {u','}))
        return Command{Action::openSettings};
    // An explicit pass, not an empty result: it ends the lookup, so typed letters never choose a
    // tool or delete a mark.
    if (state.editingText || state.typingHex)
        return Command{Action::pass};
    return std::nullopt;
}

Command commandAfterCanvas(const Press &press, const State &state)
{
    const Qt::KeyboardModifiers mods = significant(press.modifiers);
    const std::optional<QChar> c = character(press.key);
    const int key = press.key;

    // Must precede the plain rows below, where Escape would close and Delete would remove a mark.
    // Keys not listed here fall through to them.
    if (mods == Qt::NoModifier && state.tool == ReviewTool::crop) {
        if (isReturn(key))
            return {Action::applyCrop};
        if (key == Qt::Key_Escape)
            return {Action::cancelCrop};
        if (isDelete(key))
            return {Action::clearCropDraft};
    }
    // Every path in this block returns, so Ctrl alone never reaches the rows below.
    if (mods == Qt::ControlModifier) {
        if (isReturn(key))
            return {Action::copyAndClose};
        if (!c)
            return {Action::pass};
        switch (c->unicode()) {
        case u'z': return {Action::undo};
        case u'c': return {Action::copy};
        case u'd': return {Action::duplicate};
        case u's': return {Action::save};
        case u'0': return {Action::zoomToFit};
        case u'1': return {Action::zoomActual};
        case u'=':
        case u'+': return {Action::zoomIn};
        case u'-':
        case u'\u2212': return {Action::zoomOut};
        default: return {Action::pass}; // Ctrl+V among them: pasting is the canvas's drop
        }
    }
    if (mods == (Qt::ControlModifier | Qt::AltModifier) && key == Qt::Key_Backspace)
        return {Action::discard};
    // Where plus is typed with Shift, zooming in arrives with both modifiers. Other keys fall
    // through to the pass below.
    if (mods == (Qt::ControlModifier | Qt::ShiftModifier)) {
        if (isOneOf(c, {u'z'}))
            return {Action::redo};
        if (isOneOf(c, {u'=', u'+'}))
            return {Action::zoomIn};
    }
    // From here on only plain keys remain, so a shifted letter chooses no tool.
    if (mods != Qt::NoModifier)
        return {Action::pass};
    if (isDelete(key))
        return {Action::deleteMark};
    if (key == Qt::Key_Escape)
        return {state.hasSelection ? Action::deselect : Action::close};
    if (key == Qt::Key_Left)
        return {Action::previous};
    if (key == Qt::Key_Right)
        return {Action::next};
    if (c) {
        for (const ReviewTool tool : ReviewTool::allCasesList()) {
            if (tool.key().toLower() == QString(*c))
                return {Action::chooseTool, tool};
        }
    }
    return {Action::pass};
}

} // namespace ReviewKeys
