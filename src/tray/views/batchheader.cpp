/*
 * Builds a batch's header row, the menu behind its button, and the line edit that renames the
 * batch in place. make() lays out either the name field or a clickable title row, depending on
 * whether the controller's editing ID is this batch. The text being typed lives in the controller:
 * the field reports each edit to it and make() copies it back when the two differ. A rename starts
 * from the menu and ends through endNameEditing(), or on Escape by clearing the ID. Callbacks that
 * run later hold the scene or the controller through a QPointer and do nothing once it is gone.
 */
#include "tray/views/batchheader.h"

#include "app/appmodel.h"
#include "tray/controller/traycontroller.h"
#include "tray/panel/traypanel.h"
#include "tray/views/capturecell.h"
#include "tray/views/traycomponents.h"
#include "tray/views/trayscene.h"
#include "ui/theme.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLocale>
#include <QPainter>
#include <QTimer>

namespace {

QFont titleFont() { return Theme::font(13, QFont::DemiBold); }
QFont countFont() { return Theme::font(12); }

TrayElement chevron(const QString &key, QPointF topLeft, bool open)
{
    TrayElement e;
    e.key = key;
    e.frame = QRectF(topLeft, QSizeF(12, 12));
    e.takesInput = false;
    e.accessibleName = boardGlyphName(BatchHeader::chevronGlyph(open)); // not exposed: no role
    e.paint = [open](QPainter &p, const TrayPaintState &s) {
        const BoardIcon icon{BatchHeader::chevronGlyph(open), 12, 1.6};
        icon.paint(p, s.frame.topLeft(), Theme::tertiary());
    };
    return e;
}

// Takes no input unless the caller turns it on, as the title does.
TrayElement text(const QString &key, const QRectF &frame, QString words, QFont font, QColor color)
{
    TrayElement e;
    e.key = key;
    e.frame = frame;
    e.takesInput = false;
    // Callers often pass a frame of exactly the measured width; the extra half point keeps a
    // rounding difference from putting an ellipsis into text that fits.
    e.paint = [words = std::move(words), font = std::move(font), color](QPainter &p, const TrayPaintState &s) {
        p.setFont(font);
        p.setPen(color);
        p.drawText(s.frame, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(font).elidedText(words, Qt::ElideRight, s.frame.width() + 0.5));
    };
    return e;
}

} // namespace

// Picks what fits: 1 is title, count and tag, 2 drops the count, 3 is the title alone, elided if
// need be. With 200 available, a title of 120, a count of 60 and a tag of 40, the full row needs
// 236 and the one without the count 168, so the result is 2. A title of 160 needs 208 even then
// and gives 3; without a tag the first case needs 188 and gives 1.
int BatchHeader::variant(qreal available, qreal title, qreal count, std::optional<qreal> tag)
{
    const qreal withTag = tag ? 8 + *tag : 0;
    if (title + 8 + count + withTag <= available)
        return 1;
    if (title + withTag <= available)
        return 2;
    return 3;
}

QString BatchHeader::countText(int count)
{
    if (count == 0)
        return QObject::tr("No captures yet");
    if (count == 1)
        return QObject::tr("1 capture");
    return QObject::tr("%1 captures").arg(count);
}

QString BatchHeader::key(const QUuid &batch)
{
    return QStringLiteral("header/") + trayIdText(batch);
}

bool BatchHeader::isCurrent(const TrayController &controller, const QUuid &batch)
{
    return controller.model().tray().index.currentBatchID == batch;
}

