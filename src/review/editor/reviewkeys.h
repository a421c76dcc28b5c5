#pragma once

#include "review/editor/reviewtool.h"

#include <QChar>
#include <Qt>

#include <optional>

class QKeyEvent;

// The review window's keys as a pure table: a key press and the editor's
// state in, the command it asks for out. Commands are Ctrl, options Alt,
// the control key Super (Meta); Caps Lock, keypad and group-switch
// modifiers are ignored.
namespace ReviewKeys {

// A key press: Qt's key (the layout's key, so punctuation and letters follow
// the keyboard layout) and the modifiers held.
struct Press
{
    int key = 0;
    Qt::KeyboardModifiers modifiers;

    [[nodiscard]] static Press from(const QKeyEvent &event);
};

// What the table looks at besides the key. `canvasTakes` is asked only for
// keys without modifiers that reach the canvas's row.
struct State
{
    bool editingText = false;
    bool typingHex = false;
    ReviewTool tool = ReviewTool::arrow;
    bool hasSelection = false;
};

enum class Action {
    pass,          // not handled: the window passes the key on
    openSettings,
    canvas,        // the canvas took it
    applyCrop,
    cancelCrop,
    clearCropDraft,
    copyAndClose,
    undo,
    copy,
    duplicate,
    save,
    zoomToFit,
    zoomActual,
    zoomIn,
    zoomOut,
    discard,
    redo,
    deleteMark,
    deselect,
    close,
    previous,
    next,
    chooseTool,
};

struct Command
{
    Command(Action a = Action::pass, std::optional<ReviewTool> t = std::nullopt) : action(a), tool(t) {}

    Action action = Action::pass;
    std::optional<ReviewTool> tool; // for chooseTool

    [[nodiscard]] bool handled() const { return action != Action::pass; }
    friend bool operator==(const Command &, const Command &) = default;
};

// The modifiers the table tells apart.
[[nodiscard]] Qt::KeyboardModifiers significant(Qt::KeyboardModifiers modifiers);
// The key's character, lower-cased; none for keys without one.
[[nodiscard]] std::optional<QChar> character(int key);

// The first row that matches decides. `canvasTakes` offers a plain key to
// the canvas (a path to finish, a label to start editing ...); it runs only
// when that row is reached.
template<typename CanvasTakes>
[[nodiscard]] Command commandFor(const Press &press, const State &state, CanvasTakes &&canvasTakes);

// The rows after the canvas's.
[[nodiscard]] Command commandAfterCanvas(const Press &press, const State &state);
// The rows before the canvas's; none when the canvas row is next.
[[nodiscard]] std::optional<Command> commandBeforeCanvas(const Press &press, const State &state);

template<typename CanvasTakes>
Command commandFor(const Press &press, const State &state, CanvasTakes &&canvasTakes)
{
    if (const std::optional<Command> early = commandBeforeCanvas(press, state))
        return *early;
    if (significant(press.modifiers) == Qt::NoModifier && canvasTakes(press.key))
        return {Action::canvas};
    return commandAfterCanvas(press, state);
}

} // namespace ReviewKeys
