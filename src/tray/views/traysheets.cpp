/*
 * Builds the tray's modal sheets as trees of TrayElement for the scene to paint and hit test.
 * TraySheetView::layer() lays a dim and the sheet over the host, and make() picks the add() for
 * the sheet's kind, then measures what was added to find the height. Each add() works downwards:
 * every helper answers the bottom of what it placed, and the next part starts from there. The
 * typed name and the merge choice live in TrayController, so a tree can be thrown away and built
 * anew. Handlers reach the controller through a QPointer and do nothing once it is gone.
 */
#include "tray/views/traysheets.h"

#include "app/appmodel.h"
#include "tray/controller/traycontroller.h"
#include "tray/views/batchheader.h"
#include "tray/views/traycomponents.h"
#include "tray/views/trayscene.h"
#include "ui/material.h"
#include "ui/monodigits.h"
#include "ui/sizedfont.h"
#include "ui/theme.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>

#include <cmath>

namespace {

using Kind = BoardButtonStyle::Kind;

constexpr qreal kButtonSpacing = 8;

QFont titleFont() { return Theme::font(13, QFont::DemiBold); }
QFont buttonFont() { return Theme::font(ButtonLook::fontSize, QFont::Medium); }

// Rounded up, so a line of 15.3 points gets a frame of 16 and is not cut.
qreal lineHeight(const QFont &font) { return std::ceil(QFontMetricsF(font).height()); }

// The sheet's title on one line, cut with an ellipsis; answers its bottom.
qreal addTitle(TrayElement &sheet, QPointF at, const QString &words)
{
    TrayElement e;
    e.key = TraySheetView::key + QStringLiteral("/title");
    e.frame = QRectF(at, QSizeF(TraySheetView::contentWidth, lineHeight(titleFont())));
    // Leaves the pointer to the sheet below, whose own click handler takes it; otherwise the title
    // would have to handle it.
    e.takesInput = false;
    e.paint = [words](QPainter &p, const TrayPaintState &s) {
        p.setFont(titleFont());
        p.setPen(Theme::foreground());
        // The extra half point keeps a title that just fits from being cut by rounding.
        p.drawText(s.frame, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(titleFont()).elidedText(words, Qt::ElideRight, s.frame.width() + 0.5));
    };
    e.accessibleName = words;
    e.role = QAccessible::StaticText;
    sheet.children.push_back(std::move(e));
    return sheet.children.back().frame.bottom();
}

// An explanation wrapping over the content's width, lines 3 points apart;
// answers its bottom.
qreal addText(TrayElement &sheet, QString key, QPointF at, const QString &words, qreal size, QColor color)
{
    // The height is worked out here and the lines are drawn later, so both use the same size, the
    // same wrapped lines and the same line height. If one changes alone, the text runs out of its
    // frame.
    const SizedFont font(size);
    const QStringList lines = TraySheetView::wrap(words, font, TraySheetView::contentWidth);
    const qreal line = font.height();
    // Gaps lie only between lines: three lines of 14.5 with gaps of 3 make 43.5 + 6 = 49.5,
    // rounded up to 50.
    const qreal height = std::ceil(lines.size() * line + std::max<qsizetype>(0, lines.size() - 1) * TraySheetView::textLineSpacing);
    TrayElement e;
    e.key = std::move(key);
    e.frame = QRectF(at, QSizeF(TraySheetView::contentWidth, height));
    e.takesInput = false;
    e.paint = [lines, size, color, line](QPainter &p, const TrayPaintState &s) {
        const SizedFont font(size);
        p.setPen(color);
        qreal y = s.frame.top();
        for (const QString &l : lines) {
            font.draw(p, QRectF(s.frame.left(), y, s.frame.width(), line), Qt::AlignLeft | Qt::AlignVCenter, l);
            y += line + TraySheetView::textLineSpacing;
        }
    };
    // The unwrapped words, so that a reader does not stop at line ends.
    e.accessibleName = words;
    e.role = QAccessible::StaticText;
    sheet.children.push_back(std::move(e));
    return sheet.children.back().frame.bottom();
}

qreal buttonWidth(const SheetButton &b)
{
    // Measured in the unpressed look, so pressing a button does not change its frame. With a hint
    // the sum has to match `natural` in addButtons(), including the gap of 6.
    const ButtonLook look = BoardButtonStyle{b.kind, false}.look(false);
    const QFontMetricsF m(buttonFont());
    qreal w = look.leadingPadding + m.horizontalAdvance(b.text) + look.trailingPadding;
    if (!b.hint.isEmpty())
        w += 6 + m.horizontalAdvance(b.hint);
    return std::ceil(w);
}

// The button row, pushed to the trailing side; answers its bottom.
qreal addButtons(TrayElement &sheet, QPointF at, const QList<SheetButton> &buttons)
{
    // Laid out from the right edge backwards, so the last button in the list ends at that edge.
    // With widths of 60 and 90, the second starts 90 left of the edge and the first 90 + 8 + 60 =
    // 158 left of it.
    qreal x = at.x() + TraySheetView::contentWidth;
    for (auto it = buttons.crbegin(); it != buttons.crend(); ++it) {
        const SheetButton &b = *it;
        const qreal w = buttonWidth(b);
        x -= w;
        TrayElement e;
        e.key = b.key;
        e.frame = QRectF(x, at.y(), w, ButtonLook::height);
        // A click on the cut-off corners misses the button and falls to the sheet's surface.
        e.hitShape = continuousRoundedRect(e.frame, ButtonLook::cornerRadius);
        e.onClick = b.action;
        e.accessibleName = b.hint.isEmpty() ? b.text : b.text + QLatin1Char(' ') + b.hint;
        e.role = QAccessible::Button;
        const Kind kind = b.kind;
        if (b.hint.isEmpty()) {
            e.paint = [kind, text = b.text](QPainter &p, const TrayPaintState &s) {
                paintButton(p, s.frame, BoardButtonStyle{kind, false}.look(s.pressed), text);
            };
        } else {
            // paintButton draws one text in one colour: the fill comes from
            // the style, the two texts are drawn here.
            e.paint = [kind, text = b.text, hint = b.hint](QPainter &p, const TrayPaintState &s) {
                const ButtonLook look = BoardButtonStyle{kind, false}.look(s.pressed);
                paintButton(p, s.frame, look, QString());
                p.save();
                // Multiplied, not set: the painter may already carry the opacity of a fade, and
                // setting the look's own value would replace it.
                p.setOpacity(p.opacity() * look.opacity);
                const QFontMetricsF m(buttonFont());
                // Centres the text's height on the button: an ascent of 12 and a descent of 4 put
                // the baseline 4 below the centre.
                const qreal baseline = s.frame.center().y() + (m.ascent() - m.descent()) / 2;
                const qreal natural = look.leadingPadding + m.horizontalAdvance(text) + 6 + m.horizontalAdvance(hint)
                    + look.trailingPadding;
                // buttonWidth() rounds up, so a little room can be left over; half goes to each
                // side. A natural width of 80.4 in a frame of 81 shifts the text by 0.3.
                qreal tx = s.frame.left() + look.leadingPadding + std::max<qreal>(0, (s.frame.width() - natural) / 2);
                p.setFont(buttonFont());
                p.setPen(look.text);
                p.drawText(QPointF(tx, baseline), text);
                tx += m.horizontalAdvance(text) + 6;
                p.setPen(Theme::returnHint());
                p.drawText(QPointF(tx, baseline), hint);
                p.restore();
            };
        }
        sheet.children.push_back(std::move(e));
        x -= kButtonSpacing;
    }
    return at.y() + ButtonLook::height;
}

std::function<void()> closing(TrayController &c)
{
    // The closure is kept in elements that may outlast the controller. The QPointer turns null
    // when the controller is deleted, and the call then does nothing.
    QPointer<TrayController> controller(&c);
    return [controller] {
        if (controller)
            controller->closeSheet();
    };
}

QString capturesText(int n)
{
    return n == 1 ? QObject::tr("1 capture") : QObject::tr("%1 captures").arg(n);
}

} // namespace