TrayElement BatchHeader::make(TrayScene &scene, const Batch &batch, qreal left, qreal top, qreal width)
{
    TrayController &c = scene.controller();
    const bool open = c.isBatchOpen(batch.id);
    const bool current = isCurrent(c, batch.id);
    const bool editing = c.editingBatchID() == batch.id;
    const QString count = countText(int(c.tiles(batch).size()));
    QPointer<TrayScene> sceneRef(&scene);

    TrayElement header;
    header.key = key(batch.id);
    header.frame = QRectF(left - outset, top, width + 2 * outset, height);

    // The title row adds 6 of its own before the chevron, so in both modes the chevron stands 12
    // in from the header's left edge and does not jump when a rename starts.
    const qreal lead = editing ? 12 : 6;
    const qreal rowLeft = header.frame.left() + lead;
    // The button is placed from the right edge first; the row or the field's count gets what is
    // left, down to zero.
    const qreal buttonLeft = header.frame.right() - 8 - menuButton;
    const qreal rowWidth = std::max<qreal>(0, buttonLeft - rowLeft);
    const qreal midY = top + height / 2;

    if (editing) {
        header.children.push_back(chevron(header.key + QStringLiteral("/chevron"), QPointF(rowLeft, midY - 6), open));
        const QRectF fieldFrame(rowLeft + 12 + 8, midY - BatchNameField::height / 2, BatchNameField::width,
                                BatchNameField::height);
        TrayElement field;
        field.key = header.key + QStringLiteral("/field");
        field.frame = fieldFrame;
        field.takesInput = false;
        field.paint = [](QPainter &p, const TrayPaintState &s) { BatchNameField::paintSurface(p, s.frame); };
        TrayElement input;
        input.key = field.key + QStringLiteral("/input");
        input.frame = fieldFrame.adjusted(6, 0, -6, 0);
        input.takesInput = false;
        const QUuid id = batch.id;
        // The cast relies on the key: the factory given for it makes nothing but a BatchNameField.
        auto *w = static_cast<BatchNameField *>(scene.keepWidget(input.key, [&c, id] {
            return new BatchNameField(c, id);
        }));
        // setText() moves the cursor to the end and drops the selection and undo history, so
        // writing the same text on every rebuild would disturb the typing.
        if (w->text() != c.editingName())
            w->setText(c.editingName());
        input.widget = w;
        field.children.push_back(std::move(input));
        header.children.push_back(std::move(field));
        const qreal countLeft = fieldFrame.right() + 8;
        header.children.push_back(text(header.key + QStringLiteral("/count"),
                                       QRectF(countLeft, top, std::max<qreal>(0, buttonLeft - countLeft), height), count,
                                       countFont(), Theme::tertiary()));
    } else {
        TrayElement row;
        row.key = header.key + QStringLiteral("/row");
        row.frame = QRectF(rowLeft, midY - 14, rowWidth, 28);
        row.spot = TraySpot::header(batch.id);
        const QUuid id = batch.id;
        // The flag tells the two click areas apart: false for the row, true for the title on it.
        row.onClick = [sceneRef, id] {
            if (sceneRef)
                emit sceneRef->headerTapped(id, false);
        };
        const QString title = c.title(batch);
        row.accessibleName = title;
        row.accessibleHint = open ? QObject::tr("Folds the batch") : QObject::tr("Opens the batch");
        QPointer<TrayController> controllerRef(&c);
        // This row exists only while its batch is not being renamed, but another one may be, so
        // that rename is ended before the fold changes.
        row.accessibleAction = [controllerRef, id] {
            if (!controllerRef)
                return;
            (void)controllerRef->endNameEditing();
            controllerRef->toggleFold(id); // the views animate it where motion is allowed
        };
        row.role = QAccessible::Button;

        const qreal contentLeft = rowLeft + 6;
        row.children.push_back(chevron(row.key + QStringLiteral("/chevron"), QPointF(contentLeft, midY - 6), open));
        const qreal textLeft = contentLeft + 12 + 8;
        // The row's inset of 6 counts on both sides: a row from 12 to 212 puts the text at 38 and
        // leaves 168.
        const qreal available = std::max<qreal>(0, row.frame.right() - 6 - textLeft);
        const qreal titleW = QFontMetricsF(titleFont()).horizontalAdvance(title);
        const qreal countW = QFontMetricsF(countFont()).horizontalAdvance(count);
        const std::optional<qreal> tagW = current ? std::optional(TrayComponents::currentTagSize().width()) : std::nullopt;
        const int fit = variant(available, titleW, countW, tagW);

        // A title that fits gets its measured width, so its click area ends with the words; in
        // variant 3 it takes all the space and is elided.
        TrayElement name = text(row.key + QStringLiteral("/title"),
                                QRectF(textLeft, midY - 10, fit == 3 ? available : titleW, 20), title, titleFont(),
                                Theme::foreground());
        // text() switched input off; the title needs it for its own click and spot.
        name.takesInput = true;
        name.spot = TraySpot::headerName(batch.id);
        name.help = QObject::tr("Started ") + trayShortTime(batch.startedAt);
        name.onClick = [sceneRef, id] {
            if (sceneRef)
                emit sceneRef->headerTapped(id, true);
        };
        // Read before the element is moved into the row.
        qreal x = name.frame.right() + 8;
        row.children.push_back(std::move(name));
        if (fit == 1) {
            row.children.push_back(text(row.key + QStringLiteral("/count"), QRectF(x, midY - 10, countW, 20), count,
                                        countFont(), Theme::tertiary()));
            // The tag follows the count; in variant 2 `x` has not moved and the tag takes the
            // count's place.
            x += countW + 8;
        }
        if (current && fit != 3) {
            row.children.push_back(TrayComponents::currentTag(row.key + QStringLiteral("/current"),
                                                              QPointF(x, midY - 9), QColor(255, 255, 255, qRound(0.28 * 255)),
                                                              Theme::foreground()));
        }
        header.children.push_back(std::move(row));
    }

    // A copy, since the click comes after `batch` may be gone. The menu itself is built at the
    // click, so its captures and its conditions are those of that moment.
    const Batch value = batch;
    TrayElement menuButtonElement = TrayComponents::iconButton(
        header.key + QStringLiteral("/menu"), QPointF(buttonLeft, midY - menuButton / 2), BoardGlyph::ellipsis, false,
        menuButton, QObject::tr("Batch actions"), [sceneRef, value] {
            if (sceneRef)
                PopupMenu::show(menu(sceneRef->controller(), value));
        });
    // Its menu opens over the rename, which goes on once the menu closes.
    menuButtonElement.keepsNameEditing = editing;
    header.children.push_back(std::move(menuButtonElement));
    return header;
}

