/*
 * Keeps a tray icon and its context menu in step with the model. Change signals go to
 * scheduleUpdate, which merges them into one queued pass: updateButton redraws the icon, and
 * fillMenu rebuilds the entries unless the menu is open. Opening the menu rebuilds them as well.
 * menuItems copies the model's state into an input for StatusMenu::build, and fillMenu turns the
 * result into actions held at the same indexes, which is how eventFilter gets from a key press to
 * an action. The header's picture is read on a pool thread and handed back to takeThumbnail
 * through the event loop.
 */
#include "menubar/statusitemcontroller.h"

#include "app/appmodel.h"
#include "export/imagereading.h"
#include "menubar/shortcutcontroller.h"
#include "menubar/statusheader.h"
#include "platform/keytable.h"
#include "platform/platform.h"
#include "platform/workspace.h"
#include "ui/theme.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QSystemTrayIcon>
#include <QThreadPool>

namespace {

QIcon warningIcon()
{
    QImage img(32, 32, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath tri;
    tri.moveTo(16, 3);
    tri.lineTo(30, 28);
    tri.lineTo(2, 28);
    tri.closeSubpath();
    p.fillPath(tri, Theme::warning());
    p.setPen(QPen(Qt::black, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(16, 12), QPointF(16, 19));
    p.drawPoint(QPointF(16, 24));
    return QIcon(QPixmap::fromImage(img));
}

} // namespace

StatusItemController::StatusItemController(AppModel &model, ShortcutController &shortcuts, Actions actions,
                                           QObject *parent)
    : QObject(parent), m_model(model), m_shortcuts(&shortcuts), m_actions(std::move(actions)),
      m_menu(std::make_unique<QMenu>())
{
    m_menu->setObjectName(QStringLiteral("statusMenu"));
    m_menu->installEventFilter(this);
    connect(m_menu.get(), &QMenu::aboutToShow, this, [this] {
        // Set before the rebuild and cleared on hiding, so an update or a picture that arrives in
        // between leaves the shown entries alone.
        m_isMenuOpen = true;
        rebuildMenu();
    });
    connect(m_menu.get(), &QMenu::aboutToHide, this, [this] { m_isMenuOpen = false; });

    m_item = new QSystemTrayIcon(this);
    m_item->setContextMenu(m_menu.get());
    connect(m_item, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // A left click opens the menu too; the right click opens it by itself.
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            openMenu();
    });

    connect(&m_model.permission(), &PermissionMonitor::stateChanged, this, &StatusItemController::scheduleUpdate);
    connect(&m_model, &AppModel::isCapturingChanged, this, &StatusItemController::scheduleUpdate);
    connect(&m_model, &AppModel::trayChanged, this, &StatusItemController::scheduleUpdate);
    connect(&m_model.settings(), &AppSettings::shortcutsChanged, this, &StatusItemController::scheduleUpdate);
    connect(&shortcuts, &ShortcutController::statusChanged, this, &StatusItemController::scheduleUpdate);

    updateButton();
    fillMenu();
    m_item->show();
}

// Defined here because unique_ptr needs the full QMenu type to delete it, and the header has just
// a forward declaration.
StatusItemController::~StatusItemController() = default;

QList<StatusMenuItem> StatusItemController::menuItems()
{
    StatusMenuInput input;
    input.permission = m_model.permission().state();
    input.tray = m_model.tray();
    input.isTrayShown = m_actions.isTrayShown ? m_actions.isTrayShown() : false;
    if (m_actions.pendingDiscard)
        input.pendingDiscard = m_actions.pendingDiscard();
    const AppSettings &settings = m_model.settings();
    // A shortcut with no combination is left out; its entry then shows no keys and is matched by
    // none.
    for (auto it = settings.shortcuts().cbegin(); it != settings.shortcuts().cend(); ++it) {
        if (it.value())
            input.shortcuts.insert(it.key(), *it.value());
    }
    if (m_shortcuts) {
        for (ShortcutID id : {ShortcutID::captureArea, ShortcutID::captureWindow, ShortcutID::captureScreen,
                              ShortcutID::showTray, ShortcutID::startBatch}) {
            if (m_shortcuts->isInactive(id))
                input.inactive.insert(id);
        }
    }
    input.now = m_model.platform().clock().wallTime();
    input.locale = QLocale();
    input.appName = StatusMenu::applicationName();
    // The header pictures the newest capture the tray still shows.
    const auto current = StatusMenu::shownCurrentBatch(input.tray, input.pendingDiscard);
    // The same conditions under which build makes a header, plus the capture being in the
    // snapshot, so no image is read for a header that will not show.
    if (input.permission == PermissionMonitor::State::on && current && !current->captureIDs.isEmpty()
        && input.tray.captures.contains(current->captureIDs.last())) {
        requestThumbnail(current->captureIDs.last());
        input.thumbnail = m_thumbnail;
    }
    return StatusMenu::build(input, m_actions, [] { QCoreApplication::quit(); });
}

void StatusItemController::requestThumbnail(const QUuid &capture)
{
    // This check also ends a loop: takeThumbnail fills the menu, which asks for the same capture
    // again. m_thumbnailReading stays set after a failed read, so that capture is not tried again
    // at the next rebuild.
    if (capture == m_thumbnailFor || capture == m_thumbnailReading)
        return;
    m_thumbnailReading = capture;
    // A stored image can be large (or not what its name says): it is read
    // through the capped reader, and never on the thread that draws.
    QThreadPool::globalInstance()->start(
        [self = QPointer<StatusItemController>(this), capture, path = m_model.store().imageURL(capture)] {
            // Runs on a pool thread. The path was taken beforehand on the calling thread, so
            // nothing here touches the model or the controller.
            const auto read = ImageReading::read(path);
            QImage reduced;
            // Expanding fills the box on both sides and leaves the cropping to headerThumbnail:
            // 1920 × 1080 becomes 160 × 90.
            if (read) // the header is 44 × 30 points; keep enough for 3 pixels per point
                reduced = read->scaled(QSize(132, 90), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            // Posted to the application object, which does not depend on the controller; self is
            // tested back on the main thread, so a controller destroyed during the read is
            // skipped.
            QMetaObject::invokeMethod(QCoreApplication::instance(), [self, capture, reduced] {
                if (self)
                    self->takeThumbnail(capture, reduced);
            }, Qt::QueuedConnection);
        });
}

void StatusItemController::takeThumbnail(const QUuid &capture, const QImage &image)
{
    if (!image.isNull()) {
        m_thumbnail = image;
        m_thumbnailFor = capture;
        if (!m_isMenuOpen)
            fillMenu();
    }
    emit thumbnailRead(capture, !image.isNull());
}

void StatusItemController::rebuildMenu()
{
    m_model.permission().refresh();
    fillMenu();
}

void StatusItemController::fillMenu()
{
    m_items = menuItems();
    // Entries removed while the menu is open would leave its tracking on
    // dead actions; an open menu is only ever rebuilt from aboutToShow.
    m_menu->clear();
    m_entryActions.clear();
    for (const StatusMenuItem &entry : std::as_const(m_items)) {
        if (entry.kind == StatusMenuItem::Kind::separator) {
            m_menu->addSeparator();
            // The null keeps m_entryActions in step with m_items, since eventFilter uses one index
            // for both.
            m_entryActions.append(nullptr);
            continue;
        }
        QString text = entry.title;
        // In a plain entry Qt takes a single & as the mark of an access key, so R&D is passed as
        // R&&D and shows as R&D.
        text.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction *action = nullptr;
        if (!entry.detail.isEmpty()) {
            // Two lines, the detail under the title: not in the shortcut column.
            action = new StatusMenuHeader(text, entry.detail, entry.thumbnail, m_menu.get());
            // Adding an action does not hand over ownership; having the menu as parent does, so
            // the next clear() deletes it.
            m_menu->addAction(action);
        } else {
            // Qt puts what follows a tab in the shortcut column. It is text alone: no key sequence
            // is set, and eventFilter does the matching.
            if (!entry.shortcutText.isEmpty())
                text += QLatin1Char('\t') + entry.shortcutText;
            action = m_menu->addAction(text);
        }
        action->setEnabled(entry.enabled);
        if (!entry.thumbnail.isNull() && entry.detail.isEmpty())
            action->setIcon(QIcon(QPixmap::fromImage(entry.thumbnail)));
        else if (entry.warningSymbol)
            action->setIcon(warningIcon());
        if (!entry.symbolDescription.isEmpty())
            action->setToolTip(entry.symbolDescription);
        // The handler is copied into the connection, so it does not depend on m_items, which the
        // next fill replaces. Entries without one are skipped, as calling an empty std::function
        // throws.
        if (entry.handler)
            connect(action, &QAction::triggered, this, [handler = entry.handler] { handler(); });
        m_entryActions.append(action);
    }
    emit menuRebuilt();
}

bool StatusItemController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_menu.get() || event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    // The open menu holds the keyboard, so the global shortcuts do not fire
    // while it shows; the keys its entries show take those entries here, as
    // a click would: the menu closes, then the entry runs.
    const auto &key = static_cast<const QKeyEvent &>(*event);
    if (KeyTable::isModifierKey(key.key()))
        return false;
    const qsizetype index = StatusMenu::entryForKey(m_items, KeyTable::virtualKeyOf(key), key.key(),
                                                    KeyTable::modifiersFromQt(key.modifiers()));
    // No match, a separator or an action already deleted: the menu handles the key itself, which
    // keeps the arrows, Return and Escape working.
    if (index < 0 || index >= m_entryActions.size() || !m_entryActions.at(index))
        return false;
    // Hiding emits aboutToHide, and code run from there could rebuild the menu and delete the
    // action; the QPointer then turns null.
    const QPointer<QAction> action = m_entryActions.at(index);
    m_menu->hide();
    if (action)
        action->trigger();
    return true;
}

void StatusItemController::openMenu()
{
    m_menu->popup(QCursor::pos());
}

void StatusItemController::closeMenu()
{
    if (m_isMenuOpen)
        m_menu->hide();
}

QSet<quint32> StatusItemController::menuWindowIDs() const
{
    QSet<quint32> ids;
    if (!m_isMenuOpen || !m_menu->isVisible())
        return ids;
    // winId() would create a native window if there were none, so its existence is tested first.
    if (m_menu->windowHandle())
        ids.insert(quint32(m_menu->winId()));
    return ids;
}

void StatusItemController::scheduleUpdate()
{
    // One redraw per turn of the event loop, after the change has finished.
    if (m_updateQueued)
        return;
    m_updateQueued = true;
    QMetaObject::invokeMethod(this, [this] {
        // Cleared before the work, so a change raised during it queues another pass. Three changes
        // in one turn cost one redraw.
        m_updateQueued = false;
        updateButton();
        if (!m_isMenuOpen)
            fillMenu();
    }, Qt::QueuedConnection);
}

void StatusItemController::updateButton()
{
    const auto state = m_model.permission().state();
    m_warning = state != PermissionMonitor::State::on;
    m_capturing = m_model.isCapturing();
    // As the tray counts: a capture whose discard is pending is gone.
    const auto current = StatusMenu::shownCurrentBatch(
        m_model.tray(), m_actions.pendingDiscard ? m_actions.pendingDiscard() : QSet<QUuid>());
    m_count = current ? current->captureIDs.size() : 0;
    m_icon = icon(m_capturing, m_warning, m_count, m_model.platform().workspace().trayIconColor());
    m_label = StatusMenu::accessibleLabel(state, m_count, StatusMenu::applicationName());
    m_item->setIcon(QIcon(QPixmap::fromImage(m_icon)));
    m_item->setToolTip(m_label);
    emit buttonUpdated();
}

QImage StatusItemController::icon(bool capturing, bool warning, qsizetype count, std::optional<QColor> ink, int size)
{
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal u = size / 20.0; // the glyph is laid out on a 20-unit square
    const QRectF glyph(2 * u, 4 * u, 14 * u, 11 * u);
    // The glyph's strokes at a pen width, in a colour.
    const auto strokes = [&](const QColor &color, qreal width) {
        if (capturing) {
            QPen pen(color, width, Qt::DashLine, Qt::FlatCap);
            // Dash lengths count in pen widths, so they are divided by the width to stay equal for
            // both pens: 2.0 at width 1.6 and 1.0 at width 3.2 are both 3.2 units. The dark edge
            // thus lies under the white dashes.
            pen.setDashPattern({2.0 * 1.6 / (width / u), 1.2 * 1.6 / (width / u)});
            p.setPen(pen);
            p.drawRoundedRect(glyph, 1.5 * u, 1.5 * u);
        } else {
            p.setPen(QPen(color, width));
            p.drawRoundedRect(glyph, 2.5 * u, 2.5 * u);
            p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(11.5 * u, 6.5 * u), QPointF(11.5 * u, 12.5 * u));
        }
    };
    if (ink) {
        strokes(*ink, 1.6 * u);
    } else {
        // Panels come light (trayer's grey) and dark: a dark edge under the
        // white stroke keeps it readable on both.
        strokes(QColor(0, 0, 0, 150), 3.2 * u);
        strokes(Theme::foreground(), 1.6 * u);
    }
    if (count >= 1) {
        // The count, in a badge over the glyph's bottom-right corner.
        const QString text = count > 99 ? QStringLiteral("99+") : QString::number(count);
        QFont font(QStringLiteral("Inter"));
        font.setPixelSize(int(8.5 * u));
        font.setWeight(QFont::DemiBold);
        // Nine units wide for a short text, as high as it is wide; a longer one such as 99+ widens
        // it to the left, as the right edge is fixed.
        const qreal w = std::max(9 * u, QFontMetricsF(font).horizontalAdvance(text) + 3 * u);
        const QRectF badge(size - w, size - 9 * u, w, 9 * u);
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::accent());
        p.drawRoundedRect(badge, 4.5 * u, 4.5 * u);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(badge, Qt::AlignCenter, text);
    }
    if (warning) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xFF, 0x3B, 0x4F));
        // The dot ends 8 units down and the badge starts at 11, so the two do not meet.
        p.drawEllipse(QRectF(size - 8 * u, 0, 8 * u, 8 * u));
    }
    return img;
}