// The sheet and its layer ------------------------------------------------------------------

QStringList TraySheetView::wrap(const QString &text, const SizedFont &font, qreal width)
{
    // Greedy: a word joins the line while the result fits. With a width of 100, words of 60 and 50
    // go on two lines. A single word wider than the width stands alone and is not broken. Runs of
    // spaces collapse, and empty text still gives one empty line, so callers can count on at least
    // one.
    QStringList lines;
    QString line;
    for (const QString &word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        if (line.isEmpty() || font.horizontalAdvance(longer) <= width) {
            line = longer;
            continue;
        }
        lines << line;
        line = word;
    }
    if (!line.isEmpty() || lines.isEmpty())
        lines << line;
    return lines;
}

TrayElement TraySheetView::make(TrayScene &scene, const TraySheet &sheet, QPointF topLeft)
{
    TrayElement e;
    e.key = key;
    // The height is unknown until the content is in, so it starts at 0 and is set at the end.
    e.frame = QRectF(topLeft, QSizeF(width, 0));
    e.paint = [](QPainter &p, const TrayPaintState &s) {
        const MaterialBackground background{ThemeMaterial::panel(), radius, true};
        background.paint(p, s.frame);
    };
    // A click on the sheet's own surface is taken here, not by the dim layer under it.
    e.onClick = [] {};
    const QPointF content = topLeft + QPointF(padding, padding);
    switch (sheet.kind) {
    case TraySheet::Kind::startBatch:
        StartBatchSheet::add(scene, e, content);
        break;
    case TraySheet::Kind::discardAll:
        DiscardAllSheet::add(scene, e, content);
        break;
    case TraySheet::Kind::merge:
        MergeSheet::add(scene, e, content, sheet.source);
        break;
    }
    // Only direct children are measured. The merge list counts with its viewport, and the taller
    // content inside it does not stretch the sheet. With the sheet's top at 10, the lowest child
    // ending at 200 and a padding of 20, the height is 210.
    qreal bottom = content.y();
    for (const TrayElement &child : e.children)
        bottom = std::max(bottom, child.frame.bottom());
    e.frame.setHeight(bottom + padding - topLeft.y());
    return e;
}