QList<PopupMenu::Item> BatchHeader::menu(TrayController &controller, const Batch &batch)
{
    using Item = PopupMenu::Item;
    QPointer<TrayController> c(&controller);
    // Copying, saving and discarding act on this list as it was when the menu was built, even if
    // the batch changes while the menu is open.
    const QList<QUuid> ids = controller.tiles(batch);
    const bool current = isCurrent(controller, batch.id);
    const QUuid id = batch.id;
    const Qt::KeyboardModifiers shiftCtrl = Qt::ShiftModifier | Qt::ControlModifier;

    QList<Item> items;
    items << Item::action(QObject::tr("Select batch"), [c, batch] {
        if (c)
            c->selectBatch(batch);
    });
    items << Item::action(QObject::tr("Copy batch"), [c, ids] {
        if (c)
            (void)c->copy(ids);
    });
    items << Item::action(
        QObject::tr("Save batch as…"),
        [c, ids] {
            if (c)
                c->openSaveAs(ids);
        },
        true, false, QStringLiteral("s"), shiftCtrl);
    // Any rename under way is ended first, because the next lines replace the text it would still
    // need.
    items << Item::action(QObject::tr("Rename…"), [c, batch] {
        if (!c)
            return;
        (void)c->endNameEditing();
        // Set before the ID, so a header rebuilt for the new ID finds the right text. A batch
        // without a name starts with an empty field and its placeholder, not with the title shown
        // in the row.
        c->setEditingName(batch.name.value_or(QString()));
        c->setEditingBatchID(batch.id);
        // The field needs the keyboard.
        if (c->isShown()) {
            c->panel().orderFront();
            c->panel().takeKeyboard();
        }
    });
    // The current batch can be split, any other one continued; the menu has one or the other.
    if (current) {
        items << Item::action(
            QObject::tr("Split batch here"),
            [c, batch] {
                if (c)
                    c->split(batch);
            },
            controller.splitPoint(batch).has_value());
    } else {
        items << Item::action(QObject::tr("Continue batch"), [c, batch] {
            if (c)
                c->continueBatch(batch);
        });
    }
    items << Item::action(
        QObject::tr("Merge into…"),
        [c, id] {
            if (c)
                c->askMerge(id);
        },
        !controller.mergeTargets(id).isEmpty(), false, QStringLiteral("m"), shiftCtrl);
    // Ending needs all three: the batch is current, the user started it, and it has a name.
    if (current && batch.startedByUser && batch.name)
        items << Item::action(QObject::tr("End batch"), [c] {
            if (c)
                c->endBatch();
        });
    items << Item::separator();
    items << Item::action(
        QObject::tr("Discard batch"),
        [c, ids] {
            if (c)
                c->discard(ids);
        },
        true, true);
    return items;
}

