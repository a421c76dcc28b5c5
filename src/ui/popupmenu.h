#pragma once

#include <QList>
#include <QMenu>
#include <QPoint>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QProxyStyle;

// Menus opened from buttons (the tray and batch actions, the save-as folder
// menu), built from a plain list of entries. The caller decides every entry's
// enabled state; the menu never enables or disables entries by itself.
namespace PopupMenu {

struct Item
{
    enum class Kind { action, separator };
    Kind kind = Kind::separator;
    QString title;
    QString key;                           // the key equivalent, empty for none
    Qt::KeyboardModifiers modifiers;       // of the key equivalent
    bool danger = false;                   // title in the danger colour
    bool enabled = true;
    std::function<void()> handler;

    [[nodiscard]] static Item action(QString title, std::function<void()> handler, bool enabled = true,
                                     bool danger = false, QString key = {},
                                     Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    [[nodiscard]] static Item separator() { return {}; }
};

// The text shown beside an entry for its key equivalent: modifiers as this
// desktop names them, joined with "+" ("Ctrl+N"); empty without a key.
[[nodiscard]] QString keyEquivalentText(const QString &key, Qt::KeyboardModifiers modifiers);

// Shows the entries as a menu with its top-left corner at `at` (the pointer
// when not given) and returns at once; the chosen entry's handler runs when it
// is triggered, and the menu deletes itself when it closes. Without a nested
// event loop nothing can change under the caller while the menu is open.
QPointer<QMenu> show(const QList<Item> &items, std::optional<QPoint> at = std::nullopt);

// Shows the entries as a menu under `button`, as a key pressed on the button
// opens it: 2 points below its bottom-left corner, its first enabled entry
// picked so that the arrows and Return go on from there.
QPointer<QMenu> showUnder(const QList<Item> &items, const QWidget &button);

} // namespace PopupMenu

// The menu window: a QMenu for its tracking (pointer, keyboard, closing on an
// outside click), drawn in the kit's dark look.
class PopupMenuView : public QMenu
{
    Q_OBJECT
public:
    explicit PopupMenuView(const QList<PopupMenu::Item> &items, QWidget *parent = nullptr);
    ~PopupMenuView() override;

    static constexpr qreal itemHeight = 22;
    static constexpr qreal separatorHeight = 11;
    static constexpr qreal margin = 5;

    [[nodiscard]] static QFont menuFont();
    [[nodiscard]] static bool isDanger(const QAction *action);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QProxyStyle *m_style = nullptr;
};