TrayElement TraySheetView::layer(TrayScene &scene, const TraySheet &sheet, const QString &dimKey,
                                 const QRectF &frame, qreal outlineRadius, bool atTop)
{
    TrayElement layer;
    layer.key = dimKey + QStringLiteral("/layer");
    layer.frame = frame;
    // The layer only groups and clips. The pointer goes to its children, the sheet or the dim.
    layer.takesInput = false;
    // Set before the children paint: the dim and the sheet are cut to the host's outline.
    layer.paint = [outlineRadius](QPainter &p, const TrayPaintState &s) {
        p.setClipPath(continuousRoundedRect(s.frame, outlineRadius), Qt::IntersectClip);
    };

    TrayElement dim;
    dim.key = dimKey;
    dim.frame = frame;
    dim.paint = [](QPainter &p, const TrayPaintState &s) { p.fillRect(s.frame, QColor(0, 0, 0, qRound(0.35 * 255))); };
    dim.onClick = closing(scene.controller());
    // The dim goes in before the sheet: hit testing runs through the children backwards, so the
    // sheet gets the pointer first and only a click beside it closes.
    layer.children.push_back(std::move(dim));

    // Built at y = 0 first, because centring needs the finished height. A sheet 200 high in a host
    // centred at 300 then moves down to 200. Frames and hit shapes are absolute, so the whole tree
    // has to move, not just its top element.
    TrayElement view = make(scene, sheet, QPointF(frame.center().x() - width / 2, 0));
    const qreal top = atTop ? frame.top() : frame.center().y() - view.frame.height() / 2;
    translateElement(view, QPointF(0, top));
    layer.children.push_back(std::move(view));
    return layer;
}

// Start a batch ----------------------------------------------------------------------------

QString StartBatchSheet::placeholder()
{
    return QObject::tr("Optional, e.g. Checkout bug");
}

