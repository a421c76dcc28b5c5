#pragma once

#include "hotkeys/systemshortcuts.h"
#include "model/keycombo.h"
#include "model/settingsenums.h"
#include "model/shortcutslot.h"

#include <QColor>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <optional>

class AppSettings;
class GlobalHotKeys;
class Note;
class OutsidePress;
class QLabel;
class QAbstractButton;
class ShortcutController;
class ThemeButton;
class Workspace;

// The settings control for one shortcut slot: shows its combination as key
// chips, records a new one from the keyboard, clears it, tells why the slot
// does not work and asks what to do when the typed combination is taken.
// While it listens every global shortcut is given back, so that typing a
// registered combination records it instead of starting a capture.
class ShortcutRecorder : public QWidget
{
    Q_OBJECT
public:
    struct Pending
    {
        KeyCombo combo;
        ShortcutClash clash;
        friend bool operator==(const Pending &, const Pending &) = default;
    };

    // The field's width without its ring: room for Ctrl, Alt and Shift with
    // a one-letter key and the Clear button. A longer combination widens it.
    static constexpr int fieldWidth = 164;

    ShortcutRecorder(ShortcutID id, int slot, AppSettings &settings, ShortcutController &shortcuts,
                     GlobalHotKeys &hotKeys, Workspace &workspace, QWidget *parent = nullptr);
    // A recorder that goes away while listening or while a clash waits ends
    // as "Keep previous", so the global shortcuts come back.
    ~ShortcutRecorder() override;

    [[nodiscard]] ShortcutSlot shortcutSlot() const { return {m_id, m_slot}; }
    [[nodiscard]] bool isRecording() const { return m_recording; }
    [[nodiscard]] const std::optional<Pending> &pending() const { return m_pending; }
    [[nodiscard]] std::optional<KeyCombo> combo() const;
    // The slot's status text when it is inactive.
    [[nodiscard]] std::optional<QString> inactiveReason() const;
    [[nodiscard]] std::optional<QColor> ringColor() const;
    // What the field shows instead of chips ("Type a shortcut…", "Add
    // shortcut"); empty while it shows the combination's chips.
    [[nodiscard]] QString fieldText() const;
    // The clash panel's message and note; empty while no clash waits. The
    // note names the desktop's keyboard page only where one is known.
    [[nodiscard]] QString clashMessage() const;
    [[nodiscard]] QString clashNote() const;
    // "Swap" or "Use anyway", the clash panel's second button.
    [[nodiscard]] QString clashChoice() const;
    [[nodiscard]] QString accessibleLabel() const;
    // The Clear button's: "Clear Capture area shortcut" for either slot.
    [[nodiscard]] QString clearAccessibleLabel() const;
    // The Clear button, shown while the slot has a combo and the recorder
    // neither listens nor waits on a clash.
    [[nodiscard]] QAbstractButton *clearButton() const;
    [[nodiscard]] QString accessibleValue() const;

    // "Capture area", "Start batch", ...
    [[nodiscard]] static QString title(ShortcutID id);

    // A desktop's page of keyboard shortcuts: the desktop entry that opens
    // it, and its path through that desktop's settings as the texts name it
    // ("Settings › Keyboard › Keyboard Shortcuts").
    struct KeyboardSettingsPage
    {
        QUrl url;
        QString name;
        friend bool operator==(const KeyboardSettingsPage &, const KeyboardSettingsPage &) = default;
    };
    // The page for an XDG_CURRENT_DESKTOP value and the folders that hold
    // desktop entries; none when no known one is installed.
    [[nodiscard]] static std::optional<KeyboardSettingsPage>
    keyboardSettingsPage(const QString &currentDesktop, const QStringList &applicationDirs);
    [[nodiscard]] static std::optional<QUrl> keyboardSettingsUrl(const QString &currentDesktop,
                                                                 const QStringList &applicationDirs);
    // The page of the desktop this runs on (XDG_CURRENT_DESKTOP, and the
    // "applications" folders of XDG_DATA_HOME and XDG_DATA_DIRS).
    [[nodiscard]] static std::optional<KeyboardSettingsPage> currentKeyboardSettingsPage();

    void startRecording();
    // One key press: the key's virtual key code and the modifiers held.
    void record(quint32 keyCode, KeyCombo::Modifiers modifiers);
    void clear();
    void keepPrevious();
    void swap();
    void useAnyway();
    void openKeyboardShortcuts();

signals:
    void stateChanged();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    class Field;
    class ClearButton;
    void endRecording();
    void store(const std::optional<KeyCombo> &combo);
    void updateView();

    ShortcutID m_id;
    int m_slot;
    AppSettings &m_settings;
    QPointer<ShortcutController> m_shortcuts;
    GlobalHotKeys &m_hotKeys;
    Workspace &m_workspace;
    bool m_recording = false;
    std::optional<Pending> m_pending;

    Field *m_field = nullptr;
    QLabel *m_inactiveLabel = nullptr;
    QWidget *m_clashPanel = nullptr;
    QLabel *m_clashMessage = nullptr;
    Note *m_clashNote = nullptr;
    ThemeButton *m_choice = nullptr;
    QWidget *m_reasonRow = nullptr;
    Note *m_reasonNote = nullptr;
    ThemeButton *m_openShortcuts = nullptr;
    OutsidePress *m_outside = nullptr;
    // Where the keyboard was when recording started, to go back to.
    QPointer<QWidget> m_focusBefore;
};
