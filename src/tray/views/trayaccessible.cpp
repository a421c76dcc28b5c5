/*
 * Gives Qt's accessibility layer one interface per scene and one per element, the latter made on
 * demand when a child is asked for. Element interfaces hold only a guarded scene pointer and a
 * key, and look the element up again at each query, so a rebuilt tree needs no new interfaces as
 * long as its keys stay. The registry maps scene and key to Qt's id for the interface; entries
 * leave it when a key disappears or the scene is destroyed.
 */
#include "tray/views/trayaccessible.h"

#include "tray/views/trayscene.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>

namespace {

// Interfaces live as long as their element: Qt keeps them by id.
QHash<TrayScene *, QHash<QString, QAccessible::Id>> &registry()
{
    static QHash<TrayScene *, QHash<QString, QAccessible::Id>> r;
    return r;
}

class ElementAccessible : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    ElementAccessible(TrayScene *scene, QString key) : m_scene(scene), m_key(std::move(key)) {}

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast matters: the action base sits at another address than the object itself, and
        // the caller gets an untyped pointer.
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface *>(this);
        return nullptr;
    }

    // Press does what a click does (or the element's own accessible action);
    // an element with a menu also offers to show it.
    [[nodiscard]] QStringList actionNames() const override
    {
        const TrayElement *e = element();
        QStringList names;
        if (e && (e->accessibleAction || e->onClick || e->onDoubleClick))
            names << pressAction();
        if (e && e->menu)
            names << showMenuAction();
        return names;
    }
    void doAction(const QString &name) override
    {
        const TrayElement *e = element();
        if (!e)
            return;
        // Copies: the action may change the tree the element lives in.
        if (name == pressAction()) {
            // The element's own accessible action wins over the click, and the click over the
            // double click, so a double click is run only where it is the sole handler.
            const std::function<void()> act =
                e->accessibleAction ? e->accessibleAction : e->onClick ? e->onClick : e->onDoubleClick;
            if (act)
                act();
        } else if (name == showMenuAction() && e->menu) {
            // The items are built first and the position read afterwards; rect() looks the key up
            // again, so it doesn't depend on the element pointer from above.
            const auto items = e->menu();
            PopupMenu::show(items, rect().center());
        }
    }
    [[nodiscard]] QStringList keyBindingsForAction(const QString &) const override { return {}; }

    // Turns false as soon as the key leaves the scene, even while Qt still holds the interface.
    [[nodiscard]] bool isValid() const override { return m_scene && m_scene->element(m_key); }
    [[nodiscard]] QObject *object() const override { return nullptr; }
    [[nodiscard]] QWindow *window() const override { return m_scene ? m_scene->window()->windowHandle() : nullptr; }
    [[nodiscard]] QAccessibleInterface *parent() const override
    {
        return m_scene ? QAccessible::queryAccessibleInterface(m_scene.data()) : nullptr;
    }
    [[nodiscard]] QAccessibleInterface *child(int) const override { return nullptr; }
    [[nodiscard]] int childCount() const override { return 0; }
    [[nodiscard]] int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    [[nodiscard]] QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    [[nodiscard]] QString text(QAccessible::Text t) const override
    {
        const TrayElement *e = m_scene ? m_scene->element(m_key) : nullptr;
        if (!e)
            return {};
        switch (t) {
        case QAccessible::Name:
            return e->accessibleName;
        case QAccessible::Description:
            // Without a hint of its own, the element is described by its help text.
            return e->accessibleHint.isEmpty() ? e->help : e->accessibleHint;
        case QAccessible::Help:
            return e->help;
        case QAccessible::Value:
            return e->accessibleValue;
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString &) override {}
    [[nodiscard]] QRect rect() const override
    {
        if (!m_scene)
            return {};
        // Rounds outwards to whole pixels: a frame from 10.4 to 30.6 becomes 10 to 31. A key
        // without a shown frame gives an empty rectangle.
        const QRect local = m_scene->shownFrame(m_key).value_or(QRectF()).toAlignedRect();
        return QRect(m_scene->mapToGlobal(local.topLeft()), local.size());
    }
    [[nodiscard]] QAccessible::Role role() const override
    {
        const TrayElement *e = m_scene ? m_scene->element(m_key) : nullptr;
        return e ? e->role : QAccessible::NoRole;
    }
    [[nodiscard]] QAccessible::State state() const override
    {
        const TrayElement *e = m_scene ? m_scene->element(m_key) : nullptr;
        return e ? e->state : QAccessible::State();
    }

private:
    [[nodiscard]] const TrayElement *element() const { return m_scene ? m_scene->element(m_key) : nullptr; }

    QPointer<TrayScene> m_scene;
    QString m_key;
};

