#pragma once

#include "app/permissionmonitor.h"
#include "model/keycombo.h"
#include "model/settingsenums.h"
#include "store/traysnapshot.h"

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QList>
#include <QLocale>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

// The closures the status item's menu calls, supplied by the application.
struct StatusItemActions
{
    std::function<void(ShortcutID)> capture;
    std::function<void()> startBatch;
    std::function<void()> endBatch;
    std::function<void()> openSettings;
    std::function<void()> openAbout;
    std::function<void()> openPermission;
    std::function<void()> relaunch;
    std::function<bool()> isTrayShown;
    // Captures discarded in the tray and waiting for the discard's end.
    std::function<QSet<QUuid>()> pendingDiscard;
    std::function<void(QUuid)> revealBatch;
    std::function<void()> revealQuickShots;
};

// One entry of the status item's menu, as tests and the real menu read it.
struct StatusMenuItem
{
    enum class Kind { action, label, separator };
    Kind kind = Kind::separator;
    QString title;
    // The batch header's second line ("3 captures, started 09:41").
    QString detail;
    // The symbol the entry shows ("rectangle.dashed"), empty for none.
    QString symbol;
    // The symbol is drawn in the warning colour.
    bool warningSymbol = false;
    // The symbol's description for assistive technology ("Shortcut inactive").
    QString symbolDescription;
    // The batch header's thumbnail; null for none.
    QImage thumbnail;
    // The key equivalent (keyEquivalent) and its modifiers.
    QString keyEquivalent;
    KeyCombo::Modifiers modifiers;
    // A shortcut's key, by its position: a press of that key with the
    // modifiers takes the entry, whatever the layout types (and whether or
    // not the key has a key equivalent). Without it the key equivalent is
    // matched by the character the key types ("q" for Ctrl+Q).
    std::optional<quint32> keyCode;
    // The combination as shown beside the title ("Ctrl+Alt+Shift+4", "F5").
    QString shortcutText;
    bool enabled = true;
    std::function<void()> handler;
};

// What the menu is built from, read afresh at each build.
struct StatusMenuInput
{
    PermissionMonitor::State permission = PermissionMonitor::State::on;
    TraySnapshot tray;
    bool isTrayShown = false;
    // Left out of the batch header and the quick shots line: the tray no
    // longer shows them.
    QSet<QUuid> pendingDiscard;
    // First-slot shortcuts; the second slot is never shown in the menu.
    QHash<ShortcutID, KeyCombo> shortcuts;
    QSet<ShortcutID> inactive;
    QDateTime now;
    QLocale locale;
    // The newest capture of the current batch, read from its file.
    QImage thumbnail;
    // The name the texts use ("About …", "Quit …"): applicationName().
    QString appName = QStringLiteral("Tobrinel");
};

namespace StatusMenu {

// The application's name as its windows show it: Qt's application display
// name (set at start), else "Tobrinel". Read afresh for every text.
[[nodiscard]] QString applicationName();

// Every entry in menu order.
[[nodiscard]] QList<StatusMenuItem> build(const StatusMenuInput &input, const StatusItemActions &actions,
                                          const std::function<void()> &quit);

// The key-equivalent string of a key code: control characters for Return, Tab,
// Space, Delete, Escape and Forward Delete, the private-use characters of the
// function, navigation and arrow keys, or a one-character key name in lower
// case; empty when the key has none.
[[nodiscard]] QString keyEquivalent(quint32 keyCode);

// The entry a key press takes while the menu is open: the first enabled
// entry whose key is that key (its shortcut's `keyCode` by position, else its
// key equivalent by the character Qt's `qtKey` types) with exactly
// `modifiers`; -1 for none.
[[nodiscard]] qsizetype entryForKey(const QList<StatusMenuItem> &items, std::optional<quint32> keyCode, int qtKey,
                                    KeyCombo::Modifiers modifiers);

// The current batch as the tray shows it: its captures whose discard is
// pending left out. None without a current batch.
[[nodiscard]] std::optional<Batch> shownCurrentBatch(const TraySnapshot &tray, const QSet<QUuid> &pendingDiscard);

// "1 capture, started 09:41".
[[nodiscard]] QString batchDetail(const Batch &batch, const QLocale &locale);
[[nodiscard]] QString batchTitle(const Batch &batch, const QLocale &locale);
// "2 quick shots · gone in 5 h"; empty without quick shots.
[[nodiscard]] QString quickShotsLine(const QList<QuickShot> &quickShots, const QDateTime &now);
// The item's accessible text: "Tobrinel, 3 captures in the current batch".
[[nodiscard]] QString accessibleLabel(PermissionMonitor::State permission, qsizetype count,
                                      const QString &appName);
// The 44 × 30 header thumbnail, the capture scaled to fill and centred, with
// rounded corners; `scale` device pixels per point.
[[nodiscard]] QImage headerThumbnail(const QImage &capture, qreal scale = 1);

} // namespace StatusMenu
