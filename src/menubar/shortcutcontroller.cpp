/*
 * Registers the configured key combinations and keeps a status for both slots of each shortcut.
 * refresh() is the full pass from settings to registrations to statuses, and setStatus() announces
 * the result only when it differs. While the process named by fullEditionProcessName() runs,
 * m_yielded is set and the keys are given up; when it ends, refresh() takes them again. A key
 * press arrives in perform(), which looks up the action by id, so both slots of a shortcut do the
 * same.
 */
#include "menubar/shortcutcontroller.h"

#include "app/appsettings.h"
#include "hotkeys/systemshortcuts.h"
#include "platform/hotkeys.h"
#include "platform/processes.h"

#include <QPointer>

#include <algorithm>

namespace {

// Both passes over the shortcuts walk this list, so an id left out of it is neither registered nor
// given a status.
constexpr ShortcutID allIds[] = {ShortcutID::captureArea, ShortcutID::captureWindow,
                                 ShortcutID::captureScreen, ShortcutID::showTray,
                                 ShortcutID::startBatch};

} // namespace

QString ShortcutController::refusedText()
{
    return QStringLiteral("Another app already uses this shortcut.");
}

QString ShortcutController::notUsableText()
{
    return QStringLiteral("Not active: a shortcut needs Ctrl, Alt or Super, or a function key.");
}

QString ShortcutController::fullEditionText()
{
    return QStringLiteral("Tobrinel is running and uses this shortcut. Quit it to use Tobrinel Zuroz's.");
}

ShortcutController::ShortcutController(AppSettings &settings, GlobalHotKeys &hotKeys,
                                       RunningProcesses &processes, QObject *parent)
    : QObject(parent),
      m_settings(settings),
      m_hotKeys(hotKeys),
      m_processes(processes),
      m_center(hotKeys, HotKeyCenter::signatureOf("tobr"))
{
    observeOtherEdition();
}

ShortcutController::~ShortcutController() = default;

void ShortcutController::observeOtherEdition()
{
    const QString name = fullEditionProcessName();
    m_processes.watch(name);
    const auto changed = [this](const QString &process) {
        if (process == fullEditionProcessName())
            otherEditionChanged();
    };
    // Connected with this as context: no call reaches a destroyed controller.
    connect(&m_processes, &RunningProcesses::launched, this, changed);
    connect(&m_processes, &RunningProcesses::terminated, this, changed);
    // Only the starting state is read here, and no key is registered yet: that takes a call to
    // refresh().
    m_yielded = m_processes.isRunning(name);
}

void ShortcutController::otherEditionChanged()
{
    // The signal is just a prompt; isRunning() decides, and an answer equal to the known state
    // changes nothing.
    const bool running = m_processes.isRunning(fullEditionProcessName());
    if (running == m_yielded)
        return;
    m_yielded = running;
    if (running) {
        m_center.unregisterAll();
        markYielded();
    } else {
        refresh();
    }
}

void ShortcutController::refresh()
{
    // Leaves registrations and statuses exactly as they are while suspended.
    if (m_suspended)
        return;
    if (m_yielded) {
        m_center.unregisterAll();
        markYielded();
        return;
    }
    const QList<SystemShortcut> system = SystemShortcuts::enabled(m_hotKeys);
    // Collected in a copy and handed over once at the end, so a pass over all ten slots gives at
    // most one statusChanged().
    StatusMap next = m_status;
    QPointer<ShortcutController> self(this);
    for (ShortcutID id : allIds) {
        for (int slot = 0; slot < 2; ++slot) {
            const ShortcutSlot s{id, slot};
            const std::optional<KeyCombo> combo = m_settings.combo(id, slot == 1);
            if (!combo) {
                m_center.unregisterHotKey(s.key());
                next.insert(s, Status::none());
                continue;
            }
            // The recorder never stores such a combination; one read from an
            // edited settings file would take a typing key from every program.
            if (!combo->isValid()) {
                // Drops what an earlier pass may have registered for this slot, or the old
                // combination would go on working.
                m_center.unregisterHotKey(s.key());
                next.insert(s, Status::inactive(notUsableText()));
                continue;
            }
            // The handler holds a guarded pointer, so a press that arrives after the controller is
            // gone does nothing.
            const auto registration = m_center.registerHotKey(s.key(), combo, [self, id] {
                if (self)
                    self->perform(id);
            });
            // The desktop's claim is looked at before the registration's result, so a slot can
            // read inactive although registering it succeeded.
            const auto held = std::find_if(system.cbegin(), system.cend(),
                                           [&](const SystemShortcut &d) { return d.combo == *combo; });
            // A combination the desktop holds stays registered: it starts to
            // work as soon as the desktop lets go of it.
            if (held != system.cend())
                next.insert(s, Status::inactive(SystemShortcuts::heldByDesktopText(*combo, held->name)));
            else if (registration.isActive)
                next.insert(s, Status::active());
            else
                next.insert(s, Status::inactive(refusedText()));
        }
    }
    setStatus(std::move(next));
}

void ShortcutController::markYielded()
{
    StatusMap next = m_status;
    for (ShortcutID id : allIds) {
        for (int slot = 0; slot < 2; ++slot) {
            // Slots without a combination are skipped, since there is nothing to give up.
            if (m_settings.combo(id, slot == 1))
                next.insert(ShortcutSlot{id, slot}, Status::inactive(fullEditionText()));
        }
    }
    setStatus(std::move(next));
}

void ShortcutController::setStatus(StatusMap status)
{
    if (status == m_status)
        return;
    // Stored before the signal, so listeners that ask at once see the new statuses.
    m_status = std::move(status);
    emit statusChanged();
}

bool ShortcutController::isInactive(ShortcutID id) const
{
    // Only the first slot counts here, and an id without a status yet is not reported as inactive.
    const auto it = m_status.constFind(ShortcutSlot{id, 0});
    return it != m_status.constEnd() && it->isInactive();
}

void ShortcutController::perform(ShortcutID id)
{
    const auto it = m_actions.constFind(id);
    // A shortcut with no action, or with an empty one, is ignored; calling an empty std::function
    // would throw.
    if (it == m_actions.constEnd() || !*it)
        return;
    const Action action = *it; // the action may replace the actions
    action();
}
