#pragma once

#include "hotkeys/hotkeycenter.h"
#include "model/settingsenums.h"
#include "model/shortcutslot.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>

class AppSettings;
class GlobalHotKeys;
class RunningProcesses;

// Keeps the application's global shortcuts registered and tells, per slot,
// whether each works and why not. Stands aside while a shortcut recorder
// listens (suspended) and while the full edition runs (yielded). Main thread only.
class ShortcutController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(ShortcutController::StatusMap status READ status NOTIFY statusChanged)
public:
    struct Status
    {
        enum class Kind { inactive, none, active };
        Kind kind = Kind::none;
        QString reason; // inactive only

        [[nodiscard]] static Status inactive(QString reason) { return {Kind::inactive, std::move(reason)}; }
        [[nodiscard]] static Status none() { return {Kind::none, {}}; }
        [[nodiscard]] static Status active() { return {Kind::active, {}}; }
        [[nodiscard]] bool isInactive() const { return kind == Kind::inactive; }
        friend bool operator==(const Status &, const Status &) = default;
    };
    using StatusMap = QHash<ShortcutSlot, Status>;
    using Action = std::function<void()>;

    // The full edition of the product, watched for among running processes.
    [[nodiscard]] static QString fullEditionProcessName() { return QStringLiteral("tobrinel"); }
    [[nodiscard]] static QString refusedText();
    [[nodiscard]] static QString fullEditionText();
    // A stored combination that may not be a shortcut (no modifier and not a function key).
    [[nodiscard]] static QString notUsableText();

    // Registers nothing until the first refresh; starts watching for the full edition.
    ShortcutController(AppSettings &settings, GlobalHotKeys &hotKeys, RunningProcesses &processes,
                       QObject *parent = nullptr);
    ~ShortcutController() override;

    // Registers every slot again from the settings and recomputes the statuses.
    // Does nothing while suspended; while yielded, gives every hot key back.
    void refresh();

    [[nodiscard]] const StatusMap &status() const { return m_status; }
    // The status of one slot; none when the slot has not been looked at.
    [[nodiscard]] Status status(const ShortcutSlot &slot) const { return m_status.value(slot, Status::none()); }
    // Whether the first slot of the id is inactive; the second slot does not count.
    [[nodiscard]] bool isInactive(ShortcutID id) const;

    // What the shortcuts of an id run; an id without an action does nothing.
    void setAction(ShortcutID id, Action action) { m_actions.insert(id, std::move(action)); }
    void perform(ShortcutID id);

    // Set by the shortcut recorder while it listens for keys; clearing it
    // does not refresh (the recorder refreshes when it is done).
    [[nodiscard]] bool isSuspended() const { return m_suspended; }
    void setSuspended(bool suspended) { m_suspended = suspended; }
    [[nodiscard]] bool isYielded() const { return m_yielded; }
    [[nodiscard]] HotKeyCenter &center() { return m_center; }

    // Looks whether the full edition runs now and steps back or returns.
    void otherEditionChanged();

signals:
    void statusChanged();

private:
    void observeOtherEdition();
    void markYielded();
    void setStatus(StatusMap status);

    AppSettings &m_settings;
    GlobalHotKeys &m_hotKeys;
    RunningProcesses &m_processes;
    StatusMap m_status;
    QHash<ShortcutID, Action> m_actions;
    HotKeyCenter m_center;
    bool m_suspended = false;
    bool m_yielded = false;
};