// Returns the same interface for the same scene and key until it is released; indexOfChild relies
// on this, as it compares pointers. Registering hands the new object to Qt, so it must be released
// through its id and not with a plain delete.
QAccessibleInterface *elementInterface(TrayScene *scene, const QString &key)
{
    QHash<QString, QAccessible::Id> &ids = registry()[scene];
    if (const auto it = ids.constFind(key); it != ids.cend())
        return QAccessible::accessibleInterface(*it);
    auto *iface = new ElementAccessible(scene, key);
    ids.insert(key, QAccessible::registerAccessibleInterface(iface));
    return iface;
}

class SceneAccessible : public QAccessibleWidget
{
public:
    explicit SceneAccessible(TrayScene *scene) : QAccessibleWidget(scene, QAccessible::Pane) {}

    [[nodiscard]] TrayScene *scene() const { return static_cast<TrayScene *>(widget()); }
    [[nodiscard]] int childCount() const override { return int(scene()->accessibleKeys().size()); }
    [[nodiscard]] QAccessibleInterface *child(int index) const override
    {
        const QStringList keys = scene()->accessibleKeys();
        if (index < 0 || index >= keys.size())
            return nullptr;
        // Keys are fetched afresh for each call, so an index holds only until the scene's elements
        // change.
        return elementInterface(scene(), keys[index]);
    }
    [[nodiscard]] int indexOfChild(const QAccessibleInterface *child) const override
    {
        const QStringList keys = scene()->accessibleKeys();
        for (int i = 0; i < keys.size(); ++i) {
            // The search creates and registers interfaces for the keys it passes that had none
            // yet.
            if (elementInterface(scene(), keys[i]) == child)
                return i;
        }
        return -1;
    }
    [[nodiscard]] QAccessibleInterface *childAt(int x, int y) const override
    {
        const QPoint local = scene()->mapFromGlobal(QPoint(x, y));
        const TrayElement *e = scene()->elementAt(local);
        // An element without a role is not exposed, so a point on it yields no child.
        return e && e->role != QAccessible::NoRole ? elementInterface(scene(), e->key) : nullptr;
    }
};

QAccessibleInterface *factory(const QString &, QObject *object)
{
    if (auto *scene = qobject_cast<TrayScene *>(object)) {
        // By the time this signal comes, the TrayScene part of the object is already destroyed:
        // the pointer may serve only as a hash key here. Taking the whole entry out also keeps a
        // later scene at the same address from finding old ids.
        QObject::connect(scene, &QObject::destroyed, [scene] {
            for (QAccessible::Id id : registry().take(scene))
                QAccessible::deleteAccessibleInterface(id);
        });
        return new SceneAccessible(scene);
    }
    return nullptr;
}

} // namespace

void installTrayAccessibility()
{
    // The static initialiser runs once however often the function is called, so the factory isn't
    // installed twice.
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    (void)installed;
}

void trayAccessibilityChanged(TrayScene *scene)
{
    // Uses find, not the index operator, so that a scene whose children were never asked for gets
    // no empty entry.
    const auto it = registry().find(scene);
    if (it == registry().end())
        return;
    const QStringList keys = scene->accessibleKeys();
    for (auto id = it->begin(); id != it->end();) {
        if (keys.contains(id.key())) {
            ++id;
            continue;
        }
        // The id is released before its entry is erased, as the entry is the only place here that
        // knows it. If the key comes back, elementInterface makes a new interface.
        QAccessible::deleteAccessibleInterface(*id);
        id = it->erase(id);
    }
}
