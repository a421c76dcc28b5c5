#pragma once

#include "menubar/statusmenu.h"

#include <QColor>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUuid>

#include <memory>
#include <optional>

class AppModel;
class QAction;
class QMenu;
class QSystemTrayIcon;
class ShortcutController;

// The application's tray icon: a glyph with the number of captures in the
// current batch drawn into it and a red dot while capturing is not allowed,
// and its menu, rebuilt from the model whenever it changes and again as it
// opens. The menu is kept as a list of StatusMenuItem that tests read without
// a tray host. Main thread only.
class StatusItemController : public QObject
{
    Q_OBJECT
public:
    using Actions = StatusItemActions;

    StatusItemController(AppModel &model, ShortcutController &shortcuts, Actions actions, QObject *parent = nullptr);
    ~StatusItemController() override;

    // The menu's entries as they are built now from the model. Asks for the
    // header's picture when the newest capture has none yet.
    [[nodiscard]] QList<StatusMenuItem> menuItems();
    // The entries the menu shows (built at the last rebuild).
    [[nodiscard]] const QList<StatusMenuItem> &shownItems() const { return m_items; }
    [[nodiscard]] QMenu *menu() const { return m_menu.get(); }
    [[nodiscard]] QSystemTrayIcon *item() const { return m_item; }
    [[nodiscard]] bool isMenuOpen() const { return m_isMenuOpen; }
    // The open menu's windows; empty while it is closed.
    [[nodiscard]] QSet<quint32> menuWindowIDs() const;
    // Closes the menu when it is open.
    void closeMenu();
    // Refreshes the permission and builds the menu again from the model.
    void rebuildMenu();
    // Opens the menu at the pointer, as a click on the icon does.
    void openMenu();

    // What the icon shows now.
    [[nodiscard]] const QImage &iconImage() const { return m_icon; }
    [[nodiscard]] qsizetype shownCount() const { return m_count; }
    [[nodiscard]] bool showsWarning() const { return m_warning; }
    [[nodiscard]] bool showsCapturing() const { return m_capturing; }
    [[nodiscard]] QString accessibleLabel() const { return m_label; }
    // The picture the batch header shows (reduced), and the capture it is of.
    [[nodiscard]] const QImage &thumbnail() const { return m_thumbnail; }
    [[nodiscard]] QUuid thumbnailCapture() const { return m_thumbnailFor; }

    // The icon `size` pixels square: the capture glyph while capturing, else
    // the tray glyph; the count in a badge at the bottom right when above 0;
    // the red dot at the top right with the warning. The glyph is drawn in
    // `ink`, the colour the tray host asks for; without one it is white with
    // a dark outline, which reads on light panels and dark ones.
    [[nodiscard]] static QImage icon(bool capturing, bool warning, qsizetype count,
                                     std::optional<QColor> ink = std::nullopt, int size = 64);
    // The tray host came or changed: the icon is drawn again in its colours.
    void refreshIcon() { scheduleUpdate(); }
    // The captures whose discard is pending changed: the count and the menu
    // follow what the tray shows.
    void pendingDiscardChanged() { scheduleUpdate(); }

signals:
    // The icon and its text were drawn again.
    void buttonUpdated();
    // The menu was built again.
    void menuRebuilt();
    // A read of the header's picture finished, whether or not it succeeded.
    void thumbnailRead(const QUuid &capture, bool ok);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void scheduleUpdate();
    void updateButton();
    void fillMenu();
    // Reads the capture's image off the main thread, unless it is being or
    // has been read; the current picture stays until a read succeeds.
    void requestThumbnail(const QUuid &capture);
    void takeThumbnail(const QUuid &capture, const QImage &image);

    AppModel &m_model;
    QPointer<ShortcutController> m_shortcuts;
    Actions m_actions;
    std::unique_ptr<QMenu> m_menu;
    QSystemTrayIcon *m_item = nullptr;
    QList<StatusMenuItem> m_items;
    // The menu's action for each of m_items (null for a separator).
    QList<QPointer<QAction>> m_entryActions;
    bool m_isMenuOpen = false;
    bool m_updateQueued = false;
    QImage m_icon;
    qsizetype m_count = 0;
    bool m_warning = false;
    bool m_capturing = false;
    QString m_label;
    QImage m_thumbnail;
    QUuid m_thumbnailFor;
    QUuid m_thumbnailReading; // the capture whose read runs or last ran
};
