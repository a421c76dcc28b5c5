// The tray's keyboard commands: every key that reaches the tray panel comes
// here before the focused widget.
#include "tray/controller/traycontroller.h"

#include "ui/mainthread.h"

#include <QKeyEvent>
#include <qcoro/qcorotask.h>

namespace {

constexpr Qt::KeyboardModifiers kShift = Qt::ShiftModifier;
constexpr Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers kAltCtrl = Qt::AltModifier | Qt::ControlModifier;
constexpr Qt::KeyboardModifiers kShiftCtrl = Qt::ShiftModifier | Qt::ControlModifier;

bool isReturn(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

// Keypad Enter arrives with the keypad flag set. Unmasked, it would fail the exact comparisons in
// handleKey and count as a key with a modifier held.
Qt::KeyboardModifiers TrayController::commandModifiers(Qt::KeyboardModifiers held)
{
    // Qt's keypad flag is no key the user holds.
    return held & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

bool TrayController::handleKey(const QKeyEvent &event)
{
    return handleKey(event.key(), event.modifiers());
}

// True means the key is used up, false leaves it to others. The order matters: an open sheet comes
// first, then the settings key, then the name field, and only then the commands.
bool TrayController::handleKey(int key, Qt::KeyboardModifiers held)
{
    UI_ASSERT_MAIN_THREAD();
    const Qt::KeyboardModifiers mods = commandModifiers(held);
    // The sheet is passed by reference to the controller's own value, so handleSheetKey must not
    // read it again after closing or confirming.
    if (m_sheet)
        return handleSheetKey(*m_sheet, mods, key);
    if (mods == kCtrl && key == Qt::Key_Comma) {
        openSettings();
        return true;
    }
    // The name field gets every key while a name is edited.
    if (m_editingBatchID)
        return false;

    // The modifiers are compared whole, so Ctrl+Shift+S does not land here as Ctrl+S. Each
    // modifier block returns for every key, and nothing drops through to the plain keys below.
    if (mods == kCtrl) {
        switch (key) {
        case Qt::Key_C:
            (void)copy(selectedInOrder());
            return true;
        case Qt::Key_S:
            // With nothing selected no save starts, yet the key still counts as handled.
            if (const QList<QUuid> ids = selectedInOrder(); !ids.isEmpty())
                (void)save(ids);
            return true;
        case Qt::Key_A: {
            // Takes what visibleCaptures gives for the present folds and replaces the selection
            // with it. The anchor stays where it was, so a later arrow key steps from there.
            const QList<QUuid> all = visibleCaptures();
            setSelection(QSet<QUuid>(all.cbegin(), all.cend()));
            return true;
        }
        case Qt::Key_Z:
            undo();
            return true;
        case Qt::Key_N:
            showSheet(Sheet::startBatch());
            return true;
        case Qt::Key_Left:
            // The two numbers are a step in x and y, with y growing downwards as on the desktop:
            // Left is (-1, 0), Down is (0, 1).
            dockKeyPressed(-1, 0);
            return true;
        case Qt::Key_Right:
            dockKeyPressed(1, 0);
            return true;
        case Qt::Key_Down:
            dockKeyPressed(0, 1);
            return true;
        case Qt::Key_Up:
            dockKeyPressed(0, -1);
            return true;
        case Qt::Key_Backspace:
            discard(selectedInOrder());
            return true;
        default:
            return false;
        }
    }
    if (mods == kShiftCtrl) {
        switch (key) {
        case Qt::Key_S:
            // Hides the preview and opens nothing for an empty selection.
            openSaveAs(selectedInOrder());
            return true;
        case Qt::Key_M:
            // A merge needs a selection that lies in one batch, quick shots aside. Without one the
            // key is passed on.
            if (const std::optional<Batch> batch = selectionBatch()) {
                askMerge(batch->id);
                return true;
            }
            return false;
        default:
            return false;
        }
    }
    if (mods == kAltCtrl) {
        switch (key) {
        case Qt::Key_M:
            toggleMinimised();
            return true;
        case Qt::Key_Backspace:
            // The footer's discard button names this key.
            discard(selectedInOrder());
            return true;
        default:
            return false;
        }
    }
    if (mods == kShift) {
        switch (key) {
        case Qt::Key_Up:
            // The step counts places in the visible order, -1 towards its start; true adds the
            // target to the selection instead of replacing it.
            moveSelection(-1, true);
            return true;
        case Qt::Key_Down:
            moveSelection(1, true);
            return true;
        default:
            return false;
        }
    }
    if (mods != Qt::NoModifier)
        return false;
    switch (key) {
    case Qt::Key_Up:
        moveSelection(-1, false);
        return true;
    case Qt::Key_Down:
        moveSelection(1, false);
        return true;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        discard(selectedInOrder());
        return true;
    case Qt::Key_Space:
        // An open preview comes before the selection: Space opens the previewed capture in review.
        // With no preview it acts as Return does.
        if (m_previewID) {
            previewSpacePressed();
            return true;
        }
        [[fallthrough]];
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        const QList<QUuid> ids = selectedInOrder();
        // Return and Space go unused when nothing is selected. Otherwise the review opens on the
        // first capture in display order, not on the one clicked last.
        if (ids.isEmpty())
            return false;
        openReview(ids.first());
        return true;
    }
    case Qt::Key_Escape:
        // Each press takes back one thing: first the selection, then the open notch tray, and at
        // last the tray itself, which is then marked as hidden by the user.
        if (!m_selection.isEmpty())
            setSelection({});
        else if (m_notchOpen)
            closeNotch(true);
        else
            hide(true);
        return true;
    default:
        return false;
    }
}

bool TrayController::handleSheetKey(const Sheet &sheet, Qt::KeyboardModifiers held, int key)
{
    UI_ASSERT_MAIN_THREAD();
    // Shift is let through, so Shift+Return still confirms. With Ctrl, Alt or Meta held the key is
    // refused, which also keeps the settings key from working over a sheet.
    if (commandModifiers(held) & ~Qt::KeyboardModifiers(Qt::ShiftModifier))
        return false;
    // Handled ahead of the switch, so Escape closes a sheet of any kind.
    if (key == Qt::Key_Escape) {
        closeSheet();
        return true;
    }
    switch (sheet.kind) {
    case Sheet::Kind::startBatch:
        if (isReturn(key)) {
            confirmStartBatch();
            return true;
        }
        return false;
    case Sheet::Kind::discardAll:
        if (isReturn(key)) {
            discardAll();
            return true;
        }
        return false;
    case Sheet::Kind::merge:
        if (isReturn(key)) {
            confirmMerge();
            return true;
        }
        if (key == Qt::Key_Down || key == Qt::Key_Up) {
            // Down moves the choice one on, Up one back; moveMergeChoice deals with the ends of
            // the list.
            moveMergeChoice(key == Qt::Key_Down ? 1 : -1);
            return true;
        }
        return false;
    }
    return false;
}