void StartBatchSheet::add(TrayScene &scene, TrayElement &sheet, QPointF topLeft)
{
    TrayController &c = scene.controller();
    qreal y = addTitle(sheet, topLeft, QObject::tr("Start a batch")) + 10;

    const QFont labelFont = Theme::font(12);
    TrayElement label;
    label.key = TraySheetView::key + QStringLiteral("/name/label");
    label.frame = QRectF(topLeft.x(), y, TraySheetView::contentWidth, lineHeight(labelFont));
    label.takesInput = false;
    label.paint = [labelFont](QPainter &p, const TrayPaintState &s) {
        p.setFont(labelFont);
        p.setPen(Theme::secondary());
        p.drawText(s.frame, Qt::AlignLeft | Qt::AlignVCenter, QObject::tr("Name"));
    };
    y = label.frame.bottom() + 6;
    sheet.children.push_back(std::move(label));

    // The field: our fill and placeholder behind a frameless line edit, the
    // focus ring over it.
    auto *input = static_cast<StartBatchField *>(scene.keepWidget(fieldKey, [&c, &scene] {
        // The focus ring is painted by the scene, not by the line edit, so a change of focus has
        // to repaint the scene.
        auto *f = new StartBatchField(c);
        QObject::connect(f, &StartBatchField::focusChanged, &scene, qOverload<>(&QWidget::update));
        return f;
    }));
    // Written only when it differs: setText() puts the cursor at the end, and doing that on each
    // layout would throw it out of the middle of a word being typed.
    if (input->text() != c.startBatchName())
        input->setText(c.startBatchName());

    const QRectF fieldFrame(topLeft.x(), y, TraySheetView::contentWidth, fieldHeight);
    TrayElement field;
    field.key = TraySheetView::key + QStringLiteral("/name");
    field.frame = fieldFrame;
    field.takesInput = false;
    field.paint = [](QPainter &p, const TrayPaintState &s) {
        p.fillPath(continuousRoundedRect(s.frame, 7), QColor(255, 255, 255, qRound(0.08 * 255)));
    };
    // Where the typed text starts, while nothing at all is typed (a space hides it).
    if (c.startBatchName().isEmpty()) {
        TrayElement hint;
        hint.key = placeholderKey;
        // The same inset of 10 as the line edit below, so that the hint and the typed text start
        // at the same place.
        hint.frame = fieldFrame.adjusted(10, 0, -10, 0);
        hint.takesInput = false;
        hint.paint = [](QPainter &p, const TrayPaintState &s) {
            p.setFont(Theme::font(13));
            p.setPen(Theme::tertiary());
            p.drawText(s.frame, Qt::AlignLeft | Qt::AlignVCenter, placeholder());
        };
        field.children.push_back(std::move(hint));
    }
    TrayElement edit;
    edit.key = fieldKey;
    edit.frame = fieldFrame.adjusted(10, 0, -10, 0);
    edit.takesInput = false;
    edit.widget = input;
    edit.accessibleName = QObject::tr("Name");
    field.children.push_back(std::move(edit));
    TrayElement ring;
    ring.key = field.key + QStringLiteral("/ring");
    // Reaches 2 points past the field on each side. The path is drawn 1 point in with a pen 2
    // wide, so the stroke fills exactly those 2 points and leaves the field's surface free. Its
    // radius is 8, the field's 7 plus that 1 point, to stay parallel to the corner.
    ring.frame = fieldFrame.adjusted(-2, -2, 2, 2);
    ring.takesInput = false;
    // Painting may come after the line edit has been deleted, hence the guarded pointer.
    ring.paint = [input = QPointer<StartBatchField>(input)](QPainter &p, const TrayPaintState &s) {
        if (!input || !input->hasFocus())
            return;
        QColor edge = Theme::foreground();
        edge.setAlphaF(0.9);
        p.setPen(QPen(edge, 2));
        p.setBrush(Qt::NoBrush);
        p.drawPath(continuousRoundedRect(s.frame.adjusted(1, 1, -1, -1), 8));
    };
    field.children.push_back(std::move(ring));
    // Counted from the field, not from the ring, which takes 2 of these 10 points while it shows.
    y = fieldFrame.bottom() + 10;
    sheet.children.push_back(std::move(field));

    y = addText(sheet, TraySheetView::key + QStringLiteral("/text"), QPointF(topLeft.x(), y),
                QObject::tr("New captures go here until you end it or start another. Save as… uses the name."), 12,
                Theme::tertiary())
        + 10;
    addButtons(sheet, QPointF(topLeft.x(), y), buttons(c));
}

