#include "tray/controller/traydragsource.h"

#include "platform/displays.h"
#include "platform/inputstate.h"
#include "platform/platform.h"
#include "platform/windowlist.h"
#include "platform/workspace.h"
#include "tray/controller/traycontroller.h"
#include "tray/panel/traypanel.h"
#include "ui/mainthread.h"

#include <QCoreApplication>
#include <QWindow>

namespace {

const QString uriListType = QStringLiteral("text/uri-list");

} // namespace

// WM_CLASS classes as the programs set them (some changed over the years).
const QStringList TrayDragSource::fileManagerClasses = {
    QStringLiteral("org.gnome.Nautilus"), QStringLiteral("Nautilus"),   QStringLiteral("Thunar"),
    QStringLiteral("dolphin"),            QStringLiteral("Nemo"),       QStringLiteral("Caja"),
    QStringLiteral("Pcmanfm"),            QStringLiteral("pcmanfm-qt"), QStringLiteral("konqueror"),
    QStringLiteral("Doublecmd"),          QStringLiteral("krusader"),   QStringLiteral("Spacefm"),
};

TrayDragData::TrayDragData(std::function<QList<QUrl>()> urls)
    : m_urls(std::move(urls))
{
}

QStringList TrayDragData::formats() const
{
    return {uriListType};
}

bool TrayDragData::hasFormat(const QString &mimeType) const
{
    return mimeType == uriListType;
}

void TrayDragData::freeze(QList<QUrl> urls)
{
    m_frozen = std::move(urls);
}

QByteArray TrayDragData::uriList() const
{
    QByteArray out;
    for (const QUrl &url : m_frozen ? *m_frozen : m_urls()) {
        out += url.toEncoded();
        out += "\r\n";
    }
    return out;
}

QVariant TrayDragData::retrieveData(const QString &mimeType, QMetaType type) const
{
    if (mimeType != uriListType)
        return {};
    if (type.id() == QMetaType::QByteArray || type.id() == QMetaType::QString)
        return uriList();
    QList<QVariant> urls;
    for (const QUrl &url : m_frozen ? *m_frozen : m_urls())
        urls.append(url);
    return urls;
}

TrayDragSource::TrayDragSource(TrayController &controller, Platform &platform)
    : m_controller(&controller)
    , m_platform(platform)
{
}

void TrayDragSource::begin(QList<QUrl> files, std::optional<BatchOut> batchOut, QImage image)
{
    UI_ASSERT_MAIN_THREAD();
    if (m_data)
        m_data->freeze(currentUrls());
    m_files = std::move(files);
    m_batchOut = std::move(batchOut);
    m_image = std::move(image);
}

QList<QUrl> TrayDragSource::currentUrls() const
{
    if (!m_batchOut)
        return m_files;
    return m_batchOut->givesFolder ? QList<QUrl>{m_batchOut->folder} : m_batchOut->files;
}

TrayDragData *TrayDragSource::makeData()
{
    QPointer<TrayDragSource> self(this);
    // Asked for when the target wants it, for where the pointer is then:
    // pcmanfm asks as the pointer comes over it, before the pointer's watch
    // may have seen it there, and keeps that answer for the drop.
    auto *data = new TrayDragData([self] {
        if (!self)
            return QList<QUrl>{};
        self->follow(self->m_platform.input().pointerPosition(), true);
        return self->currentUrls();
    });
    m_data = data;
    return data;
}

void TrayDragSource::moved(Point p)
{
    follow(p, false);
}

void TrayDragSource::follow(Point p, bool checkNow)
{
    UI_ASSERT_MAIN_THREAD();
    if (!m_batchOut)
        return; // a drag of captures never changes
    BatchOut &out = *m_batchOut;
    const bool alt = m_platform.input().modifiers().testFlag(Qt::AltModifier);
    const Instant now = m_platform.clock().now();
    if (checkNow || !out.checkedAt || now - *out.checkedAt > finderCheckInterval) {
        out.intoFinder = isFileManager(p);
        out.checkedAt = now;
    }
    const bool want = out.preferFolder != alt;
    if (out.labelFolder != want) {
        out.labelFolder = want;
        if (out.stack) {
            m_image = out.stack(want);
            emit imageChanged(m_image);
        }
    }
    if (out.intoFinder)
        out.givesFolder = want;
    else
        out.givesFolder = false;
}

QList<QUrl> TrayDragSource::ended(Point p)
{
    UI_ASSERT_MAIN_THREAD();
    // The target may ask for the data after this: the form for where the
    // drop is, also when the pointer got there within the last check.
    follow(p, true);
    const QList<QUrl> carried = currentUrls();
    if (m_data)
        m_data->freeze(carried);
    m_data = nullptr;
    m_batchOut.reset();
    m_files.clear();
    if (!m_controller)
        return carried;
    TrayController &tray = *m_controller;
    tray.setDrag(std::nullopt);
    tray.setDrop(std::nullopt, std::nullopt, false);
    if (const TrayPanel *panel = tray.existingPanel(); panel && panel->isVisible()) {
        Rect card = panel->cardInWindow();
        card.origin += Point{double(panel->x()), double(panel->y())};
        if (card.contains(p))
            return carried; // a drop on the tray is the tray's own business
    }
    tray.releaseKeyFocus();
    activateDropTarget(p);
    return carried;
}

bool TrayDragSource::isTrayDrag(const QMimeData *data)
{
    return qobject_cast<const TrayDragData *>(data) != nullptr;
}

bool TrayDragSource::isFileManagerClass(const QString &appClass)
{
    return fileManagerClasses.contains(appClass, Qt::CaseInsensitive);
}

bool TrayDragSource::isFileManager(Point p) const
{
    // Docks, panels and the desktop's own window are not ordinary: they fall
    // through to what lies behind them.
    for (const PlatformWindow &w : m_platform.windowList().windows()) {
        if (!w.isOrdinary || w.number == m_pictureWindow || !w.frame.contains(p))
            continue;
        return isFileManagerClass(w.appName);
    }
    for (const PlatformDisplay &d : m_platform.displays().displays()) {
        if (d.visibleFrame().contains(p))
            return true;
    }
    return false;
}

void TrayDragSource::activateDropTarget(Point p)
{
    UI_ASSERT_MAIN_THREAD();
    const QList<PlatformWindow> windows = m_platform.windowList().windows();
    std::uint32_t panelWindow = 0;
    if (m_controller) {
        if (const TrayPanel *panel = m_controller->existingPanel(); panel && panel->windowHandle())
            panelWindow = std::uint32_t(panel->windowHandle()->winId());
    }
    for (const PlatformWindow &w : windows) {
        if (!w.isOwn || w.number == m_pictureWindow || !w.frame.contains(p))
            continue;
        if (w.number != panelWindow)
            m_platform.workspace().activateWindow(ActiveWindow{w.number, w.pid});
        return;
    }
    // Another program's window. Only activated: opening whatever lies under
    // the pointer would start a program the user never chose.
    const qint64 ownPid = QCoreApplication::applicationPid();
    for (const PlatformWindow &w : windows) {
        if (!w.isOrdinary || w.isOwn || (w.pid != 0 && w.pid == ownPid) || !w.frame.contains(p))
            continue;
        m_platform.workspace().activateWindow(ActiveWindow{w.number, w.pid});
        return;
    }
}
