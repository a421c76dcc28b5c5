/*
 * Builds the tray menu's entries as plain data from a snapshot of the model, touching neither a
 * menu nor the model. build is the entry point: it lays out the header, permission notes,
 * captures, batch and closing entries in display order, and the other functions supply their
 * titles, keys and pictures. The caller later gives the same list to entryForKey to find the entry
 * a key press stands for. shownCurrentBatch is shared with the icon's count, so both leave out
 * captures with a pending discard.
 */
#include "menubar/statusmenu.h"

#include "model/shorttime.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QTimeZone>

#include <cmath>

namespace StatusMenu {

namespace {

using State = PermissionMonitor::State;

StatusMenuItem separator()
{
    return {};
}

StatusMenuItem action(QString title, QString symbol, std::function<void()> handler, bool enabled = true)
{
    StatusMenuItem item;
    item.kind = StatusMenuItem::Kind::action;
    item.title = std::move(title);
    item.symbol = std::move(symbol);
    item.handler = std::move(handler);
    item.enabled = enabled;
    return item;
}

// Without a stored shortcut the item stays as it is, so it shows no keys and matches none. With
// markInactive false, an inactive shortcut leaves the entry's own symbol in place.
void decorate(StatusMenuItem &item, const StatusMenuInput &input, ShortcutID id, bool markInactive)
{
    const auto it = input.shortcuts.constFind(id);
    if (it == input.shortcuts.constEnd())
        return;
    item.keyEquivalent = keyEquivalent(it->keyCode);
    // The combination shown beside the entry takes it while the menu is
    // open, also where its key has no key-equivalent character.
    item.modifiers = it->modifiers;
    item.keyCode = it->keyCode;
    item.shortcutText = it->displayString();
    if (markInactive && input.inactive.contains(id)) {
        item.symbol = QStringLiteral("exclamationmark.triangle.fill");
        item.warningSymbol = true;
        item.symbolDescription = QStringLiteral("Shortcut inactive");
    }
}

QString plural(qsizetype n, const char *word)
{
    return QStringLiteral("%1 %2%3").arg(n).arg(QLatin1String(word)).arg(n == 1 ? QString() : QStringLiteral("s"));
}

} // namespace

QString applicationName()
{
    // Qt answers the application's name, then the program's, when no display
    // name was set.
    const QString name = QGuiApplication::applicationDisplayName();
    return name.isEmpty() ? QStringLiteral("Tobrinel") : name;
}

// Looks in three places in turn: the fixed cases, the function keys, then the key's own symbol. An
// empty result means that none of them gave a single character.
QString keyEquivalent(quint32 keyCode)
{
    switch (keyCode) {
    case 36: return QString(QChar(0x0D));
    case 48: return QString(QChar(0x09));
    case 49: return QString(QChar(0x20));
    case 51: return QString(QChar(0x08));
    case 53: return QString(QChar(0x1B));
    case 117: return QString(QChar(0x7F));
    case 115: return QString(QChar(0xF729));
    case 116: return QString(QChar(0xF72C));
    case 119: return QString(QChar(0xF72B));
    case 121: return QString(QChar(0xF72D));
    case 123: return QString(QChar(0xF702));
    case 124: return QString(QChar(0xF703));
    case 125: return QString(QChar(0xF701));
    case 126: return QString(QChar(0xF700));
    default: break;
    }
    // The position sets the character, so the order matters: 99 is at index 2 and gives U+F706.
    static constexpr quint32 functionKeys[] = {122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111,
                                               105, 107, 113, 106, 64, 79, 80, 90};
    for (int i = 0; i < int(std::size(functionKeys)); ++i) {
        if (functionKeys[i] == keyCode)
            return QString(QChar(0xF704 + i));
    }
    const QString name = KeyCombo{keyCode, {}}.symbols().join(QString());
    if (name.size() == 1)
        return name.toLower();
    return {};
}

// Returns the index of the first enabled entry that the key takes, or -1. Modifiers must be equal,
// so an extra Shift is no match.
qsizetype entryForKey(const QList<StatusMenuItem> &items, std::optional<quint32> keyCode, int qtKey,
                      KeyCombo::Modifiers modifiers)
{
    // Qt's key of a character key is its upper-case character.
    const QString typed = qtKey > 0x20 && qtKey < 0x10000 ? QString(QChar(qtKey)).toLower() : QString();
    for (qsizetype i = 0; i < items.size(); ++i) {
        const StatusMenuItem &item = items.at(i);
        if (item.kind != StatusMenuItem::Kind::action || !item.enabled || item.modifiers != modifiers)
            continue;
        // A key code, where the entry has one, decides alone; Settings and Quit have none and go
        // by character. Both strings are tested for empty because two empty ones would be equal,
        // and an arrow key could then take an entry without a shortcut.
        if (item.keyCode ? keyCode == item.keyCode
                         : (!item.keyEquivalent.isEmpty() && !typed.isEmpty() && typed == item.keyEquivalent))
            return i;
    }
    return -1;
}

std::optional<Batch> shownCurrentBatch(const TraySnapshot &tray, const QSet<QUuid> &pendingDiscard)
{
    // A copy, so the tray's own list is untouched. A batch whose captures are all pending comes
    // back with an empty list, not as nullopt, so having a value does not mean having a capture.
    std::optional<Batch> current = tray.index.currentBatch();
    if (current && !pendingDiscard.isEmpty())
        current->captureIDs.removeIf([&](const QUuid &id) { return pendingDiscard.contains(id); });
    return current;
}

QString batchTitle(const Batch &batch, const QLocale &locale)
{
    if (batch.name)
        return *batch.name;
    return QStringLiteral("Batch started ") + ShortTime::text(batch.startedAt, locale, QTimeZone::systemTimeZone());
}

QString batchDetail(const Batch &batch, const QLocale &locale)
{
    return plural(batch.captureIDs.size(), "capture") + QStringLiteral(", started ")
         + ShortTime::text(batch.startedAt, locale, QTimeZone::systemTimeZone());
}

QString quickShotsLine(const QList<QuickShot> &quickShots, const QDateTime &now)
{
    if (quickShots.isEmpty())
        return {};
    QDateTime oldest = quickShots.first().takenAt;
    for (const QuickShot &q : quickShots)
        oldest = std::min(oldest, q.takenAt);
    const qint64 left = now.msecsTo(oldest.addSecs(86400));
    // A quick shot is given 24 hours, rounded up: for one taken 3 h 20 min ago, 20 h 40 min are
    // left and the line says 21 h. Once the time is past, it stays at 1.
    qint64 hours = qint64(std::ceil(double(left) / 3'600'000.0));
    if (hours < 1)
        hours = 1;
    return plural(quickShots.size(), "quick shot") + QStringLiteral(" · gone in %1 h").arg(hours);
}

QString accessibleLabel(State permission, qsizetype count, const QString &appName)
{
    if (permission != State::on)
        return appName + QStringLiteral(", Screen Recording is off");
    return appName + QStringLiteral(", %1 captures in the current batch").arg(count);
}

QImage headerThumbnail(const QImage &capture, qreal scale)
{
    if (capture.isNull() || capture.width() <= 0 || capture.height() <= 0)
        return {};
    // The same size as the thumbnail constants of StatusMenuHeader, whose widget paints the result
    // at that size; change them together.
    const QSizeF size(44, 30);
    QImage out((size * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    // The painter then works in units of 44 × 30 at whatever scale: a scale of 2 gives 88 × 60
    // pixels.
    out.setDevicePixelRatio(scale);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(QPointF(), size), 4, 4);
    p.setClipPath(clip);
    // The larger ratio fills the frame and the rest is clipped: for 160 × 90 the ratios are 0.275
    // and 0.333, so it is drawn 53.3 × 30, starting 4.7 left of the frame.
    const qreal factor = std::max(size.width() / capture.width(), size.height() / capture.height());
    const QSizeF drawn(capture.width() * factor, capture.height() * factor);
    p.drawImage(QRectF(QPointF((size.width() - drawn.width()) / 2, (size.height() - drawn.height()) / 2), drawn),
                capture);
    // An edge of mid grey: a white capture on a light menu, or a black one
    // on a dark menu, still shows where it ends.
    p.setClipping(false);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(128, 128, 128, 200), 1));
    // Half a unit inward, so the line of width 1 stays inside the image; the radius of 4 shrinks
    // to 3.5 with it.
    p.drawRoundedRect(QRectF(QPointF(), size).adjusted(0.5, 0.5, -0.5, -0.5), 3.5, 3.5);
    return out;
}