QList<SheetButton> StartBatchSheet::buttons(TrayController &c)
{
    QPointer<TrayController> controller(&c);
    // Listed from left to right. The empty last value means no hint, so addButtons() lets
    // paintButton() draw the text.
    return {{TraySheetView::key + QStringLiteral("/cancel"), QObject::tr("Cancel"), Kind::normal, closing(c), {}},
            {TraySheetView::key + QStringLiteral("/start"), QObject::tr("Start batch"), Kind::primary,
             [controller] {
                 if (controller)
                     controller->confirmStartBatch();
             },
             {}}};
}

StartBatchField::StartBatchField(TrayController &controller, QWidget *parent)
    : QLineEdit(parent), m_controller(&controller)
{
    styleTrayField(*this, Theme::font(13));
    setAccessibleName(tr("Name"));
    setText(controller.startBatchName());
    // textEdited comes from the user's typing and not from setText(). The text written by
    // StartBatchSheet::add() is therefore not sent back to the controller.
    connect(this, &QLineEdit::textEdited, this, [this](const QString &t) {
        if (m_controller)
            m_controller->setStartBatchName(t);
    });
    // The sheet has just been shown: the field takes the keyboard on the next turn.
    QTimer::singleShot(0, this, [this] { setFocus(Qt::OtherFocusReason); });
}

void StartBatchField::keyPressEvent(QKeyEvent *e)
{
    // Without a controller the field is a plain line edit, and Return and Escape have no meaning
    // of their own.
    if (!m_controller)
        return QLineEdit::keyPressEvent(e);
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Accepted first, so the key does not travel on to the parent widget. After the
        // controller's call the method returns at once and touches neither the event nor the
        // field, which the call may have done away with.
        e->accept();
        m_controller->confirmStartBatch();
        return;
    case Qt::Key_Escape:
        e->accept();
        m_controller->closeSheet();
        return;
    default:
        QLineEdit::keyPressEvent(e);
    }
}

void StartBatchField::focusInEvent(QFocusEvent *e)
{
    // The base class goes first, so the cursor and selection are up to date when listeners hear of
    // the focus.
    QLineEdit::focusInEvent(e);
    emit focusChanged();
}

void StartBatchField::focusOutEvent(QFocusEvent *e)
{
    QLineEdit::focusOutEvent(e);
    emit focusChanged();
}

// Discard all ------------------------------------------------------------------------------

QString DiscardAllSheet::title(int total)
{
    return total == 1 ? QObject::tr("Discard 1 capture?") : QObject::tr("Discard all %1 captures?").arg(total);
}

QString DiscardAllSheet::text(int unsaved)
{
    // Two pieces make one sentence: for 3 it reads "3 are" followed by " not saved…". The space at
    // the start of the second piece is the only one between them.
    return (unsaved == 1 ? QObject::tr("1 is") : QObject::tr("%1 are").arg(unsaved))
        + QObject::tr(" not saved. You can undo this for 30 seconds, or until your next capture if that comes later. "
                      "After that they are gone for good.");
}

void DiscardAllSheet::add(TrayScene &scene, TrayElement &sheet, QPointF topLeft)
{
    TrayController &c = scene.controller();
    // The title counts all captures shown, the text below only the unsaved ones, so the two
    // numbers may differ.
    qreal y = addTitle(sheet, topLeft, title(c.shownCount())) + 12;
    y = addText(sheet, TraySheetView::key + QStringLiteral("/text"), QPointF(topLeft.x(), y), text(c.unsavedCount()),
                12.5, Theme::secondary())
        + 12;
    addButtons(sheet, QPointF(topLeft.x(), y), buttons(c));
}

QList<SheetButton> DiscardAllSheet::buttons(TrayController &c)
{
    QPointer<TrayController> controller(&c);
    return {{TraySheetView::key + QStringLiteral("/cancel"), QObject::tr("Cancel"), Kind::normal, closing(c), {}},
            {TraySheetView::key + QStringLiteral("/discard"), QObject::tr("Discard all"), Kind::danger,
             [controller] {
                 if (controller)
                     controller->discardAll();
             },
             {}}};
}