// The name field -------------------------------------------------------------------------

void styleTrayField(QLineEdit &field, const QFont &font)
{
    field.setFrame(false);
    field.setFont(font);
    // On macOS this turns off the system's focus ring; the name field has one painted by
    // paintSurface().
    field.setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette pal = field.palette();
    // With a transparent base the surface painted beneath the field shows through.
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Window, Qt::transparent);
    pal.setColor(QPalette::Text, Theme::foreground());
    pal.setColor(QPalette::PlaceholderText, Theme::tertiary());
    pal.setColor(QPalette::Highlight, Theme::accent());
    pal.setColor(QPalette::HighlightedText, Theme::foreground());
    field.setPalette(pal);
    field.setAutoFillBackground(false);
}

// textEdited comes from the user's typing, not from setText(), so text that make() writes into the
// field is not reported back to the controller. The timer is bound to the field and does nothing
// if the field is deleted before it fires.
BatchNameField::BatchNameField(TrayController &controller, const QUuid &batch, QWidget *parent)
    : QLineEdit(parent), m_controller(&controller), m_batch(batch)
{
    styleTrayField(*this, Theme::font(13, QFont::DemiBold));
    setPlaceholderText(tr("Name"));
    setText(controller.editingName());
    connect(this, &QLineEdit::textEdited, this, [this](const QString &t) {
        if (m_controller)
            m_controller->setEditingName(t);
    });
    // The field takes the keyboard as soon as it exists, one turn later.
    QTimer::singleShot(0, this, [this] { setFocus(Qt::OtherFocusReason); });
}

void BatchNameField::paintSurface(QPainter &p, const QRectF &frame)
{
    p.fillPath(continuousRoundedRect(frame, 5), QColor(255, 255, 255, qRound(0.1 * 255)));
    // The focus ring: radius 6, 2 wide inside its edge, 3 points out.
    p.setPen(QPen(Theme::accent(), 2));
    // The ring's path lies 2 outside the frame, so its stroke covers 1 to 3 points beyond it and
    // needs that much room around the field.
    p.setBrush(Qt::NoBrush);
    p.drawPath(continuousRoundedRect(frame.adjusted(-2, -2, 2, 2), 5));
}

void BatchNameField::keyPressEvent(QKeyEvent *e)
{
    // Without a controller it is a plain line edit.
    if (!m_controller)
        return QLineEdit::keyPressEvent(e);
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        (void)m_controller->endNameEditing();
        e->accept();
        return;
    case Qt::Key_Escape:
        // Clears the ID without calling endNameEditing(). focusOutEvent() then finds another ID
        // than its own and does not call it either.
        m_controller->setEditingBatchID(std::nullopt);
        e->accept();
        return;
    default:
        QLineEdit::keyPressEvent(e);
    }
}

void BatchNameField::focusOutEvent(QFocusEvent *e)
{
    QLineEdit::focusOutEvent(e);
    // A menu over the field (its own context menu, the batch menu) takes the
    // focus only while it is open and gives it back: the typing goes on.
    if (e->reason() == Qt::PopupFocusReason)
        return;
    // The focus can leave after the rename has ended or moved to another batch; the check keeps
    // this field from ending a rename that is not its own.
    if (m_controller && m_controller->editingBatchID() == m_batch)
        (void)m_controller->endNameEditing();
}