QList<StatusMenuItem> build(const StatusMenuInput &input, const StatusItemActions &actions,
                            const std::function<void()> &quit)
{
    QList<StatusMenuItem> items;
    const bool on = input.permission == State::on;
    const std::optional<Batch> current = shownCurrentBatch(input.tray, input.pendingDiscard);

    if (on && current && !current->captureIDs.isEmpty()) {
        StatusMenuItem header = action(batchTitle(*current, input.locale), QString(),
                                       [actions, batch = *current] {
                                           if (actions.revealBatch)
                                               actions.revealBatch(batch.id);
                                       });
        header.detail = batchDetail(*current, input.locale);
        header.thumbnail = headerThumbnail(input.thumbnail);
        items << header << separator();
    }
    if (!on) {
        StatusMenuItem off;
        off.kind = StatusMenuItem::Kind::label;
        off.title = QStringLiteral("Screen Recording is off");
        off.symbol = QStringLiteral("exclamationmark.triangle.fill");
        off.warningSymbol = true;
        off.enabled = false;
        StatusMenuItem needs;
        needs.kind = StatusMenuItem::Kind::label;
        needs.title = QStringLiteral("%1 needs it to capture your screen.").arg(QStringLiteral("Tobrinel"));
        needs.enabled = false;
        items << off << needs;
        // Here the permission is granted but needs a restart of the app, so the relaunch is
        // offered in place of the settings.
        if (input.permission == State::grantedNeedsRelaunch)
            items << action(QStringLiteral("Reopen Tobrinel"), QStringLiteral("arrow.clockwise"), actions.relaunch);
        else
            items << action(QStringLiteral("Open Screen Recording settings…"), QStringLiteral("lock.open"),
                            actions.openPermission);
        items << separator();
    }

    // Titles pass through QLatin1String, so they must be plain Latin-1; one with an ellipsis, such
    // as Start batch, is built apart. The tray toggle uses the same path, and the id tells
    // actions.capture which entry was chosen.
    const auto captureItem = [&](const char *title, const char *symbol, ShortcutID id, bool enabled) {
        StatusMenuItem item = action(QLatin1String(title), QLatin1String(symbol), [actions, id] {
            if (actions.capture)
                actions.capture(id);
        }, enabled);
        decorate(item, input, id, true);
        items << item;
    };
    captureItem("Capture area", "rectangle.dashed", ShortcutID::captureArea, on);
    captureItem("Capture window", "macwindow", ShortcutID::captureWindow, on);
    captureItem("Capture screen", "display", ShortcutID::captureScreen, on);
    items << separator();
    // Depends on there being captures, not on the permission, so the tray can be opened while
    // capturing is off.
    captureItem(input.isTrayShown ? "Hide tray" : "Show tray", "sidebar.right", ShortcutID::showTray,
                !input.tray.index.allCaptureIDs().isEmpty());

    StatusMenuItem start = action(QStringLiteral("Start batch…"), QStringLiteral("plus.rectangle.on.rectangle"),
                                  actions.startBatch);
    decorate(start, input, ShortcutID::startBatch, false);
    items << start;

    // Unlike the header, this shows also for a batch with no captures, and without the permission.
    if (current && current->startedByUser && current->name)
        items << action(QStringLiteral("End batch “") + *current->name + QStringLiteral("”"),
                        QStringLiteral("stop.circle"), actions.endBatch);
    QList<QuickShot> shownQuick = input.tray.index.quickShots;
    shownQuick.removeIf([&](const QuickShot &q) { return input.pendingDiscard.contains(q.id); });
    const QString quick = quickShotsLine(shownQuick, input.now);
    if (!quick.isEmpty())
        items << action(quick, QStringLiteral("bolt"), actions.revealQuickShots);
    items << separator();
    items << action(QStringLiteral("About ") + input.appName, QString(), actions.openAbout);
    StatusMenuItem settings = action(QStringLiteral("Settings…"), QStringLiteral("gearshape"), actions.openSettings);
    // No key code is set, so entryForKey matches the character. shortcutText is for display; keep
    // the three lines in agreement.
    settings.keyEquivalent = QStringLiteral(",");
    settings.modifiers = KeyCombo::Modifiers::command;
    settings.shortcutText = QStringLiteral("Ctrl+,");
    items << settings;
    StatusMenuItem quitItem = action(QStringLiteral("Quit ") + input.appName, QStringLiteral("power"), quit);
    quitItem.keyEquivalent = QStringLiteral("q");
    quitItem.modifiers = KeyCombo::Modifiers::command;
    quitItem.shortcutText = QStringLiteral("Ctrl+Q");
    items << quitItem;
    return items;
}

} // namespace StatusMenu
