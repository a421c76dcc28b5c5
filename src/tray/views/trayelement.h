#pragma once

#include "tray/controller/traytypes.h"
#include "ui/popupmenu.h"

#include <QAccessible>
#include <QList>
#include <QPainterPath>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QImage;
class QPainter;

// What an element's painter is told besides its frame.
struct TrayPaintState
{
    QRectF frame; // where the element stands now (during an animation, on the way)
    bool hovered = false;
    bool pressed = false; // a press began on it and the pointer is still inside
};

// A scrolling element: its children are the content, laid out in the tray
// space as they stand at the start of the scroll.
struct TrayScrollSpec
{
    Qt::Orientation axis = Qt::Vertical;
    // An overlay bar while the content moves, gone a second after.
    bool indicator = false;
};

// An element drawn through an image: while `active` says so (asked at every
// paint), the element and its children are painted into an image of its
// frame, which `draw` then puts on the painter (it may fade, scale or blur it).
struct TrayLayer
{
    std::function<bool()> active;
    std::function<void(QPainter &, const QImage &, const QRectF &frame)> draw;
};

// One painted element of a tray view: a value, made anew on every layout
// pass. Elements are told apart across passes by their key (unique within a
// scene), which is what moves, fades, hover state and hit-spot owners follow.
struct TrayElement
{
    QString key;
    QRectF frame; // in the tray space
    std::vector<TrayElement> children; // painted after (over) the element, in order

    std::function<void(QPainter &, const TrayPaintState &)> paint;
    qreal opacity = 1;

    // Input. A button acts on a release inside; a tile's click comes at
    // release and its double click on the second press. A secondary click
    // shows the menu at the pointer.
    std::function<void()> onClick;
    std::function<void()> onDoubleClick;
    std::function<QList<PopupMenu::Item>()> menu;
    bool tracksHover = false;
    // Told when the pointer comes over the element or one of its children
    // (true) and when it leaves (false); implies tracksHover.
    std::function<void(bool inside)> onHover;
    // Told when the element comes into view (again after it has left it).
    std::function<void()> onShown;
    // False for decorations (rings): the pointer reaches what lies under them.
    bool takesInput = true;
    // A press on it leaves a batch name being edited as it is (the edited
    // header's own menu button); a press anywhere else ends the editing.
    bool keepsNameEditing = false;
    // The hit area when it is not the whole frame, in the tray space.
    std::optional<QPainterPath> hitShape;

    QString help; // the tool tip
    QString accessibleName;
    QString accessibleHint; // what acting on it does
    QString accessibleValue; // a switch's "On" or "Off"
    // What assistive technology's press does, where it is not the click
    // (a tile's click reads the modifiers held, which it has none of).
    std::function<void()> accessibleAction;
    QAccessible::Role role = QAccessible::NoRole; // NoRole: not exposed
    QAccessible::State state;

    // Reported to the controller for its hit tests while visible.
    std::optional<TraySpot> spot;
    // A real widget (a text field) kept at the element's frame; not owned.
    QPointer<QWidget> widget;
    std::optional<TrayScrollSpec> scroll;
    // Inserted and removed elements fade; these also scale as they come in,
    // from `insertScale` about their centre, or about their top edge's middle
    // with `scalesFromTop`.
    bool scalesInAndOut = false;
    qreal insertScale = 0.8;
    bool scalesFromTop = false;
    std::optional<TrayLayer> layer;

    [[nodiscard]] bool isInteractive() const { return onClick || onDoubleClick || menu || tracksHover || onHover; }
};

// Moves an element and everything inside it by `d`.
// A capture's or batch's identifier as element keys spell it.
[[nodiscard]] inline QString trayIdText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces);
}

inline void translateElement(TrayElement &e, QPointF d)
{
    e.frame.translate(d);
    if (e.hitShape)
        e.hitShape->translate(d);
    for (TrayElement &child : e.children)
        translateElement(child, d);
}

// Calls `visit(element)` for the element and every descendant, parents first.
template<typename Visit>
void forEachElement(const TrayElement &root, Visit &&visit)
{
    visit(root);
    for (const TrayElement &child : root.children)
        forEachElement(child, visit);
}