// Merge ------------------------------------------------------------------------------------

QString MergeSheet::title(const TrayController &controller, const QUuid &source)
{
    // A source that can no longer be found still gives a readable title, "Merge batch into".
    const std::optional<Batch> batch = controller.batchByID(source);
    return QObject::tr("Merge %1 into").arg(batch ? controller.title(*batch) : QObject::tr("batch"));
}

qreal MergeSheet::listHeight(int targets)
{
    // Each row brings its spacing, and the one after the last is taken off again. Three rows of 30
    // with a spacing of 2 and a padding of 4 give 3 * 32 + 8 - 2 = 102. Beyond
    // rowsWithoutScrolling the height stops growing and the list scrolls.
    const int shown = std::min(targets, rowsWithoutScrolling);
    return shown * (rowHeight + rowSpacing) + 2 * listPadding - rowSpacing;
}

QString MergeSheet::rowKey(const QUuid &batch)
{
    // Made from the batch's id, not its position, so a row keeps its key when the list is rebuilt.
    // The scene compares keys between press and release, and a click would be lost if the key
    // changed.
    return listKey + QLatin1Char('/') + batch.toString(QUuid::WithoutBraces);
}

void MergeSheet::add(TrayScene &scene, TrayElement &sheet, QPointF topLeft, const QUuid &source)
{
    TrayController &c = scene.controller();
    qreal y = addTitle(sheet, topLeft, title(c, source)) + 10;

    const QList<Batch> targets = c.mergeTargets(source);
    const QRectF listFrame(topLeft.x(), y, TraySheetView::contentWidth, listHeight(int(targets.size())));
    // A sibling under the list and not its child, so it stays put while the rows scroll.
    TrayElement background;
    background.key = listKey + QStringLiteral("/background");
    background.frame = listFrame;
    background.takesInput = false;
    background.paint = [](QPainter &p, const TrayPaintState &s) {
        p.fillPath(continuousRoundedRect(s.frame, 9), QColor(0, 0, 0, qRound(0.22 * 255)));
    };
    sheet.children.push_back(std::move(background));

    TrayElement list;
    list.key = listKey;
    list.frame = listFrame;
    list.scroll = TrayScrollSpec{Qt::Vertical, true};
    // Paints nothing; it spans all rows, with the formula of listHeight() but without its cap.
    // With 8 targets where 5 fit, it is three rows and their spacings taller than the viewport.
    // Both formulas have to change together.
    TrayElement content;
    content.key = listKey + QStringLiteral("/content");
    content.frame = QRectF(listFrame.topLeft(),
                           QSizeF(listFrame.width(), targets.size() * (rowHeight + rowSpacing) + 2 * listPadding - rowSpacing));
    content.takesInput = false;
    list.children.push_back(std::move(content));

    const std::optional<QUuid> current = c.model().tray().index.currentBatchID;
    const std::optional<QUuid> choice = c.mergeChoice();
    QPointer<TrayController> controller(&c);
    qreal rowTop = listFrame.top() + listPadding;
    for (const Batch &b : targets) {
        // With no choice made the optional is empty and equals no id, so no row is marked.
        const bool chosen = choice == b.id;
        TrayElement row;
        row.key = rowKey(b.id);
        row.frame = QRectF(listFrame.left() + listPadding, rowTop, listFrame.width() - 2 * listPadding, rowHeight);
        row.paint = [chosen](QPainter &p, const TrayPaintState &s) {
            if (chosen)
                p.fillPath(continuousRoundedRect(s.frame, 7), Theme::accent());
        };
        // A copy for the handlers: `b` belongs to a list that is gone by the time of a click.
        const QUuid id = b.id;
        row.onClick = [controller, id] {
            if (controller)
                controller->setMergeChoice(id);
        };
        row.onDoubleClick = [controller, id] {
            if (!controller)
                return;
            // confirmMerge() takes no target, so the choice has to be set before it. The row
            // double-clicked is then the one merged into, whatever was chosen earlier.
            controller->setMergeChoice(id);
            controller->confirmMerge();
        };
        const QString name = c.title(b);
        const QString count = capturesText(int(c.tiles(b).size()));
        row.accessibleName = name + QStringLiteral(", ") + count;
        row.role = QAccessible::Button;
        row.state.selected = chosen;

        const QFont nameFont = Theme::font(13, chosen ? QFont::DemiBold : QFont::Medium);
        const QFont countFont = Theme::font(12);
        // The right end of the room for words. It starts 10 inside the row and moves left past the
        // tag of the current batch, if there is one, plus a gap of 8.
        qreal right = row.frame.right() - 10;
        if (b.id == current) {
            const QSizeF tag = TrayComponents::currentTagSize();
            TrayElement t = TrayComponents::currentTag(row.key + QStringLiteral("/current"),
                                                       QPointF(right - tag.width(), row.frame.center().y() - tag.height() / 2),
                                                       QColor(255, 255, 255, qRound((chosen ? 0.5 : 0.28) * 255)),
                                                       Theme::foreground());
            t.takesInput = false;
            right = t.frame.left() - 8;
            row.children.push_back(std::move(t));
        }
        const qreal countW = std::ceil(MonoDigits::width(count, countFont));
        const qreal nameLeft = row.frame.left() + 10;
        // The name gets its natural width or what the count and its gap of 8 leave over. With 200
        // points of room and a count of 60, it is cut at 132. A room too small gives 0, not a
        // negative width.
        const qreal nameW = std::max<qreal>(0, std::min(std::ceil(QFontMetricsF(nameFont).horizontalAdvance(name)),
                                                        right - countW - 8 - nameLeft));
        TrayElement words;
        words.key = row.key + QStringLiteral("/text");
        words.frame = QRectF(nameLeft, row.frame.top(), std::max<qreal>(0, right - nameLeft), rowHeight);
        words.takesInput = false;
        const QColor countColor = chosen ? QColor(255, 255, 255, qRound(0.75 * 255)) : Theme::tertiary();
        words.paint = [name, count, nameFont, countFont, nameW, countColor](QPainter &p, const TrayPaintState &s) {
            p.setFont(nameFont);
            p.setPen(Theme::foreground());
            p.drawText(QRectF(s.frame.left(), s.frame.top(), nameW, s.frame.height()), Qt::AlignLeft | Qt::AlignVCenter,
                       QFontMetricsF(nameFont).elidedText(name, Qt::ElideRight, nameW + 0.5));
            const QFontMetricsF m(countFont);
            p.setPen(countColor);
            // The count follows the name directly instead of standing at the right edge. It uses
            // the same nameW the name was cut to, so the two cannot overlap.
            MonoDigits::draw(p, QPointF(s.frame.left() + nameW + 8, s.frame.center().y() + (m.ascent() - m.descent()) / 2),
                             count, countFont);
        };
        row.children.push_back(std::move(words));
        list.children.push_back(std::move(row));
        rowTop += rowHeight + rowSpacing;
    }
    // From the viewport's bottom, not from rowTop, which runs past it when the list scrolls.
    y = listFrame.bottom() + 10;
    sheet.children.push_back(std::move(list));

    y = addText(sheet, TraySheetView::key + QStringLiteral("/text"), QPointF(topLeft.x(), y),
                QObject::tr("↑↓ choose, ↩ merge. Captures keep their order and step numbers renumber; the named batch "
                            "keeps its name."),
                12, Theme::tertiary())
        + 10;
    addButtons(sheet, QPointF(topLeft.x(), y), buttons(c));
}

QList<SheetButton> MergeSheet::buttons(TrayController &c)
{
    QPointer<TrayController> controller(&c);
    return {{TraySheetView::key + QStringLiteral("/cancel"), QObject::tr("Cancel"), Kind::normal, closing(c), {}},
            {TraySheetView::key + QStringLiteral("/merge"), QObject::tr("Merge"), Kind::primary,
             [controller] {
                 // Merges into the choice kept by the controller; the button knows no target
                 // itself.
                 if (controller)
                     controller->confirmMerge();
             },
             QStringLiteral("↩")}};
}
