/*
 * Builds the tray's small controls as TrayElement values: frame, paint function, click handler and
 * accessible data together. State such as a setting, a count or a feedback message is read when
 * the element is made and copied into its closures, so a change shows once the element is made
 * again. Click handlers hold guarded pointers and ask the controller for current data when they
 * run. The toast is laid out by one geometry function, whose result serves both the element's
 * frames and its painting.
 */
#include "tray/views/traycardparts.h"

#include "app/appmodel.h"
#include "app/appsettings.h"
#include "tray/controller/traycontroller.h"
#include "tray/views/traycomponents.h"
#include "tray/views/trayscene.h"
#include "ui/buttons.h"
#include "ui/material.h"
#include "ui/sizedfont.h"
#include "ui/theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QRegularExpression>

#include <cmath>

namespace {

// Shared by measuring and painting; with two different fonts the lines would break elsewhere than
// geometry reckoned.
SizedFont toastFont() { return SizedFont(12.5, QFont::Medium); }

// Gives a title only if there is also something to run; a title alone counts as no button, both in
// the layout and in the element.
QString actionTitleOf(const TrayFeedback &f)
{
    return f.actionTitle && f.action ? *f.actionTitle : QString();
}

// The widest word of a text: narrower than that, a line breaks inside it.
qreal widestWord(const SizedFont &font, const QString &text)
{
    // Stays 0 for a text without words, so an empty text never pushes the button below.
    qreal widest = 0;
    for (const QString &word : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        widest = std::max(widest, font.horizontalAdvance(word));
    return std::ceil(widest);
}

} // namespace

// The tray menu ----------------------------------------------------------------------------

QList<PopupMenu::Item> TrayMenuButton::items(TrayController &controller)
{
    using Item = PopupMenu::Item;
    // The menu's actions run after this function has returned, when the controller may be gone;
    // each one checks the guarded pointer first.
    QPointer<TrayController> c(&controller);
    const bool held = controller.reviewHolds();
    const TrayLayout layout = controller.layout();
    // Any one of captures, quick shots or batches is enough to offer discarding.
    const bool anything = !controller.visibleCaptures().isEmpty() || !controller.shownQuickShots().isEmpty()
        || !controller.shownBatches().isEmpty();
    // Makes the action for one edge. The tray's screen is asked for when the item is chosen, not
    // when the menu is built.
    const auto docking = [c](TrayEdge edge) {
        return [c, edge] {
            if (c)
                c->dock(edge, c->trayScreen(), std::nullopt);
        };
    };
    // A tray in a corner doesn't count as docked at its side: on the left edge with a corner set,
    // "Dock on the left" stays available and moves it out of the corner. The top and bottom items
    // compare the edge alone.
    const auto plainAt = [&](TrayEdge edge) { return layout.edge == edge && !layout.corner; };

    QList<Item> items;
    items << Item::action(
        QObject::tr("Start batch…"),
        [c] {
            if (c)
                c->showSheet(TraySheet::startBatch());
        },
        true, false, QStringLiteral("n"), Qt::ControlModifier);
    items << Item::action(
        QObject::tr("Discard all…"),
        [c] {
            if (!c)
                return;
            // Nothing unsaved would be lost: no need to ask.
            if (c->unsavedCount() < 1)
                c->discardAll();
            else
                c->showSheet(TraySheet::discardAll());
        },
        anything);
    items << Item::separator();
    items << Item::action(
        QObject::tr("Minimise tray"),
        [c] {
            // The review hold was read when the menu was built; it isn't checked again here.
            if (c)
                c->toggleMinimised();
        },
        !held, false, QStringLiteral("m"), Qt::AltModifier | Qt::ControlModifier);
    items << Item::action(QObject::tr("Dock on the left"), docking(TrayEdge::left), !held && !plainAt(TrayEdge::left));
    items << Item::action(QObject::tr("Dock on the right"), docking(TrayEdge::right), !held && !plainAt(TrayEdge::right));
    items << Item::action(QObject::tr("Dock in the notch"), docking(TrayEdge::top), !held && layout.edge != TrayEdge::top);
    items << Item::action(QObject::tr("Dock at the bottom"), docking(TrayEdge::bottom),
                          !held && layout.edge != TrayEdge::bottom);
    items << Item::separator();
    items << Item::action(QObject::tr("Hide tray"), [c] {
        if (c)
            c->hide(true);
    });
    return items;
}

TrayElement TrayMenuButton::make(TrayScene &scene, QString key, QPointF topLeft, qreal size)
{
    // Guards the scene, not the controller, since the controller is reached through it at the
    // click.
    QPointer<TrayScene> sceneRef(&scene);
    return TrayComponents::iconButton(std::move(key), topLeft, BoardGlyph::ellipsis, false, size,
                                      QObject::tr("Tray actions"), [sceneRef] {
                                          if (sceneRef)
                                              PopupMenu::show(items(sceneRef->controller()));
                                      });
}

// Keep on top ------------------------------------------------------------------------------

TrayElement KeepOnTopButton::make(TrayScene &scene, QString key, QPointF topLeft, qreal size)
{
    TrayController &c = scene.controller();
    // Fill, glyph, help and checked state all follow from this one reading, so they can't disagree
    // within one element.
    const bool on = c.model().settings().trayKeepOnTop();
    TrayElement e;
    e.key = std::move(key);
    e.frame = QRectF(topLeft, QSizeF(size, size));
    e.hitShape = continuousRoundedRect(e.frame, 7);
    e.paint = [on](QPainter &p, const TrayPaintState &s) {
        // The off state has no background. Alpha is 0.14 of 255, rounded to 36.
        if (on)
            p.fillPath(continuousRoundedRect(s.frame, 7), QColor(255, 255, 255, qRound(0.14 * 255)));
        const BoardIcon icon{on ? BoardGlyph::pinOn : BoardGlyph::pin, 16, 1.4};
        // The icon is 16 wide, so stepping back 8 from the centre centres it.
        icon.paint(p, s.frame.center() - QPointF(8, 8), on ? Theme::foreground() : Theme::secondary());
    };
    QPointer<TrayController> controller(&c);
    e.onClick = [controller] {
        if (controller)
            controller->toggleKeepOnTop();
    };
    // The help text tells the state, but the accessible name stays the same in both; there the
    // state is carried by the value and the checked flag.
    e.help = on ? QObject::tr("Keep on top: on") : QObject::tr("Keep on top");
    e.accessibleName = QObject::tr("Keep on top");
    e.accessibleValue = on ? QObject::tr("On") : QObject::tr("Off");
    e.role = QAccessible::CheckBox;
    e.state.checkable = true;
    e.state.checked = on;
    return e;
}

// Footer buttons ---------------------------------------------------------------------------

QString TrayFooterButtons::text(Button b)
{
    switch (b) {
    case Button::copy:
        return QObject::tr("Copy (Ctrl+C)");
    case Button::save:
        return QObject::tr("Save (Ctrl+S)");
    // Discard leaves the switch for the final return, which gives the function a result on every
    // path.
    case Button::discard:
        break;
    }
    return QObject::tr("Discard (Ctrl+Alt+⌫)");
}

void TrayFooterButtons::press(TrayController &controller, Button b)
{
    // The selection is read at the press, so it can differ from the one shown when the footer was
    // built.
    const QList<QUuid> ids = controller.selectedInOrder();
    switch (b) {
    case Button::copy:
        // A true result means the review window has dealt with the press, and the controller's own
        // copy is skipped. The same holds for the two cases below.
        if (!controller.reviewFooter(TrayFooterAction::copy, ids))
            (void)controller.copy(ids);
        return;
    case Button::save:
        // The review window is asked even with nothing selected; only the direct save needs at
        // least one id.
        if (!controller.reviewFooter(TrayFooterAction::save, ids) && !ids.isEmpty())
            (void)controller.save(ids);
        return;
    case Button::discard:
        if (!controller.reviewFooter(TrayFooterAction::discard, ids))
            controller.discard(ids);
        return;
    }
}

QString TrayMinimiseButton::help()
{
    // The key and modifiers repeat those of the menu's minimise item; change both together, or the
    // help text names the wrong shortcut.
    return QObject::tr("Minimise tray (%1)")
        .arg(PopupMenu::keyEquivalentText(QStringLiteral("m"), Qt::AltModifier | Qt::ControlModifier));
}

TrayElement TrayMinimiseButton::make(TrayScene &scene, QString key, QPointF topLeft, qreal size)
{
    QPointer<TrayController> controller(&scene.controller());
    return TrayComponents::iconButton(std::move(key), topLeft, BoardGlyph::collapse, false, size, help(), [controller] {
        if (controller)
            controller->toggleMinimised();
    });
}

// Makes a row that neither paints nor takes clicks itself and carries the three buttons as
// children. At 28 wide with gaps of 6, they start at 0, 34 and 68, and the last one ends at 96,
// which is the row's width.
TrayElement TrayFooterButtons::make(TrayScene &scene, QString key, QPointF topLeft)
{
    TrayElement row;
    row.key = std::move(key);
    row.frame = QRectF(topLeft, QSizeF(width, button));
    QPointer<TrayController> c(&scene.controller());
    const struct
    {
        // The name is not shown: it ends the child's key, as in "row/copy" for a row keyed "row".
        // It must differ between buttons, because elements are looked up by key.
        Button which;
        const char *name;
        BoardGlyph glyph;
        QColor color;
    } buttons[] = {
        {Button::copy, "copy", BoardGlyph::copy, Theme::foreground()},
        {Button::save, "save", BoardGlyph::save, Theme::foreground()},
        {Button::discard, "discard", BoardGlyph::trash, Theme::secondary()},
    };
    qreal x = topLeft.x();
    for (const auto &b : buttons) {
        TrayElement e;
        e.key = row.key + QLatin1Char('/') + QLatin1String(b.name);
        e.frame = QRectF(x, topLeft.y(), button, button);
        e.hitShape = continuousRoundedRect(e.frame, 7);
        // Copied out of the local table, which is gone by the time the element is painted.
        const BoardGlyph glyph = b.glyph;
        const QColor color = b.color;
        e.paint = [glyph, color](QPainter &p, const TrayPaintState &s) {
            p.fillPath(continuousRoundedRect(s.frame, 7), s.pressed ? Theme::edge() : Theme::control());
            BoardIcon{glyph, 16, 1.4}.paint(p, s.frame.center() - QPointF(8, 8), color);
        };
        const Button which = b.which;
        // Captures the kind of button and not the ids, leaving the selection to be read by press.
        e.onClick = [c, which] {
            if (c)
                press(*c, which);
        };
        e.help = text(which);
        e.accessibleName = e.help;
        e.role = QAccessible::Button;
        row.children.push_back(std::move(e));
        x += button + spacing;
    }
    return row;
}

// New-capture pill -------------------------------------------------------------------------

QString NewCapturePill::text(int count)
{
    // Only 1 takes the singular; 0 would read "0 new captures".
    return count == 1 ? QObject::tr("1 new capture") : QObject::tr("%1 new captures").arg(count);
}

qreal NewCapturePill::width(int count)
{
    // From the left: 9 of margin, a 13 wide icon, a gap of 6, the words and 12 of margin. Words
    // 70.2 wide give 110.2, rounded up to 111. Painting uses the same numbers and font, so change
    // them in both places.
    return std::ceil(9 + 13 + 6 + QFontMetricsF(Theme::font(12, QFont::DemiBold)).horizontalAdvance(text(count)) + 12);
}

TrayElement NewCapturePill::make(TrayScene &scene, QString key, QPointF topLeft, int count)
{
    TrayElement e;
    e.key = std::move(key);
    e.frame = QRectF(topLeft, QSizeF(width(count), height));
    // A radius of half the height, 14, makes the ends full half circles.
    e.hitShape = continuousRoundedRect(e.frame, height / 2);
    const QString words = text(count);
    e.paint = [words](QPainter &p, const TrayPaintState &s) {
        paintShadow(p, s.frame, height / 2, ThemeShadow{6, 18, 0.4});
        p.fillPath(continuousRoundedRect(s.frame, height / 2), Theme::foreground());
        // 6.5 is half the icon's height, which centres it vertically.
        BoardIcon{BoardGlyph::chevronDown, 13, 1.8}.paint(p, QPointF(s.frame.left() + 9, s.frame.center().y() - 6.5),
                                                         Theme::ink());
        p.setFont(Theme::font(12, QFont::DemiBold));
        p.setPen(Theme::ink());
        // Starts past the margin, icon and gap that width() counted, and stops short of the right
        // margin.
        p.drawText(s.frame.adjusted(9 + 13 + 6, 0, -12, 0), Qt::AlignLeft | Qt::AlignVCenter, words);
    };
    QPointer<TrayController> c(&scene.controller());
    e.onClick = [c] {
        if (c)
            c->showNewCaptures();
    };
    e.accessibleName = words;
    e.role = QAccessible::Button;
    e.scalesInAndOut = true;
    // It lies over the list: a click on it is its own, not the cell's under it.
    e.spot = TraySpot::cover(QUuid(0x70696c6c, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
    return e;
}

// The toast -------------------------------------------------------------------------------

qreal FeedbackToast::widthIn(qreal width)
{
    // In a card 300 wide the room is 276, so the limit of 264 applies; at 200 the toast is 176
    // wide; below 24 it is 0 and not negative.
    return std::max<qreal>(0, std::min(maxWidth, width - 24));
}

// Works from left to right with x as the running edge: icon, text, then the button beside or
// below. Widths come first, since they decide the wrapping; the wrapped height gives the toast's
// height, and only then can the parts be centred vertically.
FeedbackToast::Geometry FeedbackToast::geometry(const TrayFeedback &feedback, qreal width)
{
    Geometry g;
    const SizedFont font = toastFont();
    qreal x = leading;
    if (feedback.icon) {
        // The top is a placeholder until the toast's height is known; it is set at the end.
        g.icon = QRectF(x, 0, 15, 15);
        x += 15 + 9;
    }
    const QString action = actionTitleOf(feedback);
    const BoardButtonStyle style{BoardButtonStyle::Kind::normal, false};
    // The leading colons are needed: the local variable hides the function of the same name.
    const QSizeF buttonSize = action.isEmpty() ? QSizeF() : ::buttonSize(style.look(false), action, std::nullopt);
    const qreal buttonRoom = action.isEmpty() ? 0 : 9 + buttonSize.width();
    // The text takes all the width the rest leaves, as long as its words
    // stay whole there: in a narrow tray the button goes under the text. (A
    // toast wider than the card would be cut off with the card's window
    // where no compositor runs.)
    qreal textWidth = std::max<qreal>(1, width - x - buttonRoom - trailing);
    // Take no icon, a width of 140 and a button 60 wide: 140 - 12 - 69 - 7 leaves 52. If the
    // widest word needs 70, the button goes below and the text gets 121.
    g.buttonBelow = !action.isEmpty() && textWidth < widestWord(font, feedback.text);
    if (g.buttonBelow)
        textWidth = std::max<qreal>(1, width - x - trailing);
    // A narrower toast takes more lines, so that it loses no more of its
    // text than the widest one does.
    const qreal fullWidth = maxWidth - x - (g.buttonBelow ? 0 : buttonRoom) - trailing;
    // Keeps lines times width at least what the widest toast offers. Without icon or button the
    // full text width is 245; a text 123 wide gets 3 * 245 / 123 = 5.98, rounded up to 6 lines.
    g.maxLines = textWidth >= fullWidth ? maxLines : int(std::ceil(maxLines * fullWidth / textWidth));
    const SizedFont::Wrapped wrapped = font.wrap(feedback.text, textWidth, lineSpacing, g.maxLines);
    // An empty text still counts as one line, and the height below is likewise at least that of
    // the font.
    g.lines = std::max(1, wrapped.lines);
    const qreal textHeight = std::ceil(std::max(wrapped.height, font.height()));
    const qreal below = g.buttonBelow ? buttonBelowGap + buttonSize.height() : 0;
    // With the button below, heights add up: the taller of text and icon, then gap and button.
    // Beside the text, the tallest of the three decides.
    const qreal contentHeight = g.buttonBelow ? std::max(textHeight, g.icon.height()) + below
                                              : std::max({textHeight, g.icon.height(), buttonSize.height()});
    const qreal h = std::max(minHeight, contentHeight + 2 * vertical);
    // Centred in what remains above the button. In the 44 high toast, a text 16 high starts at 14.
    g.text = QRectF(x, (h - below - textHeight) / 2, textWidth, textHeight);
    // From here x is the text's right edge, from which the button is placed in either arrangement.
    x += textWidth;
    if (g.buttonBelow) {
        // At the trailing side, under the text's end.
        g.button = QRectF(x - buttonSize.width(), h - vertical - buttonSize.height(), buttonSize.width(),
                          buttonSize.height());
    } else if (!action.isEmpty()) {
        g.button = QRectF(x + 9, (h - buttonSize.height()) / 2, buttonSize.width(), buttonSize.height());
        x = g.button.right();
    }
    // The parts add up to exactly the given width unless the text was held at its floor of 1. With
    // neither icon nor button, a width of 10 gives 12 + 1 + 7 = 20, and the toast grows to that.
    g.size = QSizeF(std::max(width, x + trailing), h);
    // Uses the same centre line as the text, so icon and text stay level even with the button
    // below them.
    if (!g.icon.isEmpty())
        g.icon.moveTop((h - below - 15) / 2);
    return g;
}

TrayElement FeedbackToast::make(QString key, QPointF topLeft, const TrayFeedback &feedback, qreal width,
                                TrayController *controller)
{
    // One layout for the frame, the painting and the button; it is relative to the toast, so each
    // use adds its own origin.
    const Geometry g = geometry(feedback, width);
    TrayElement e;
    e.key = std::move(key);
    e.frame = QRectF(topLeft, g.size);
    // The closure outlives the caller's reference, so it keeps a copy.
    const TrayFeedback f = feedback;
    e.paint = [g, f](QPainter &p, const TrayPaintState &s) {
        const MaterialBackground background{ThemeMaterial::toast(), 11, true};
        background.paint(p, s.frame);
        const QPointF at = s.frame.topLeft();
        if (f.icon) {
            const bool check = *f.icon == TrayFeedback::Icon::check;
            BoardIcon{check ? BoardGlyph::check : BoardGlyph::warning, 15, 1.4}.paint(
                p, g.icon.topLeft() + at, check ? Theme::foreground() : Theme::danger());
        }
        p.save();
        // Anything the text draws beyond its measured rectangle is cut off, and intersecting keeps
        // a clip already set by the caller. The restore below undoes both clip and pen.
        p.setClipRect(g.text.translated(at), Qt::IntersectClip);
        p.setPen(Theme::foreground());
        // Font, width, line spacing and line limit must equal those given to wrap in geometry, or
        // the text won't fit the height reserved for it.
        toastFont().drawWrapped(p, g.text.translated(at).topLeft(), f.text, g.text.width(), lineSpacing, g.maxLines);
        p.restore();
    };
    e.accessibleName = feedback.text;
    e.role = QAccessible::StaticText;
    e.scalesInAndOut = true;
    // It lies over the list: a click on it (its button) is its own.
    e.spot = TraySpot::cover(feedback.id);
    if (controller) {
        // The id ties the hold to this very message, so a late hover from an old toast doesn't
        // name its successor.
        e.onHover = [c = QPointer<TrayController>(controller), id = feedback.id](bool inside) {
            if (c)
                c->holdFeedback(id, inside);
        };
    }
    const QString action = actionTitleOf(feedback);
    // The same test as in geometry, so a button element exists exactly when a rectangle was laid
    // out for it.
    if (!action.isEmpty()) {
        TrayElement b;
        b.key = e.key + QStringLiteral("/action");
        // A child's frame is in the same coordinates as its parent's, not relative to it, hence
        // the shift by the toast's origin.
        b.frame = g.button.translated(topLeft);
        b.paint = [action](QPainter &p, const TrayPaintState &s) {
            const BoardButtonStyle style{BoardButtonStyle::Kind::normal, false};
            paintButton(p, s.frame, style.look(s.pressed), action);
        };
        // Not empty here, since actionTitleOf gives a title only along with an action.
        b.onClick = feedback.action;
        b.accessibleName = action;
        b.role = QAccessible::Button;
        e.children.push_back(std::move(b));
    }
    return e;
}
