/*
 * Turns keys and pointer presses into edits of m_model, and paints the lines its owner lays out
 * for the resulting text. A change goes through changed(): onTextChanged lets the owner lay the
 * text out and answer with setPlacement and updateCaret, then updateChanged repaints what differs
 * from m_drawn, and onEdited comes last. setPlacement does not move the caret, so updateCaret has
 * to follow it. Positions count UTF-16 units, layout geometry is in the editor's bounds, and
 * painting is in widget points; toBounds and boundsToWidget convert between the last two.
 */
#include "review/canvas/labeltextview.h"

#include "model/marklook.h"
#include "ui/mainthread.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include <chrono>
#include <cmath>
#include <utility>

using namespace std::chrono_literals;

namespace {

// Each phase lasts this long, so a full cycle of caret on and caret off takes 1060 ms.
constexpr Duration kBlinkInterval = 530ms;

// The caret: a child filled with the caret colour over its exact rectangle,
// which is finer than a widget's whole points.
class CaretView : public QWidget
{
public:
    explicit CaretView(QWidget *parent)
        : QWidget(parent)
    {
        // A press that lands on the caret has to reach the text view beneath it, which places the
        // insertion point.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    // Kept beside the widget's geometry because that is rounded outwards to whole points and loses
    // the fraction.
    QRectF exact;  // in the parent's coordinates
    QColor colour = Qt::white;
    double alpha = 1;

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Zero is the off phase of the blink: the widget stays shown and paints nothing, which is
        // why caretShown asks about both.
        if (alpha <= 0)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor c = colour;
        // Multiplied rather than replaced, so a caret colour that is itself translucent stays so
        // in the on phase.
        c.setAlphaF(float(c.alphaF() * alpha));
        // The painter starts at this widget's corner. An exact rectangle from x 10.4 to 12.4 gives
        // a widget from 10 to 13, and the fill then begins at 0.4 inside it, with antialiasing
        // softening both edges.
        p.fillRect(exact.translated(-QPointF(pos())), c);
    }
};

// The cast holds because m_caret is set once, in the constructor, to a CaretView; the header knows
// it only as a QWidget.
CaretView *caretOf(QWidget *w) { return static_cast<CaretView *>(w); }

// Decides whether a key's text may be typed. Tab carries a control character and is refused; the
// surrogate halves of an emoji are in another category and pass.
bool isPrintable(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

} // namespace

LabelTextView::LabelTextView(Clock &clock, QWidget *parent)
    : QWidget(parent)
    , m_clock(clock)
    , m_caret(new CaretView(this))
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    // What is drawn stays put when the view grows or shrinks with its text:
    // only the part uncovered is repainted then, the rest as it changes.
    setAttribute(Qt::WA_StaticContents);
    setCursor(Qt::IBeamCursor);
    setCaretColor(Qt::white);
}

LabelTextView::~LabelTextView()
{
    // The clock is held by reference and must outlive the view. The timer callback also holds a
    // QPointer, so a late call finds null instead of a dead view.
    m_blink.cancel();
}

// clearPreedit stands first in the condition so that it runs with or without focus. The input
// method is shared by the whole application, so it is reset only while this view has the focus.
void LabelTextView::stop()
{
    m_blink.cancel();
    m_caret->hide();
    // What an input method still composes is not text: it goes with the edit.
    if (clearPreedit() && hasFocus())
        QGuiApplication::inputMethod()->reset();
}

void LabelTextView::setCaretColor(const QColor &colour)
{
    // The selection and the composing text's underline take it too.
    if (colour != m_caretColor && (m_model.hasSelection() || isComposing()))
        updateAll();
    // Set after the comparison above, which needs the old colour. update() only schedules a paint,
    // so the repaint already asked for uses the new one.
    m_caretColor = colour;
    caretOf(m_caret)->colour = colour;
    m_caret->update();
}

void LabelTextView::setText(const QString &text)
{
    // Composing text belongs to the old text's insertion point, so it goes first. onTextChanged is
    // not called here: the caller lays out the new text itself.
    clearPreedit();
    m_model.setText(text);
    m_goalX.reset();
    updateAll();
}

void LabelTextView::setPlacement(const LabelEditorLayout::Placement &placement)
{
    // Stored before the geometry changes, because frameRect and viewScale read it for each
    // conversion that follows.
    m_placement = placement;
    lineHeight = placement.lineHeight;
    caretWidth = placement.caretWidth;
    caretHeight = placement.caretHeight;
    setCaretColor(placement.colour);
    // Rounds outwards so that no edge is cut off: a frame from 10.3 to 50.6 gives a widget from 10
    // to 51. The lost 0.3 comes back as the offset in toBounds, boundsToWidget and paintEvent.
    setGeometry(placement.frame.toQt().toAlignedRect());
    // Comes after setGeometry, since selection and underline rectangles are measured from the
    // widget's new position.
    updateChanged();
}

QRectF LabelTextView::frameRect() const
{
    return m_placement ? m_placement->frame.toQt() : QRectF(geometry());
}

double LabelTextView::viewScale() const
{
    // Written as a negation so that a NaN width falls back to 1 as zero does. Bounds 200 wide in a
    // frame 300 wide give a scale of 1.5.
    if (!m_placement || !(m_placement->bounds.width > 0))
        return 1;
    return m_placement->frame.width() / m_placement->bounds.width;
}

QPointF LabelTextView::toBounds(QPointF widgetPoint) const
{
    // The part of a point lost when the frame was rounded to the widget. With the frame at 10.4,
    // the widget at 10 and a scale of 2, a press at x 20.4 is (20.4 - 0.4) / 2 = 10 in the bounds.
    const QPointF offset = frameRect().topLeft() - QPointF(pos());
    return (widgetPoint - offset) / viewScale();
}

QRectF LabelTextView::boundsToWidget(const QRectF &r) const
{
    const double v = viewScale();
    const QPointF offset = frameRect().topLeft() - QPointF(pos());
    return {offset + r.topLeft() * v, r.size() * v};
}

// --- positions ---

qsizetype LabelTextView::lineOf(qsizetype position) const
{
    if (!m_placement)
        return 0;
    qsizetype found = 0;
    for (qsizetype i = 0; i < m_placement->lines.size(); ++i) {
        if (m_placement->lines[i].start <= position)
            found = i;
    }
    return found;
}

double LabelTextView::xOf(qsizetype position) const
{
    if (!m_placement || m_placement->lines.isEmpty())
        return 0;
    const LabelEditorLayout::Line &line = m_placement->lines[lineOf(position)];
    return line.baseline.x + line.text.carets.caretX(position - line.start);
}

qsizetype LabelTextView::positionAt(QPointF at) const
{
    if (!m_placement || m_placement->lines.isEmpty())
        return 0;
    const QList<LabelEditorLayout::Line> &lines = m_placement->lines;
    qsizetype index = 0;
    double best = std::numeric_limits<double>::infinity();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const double top = lines[i].top;
        // Zero inside the line, otherwise the gap to its nearer edge, so points above the first
        // line or below the last still find a line.
        const double distance = at.y() < top ? top - at.y() : std::max(0.0, at.y() - (top + lines[i].height));
        // Strict, so a tie keeps the earlier line: with lines from 0 to 20 and 20 to 40, y 20
        // belongs to the first.
        if (distance < best) {
            best = distance;
            index = i;
        }
    }
    const LabelEditorLayout::Line &line = lines[index];
    const QString shown = shownText();
    // The line's own layout says which position a point stands for.
    const qsizetype local = line.text.carets.positionAt(at.x() - line.baseline.x);
    // The clamp keeps the result on the chosen line. At a wrap, the end of this line equals the
    // start of the next and lineOf would show the caret there, hence the step back below; an empty
    // line is left alone.
    qsizetype position = LabelEditModel::snapped(shown, line.start + std::clamp<qsizetype>(local, 0, line.length));
    // A wrapped line's last stop is the next line's start.
    if (position == line.end() && index + 1 < lines.size() && lines[index + 1].start == position && position > line.start)
        position = LabelEditModel::previousCharacter(shown, position);
    return position;
}

QList<QRectF> LabelTextView::rangeRects(qsizetype from, qsizetype to, bool lineBreaks) const
{
    QList<QRectF> rects;
    if (!m_placement)
        return rects;
    for (const LabelEditorLayout::Line &line : m_placement->lines) {
        const qsizetype a = std::max(from, line.start);
        const qsizetype b = std::min(to, line.end());
        // A selected line break shows as a sliver after the line's end.
        const bool breakSelected = lineBreaks && to > line.end() && from <= line.end();
        // Nothing of this line is covered when a exceeds b. When they are equal only a selected
        // break counts: on a line from 0 to 5, the range 5 to 6 draws just the sliver, so a
        // selected blank line can be seen.
        if (a > b || (a == b && !breakSelected))
            continue;
        const AnnotationRenderer::LineCarets &carets = line.text.carets;
        for (const auto &[left, right] : carets.spans(a - line.start, b - line.start))
            rects.append(QRectF(line.baseline.x + left, line.top, right - left, line.height));
        if (breakSelected) {
            // After the end in the line's own direction.
            const double end = line.baseline.x + carets.caretX(line.length);
            const double sliver = m_placement->font.size / 4;
            // The end stop lying left of the start stop means the line reads right to left. An
            // empty line has both at one place and counts as left to right.
            const bool rightToLeft = carets.caretX(line.length) < carets.caretX(0);
            rects.append(QRectF(rightToLeft ? end - sliver : end, line.top, sliver, line.height));
        }
    }
    return rects;
}

// --- the caret ---

void LabelTextView::updateCaret()
{
    if (!m_placement || m_placement->lines.isEmpty())
        return;
    // Taken in the shown text rather than the model's, so that the caret can stand inside
    // composing text.
    const qsizetype cursor = shownCursor();
    const LabelEditorLayout::Line &line = m_placement->lines[lineOf(cursor)];
    const double x = xOf(cursor);
    double h = line.height * 0.93;
    if (caretHeight > 0)
        h = caretHeight;
    else if (lineHeight > 0)
        h = lineHeight * 0.93;
    // Set two thirds of its own width to the right of the position, so a caret 2 wide starts about
    // 1.33 after it. This rectangle stays in the bounds; only the child gets widget points.
    m_caretRect = QRectF(x + caretWidth / 1.5, line.top + (line.height - h) / 2, caretWidth, h);
    const QRectF shown = boundsToWidget(m_caretRect);
    caretOf(m_caret)->exact = shown;
    m_caret->setGeometry(shown.toAlignedRect());
    m_caret->setVisible(wantsCaret());
    m_caret->update();
    // Typing or moving starts the on phase again, so the caret does not vanish while it is being
    // moved.
    restartBlink();
    // Candidate windows of input methods sit at the caret.
    updateMicroFocus(Qt::ImQueryInput);
}

void LabelTextView::restartBlink()
{
    // Without this the earlier chain of ticks would go on beside the new one and the caret would
    // flicker unevenly.
    m_blink.cancel();
    if (!wantsCaret())
        return;
    caretOf(m_caret)->alpha = 1;
    m_caret->update();
    QPointer<LabelTextView> self(this);
    m_blink = m_clock.schedule(kBlinkInterval, [self] {
        if (self)
            self->blinkTick();
    });
}

void LabelTextView::blinkTick()
{
    UI_ASSERT_MAIN_THREAD();
    CaretView *caret = caretOf(m_caret);
    caret->alpha = caret->alpha > 0 ? 0 : 1;
    caret->update();
    QPointer<LabelTextView> self(this);
    // Each tick arranges the next, so the blink runs until m_blink is cancelled.
    m_blink = m_clock.schedule(kBlinkInterval, [self] {
        if (self)
            self->blinkTick();
    });
}

bool LabelTextView::caretShown() const
{
    // isHidden reports the view's own choice to hide the caret; isVisible would also be false
    // whenever a parent is not on screen.
    return !m_caret->isHidden() && caretOf(m_caret)->alpha > 0;
}

// --- editing ---

void LabelTextView::changed(bool text)
{
    // Edits pass their model result here, so an undo that changes nothing takes the second path.
    // The first path does not place the caret itself, because the old lines no longer fit the new
    // text.
    if (text)
        onTextChanged();  // lays the editor out again and places the caret
    else
        updateCaret();
    // Runs after the layout, so new lines, selection and underline are compared together with what
    // was last drawn.
    updateChanged();
    onEdited();
}

void LabelTextView::moveVertically(int lines, bool extend)
{
    if (!m_placement || m_placement->lines.isEmpty())
        return;
    const qsizetype from = lineOf(m_model.cursor());
    const qsizetype to = from + lines;
    // Going up from the first line moves to the start of the text, and going down from the last
    // moves to its end.
    if (to < 0) {
        m_model.moveTo(0, extend);
        return;
    }
    if (to >= m_placement->lines.size()) {
        m_model.moveTo(text().size(), extend);
        return;
    }
    // Passing a short line must not lose the column: from x 80 through a line only 30 wide, the
    // caret stands at 30 and returns to 80 on the next long line. keyPressEvent and the pointer
    // clear the goal on other moves.
    const double x = m_goalX.value_or(xOf(m_model.cursor()));
    const LabelEditorLayout::Line &target = m_placement->lines[to];
    // Half the line's height down, well clear of the edges where positionAt could choose a
    // neighbour.
    m_model.moveTo(positionAt(QPointF(x, target.top + target.height / 2)), extend);
    m_goalX = x;
}

void LabelTextView::moveToLineEdge(bool end, bool extend)
{
    if (!m_placement || m_placement->lines.isEmpty())
        return;
    const LabelEditorLayout::Line &line = m_placement->lines[lineOf(m_model.cursor())];
    qsizetype to = end ? line.end() : line.start;
    // The end of a wrapped line stands before the space it broke on.
    if (end && to < text().size() && text().at(to) != u'\n' && to > line.start)
        to = LabelEditModel::previousCharacter(text(), to);
    m_model.moveTo(to, extend);
}

void LabelTextView::moveBeside(bool right, bool extend)
{
    const auto logically = [&] {
        if (right)
            m_model.moveRight(false, extend);
        else
            m_model.moveLeft(false, extend);
    };
    // Without a layout there is no visual order to follow, so the move falls back to reading
    // order.
    if (!m_placement || m_placement->lines.isEmpty()) {
        logically();
        return;
    }
    const QList<LabelEditorLayout::Line> &lines = m_placement->lines;
    const qsizetype index = lineOf(m_model.cursor());
    const AnnotationRenderer::LineCarets &carets = lines[index].text.carets;
    // The way the key goes, in the line's reading order.
    const bool forward = right != carets.rightToLeft();
    // Collapsing uses up the key: the caret goes to one side of the selection and takes no further
    // step.
    if (m_model.hasSelection() && !extend) {
        const qsizetype start = m_model.selectionStart();
        const qsizetype end = m_model.selectionEnd();
        // On one line the side the caret shows on; across lines, or where
        // both sides show at one place, the side the key reads towards.
        qsizetype side = forward ? end : start;
        // With start at x 40 and end at 90, Right picks the end and Left the start. Where the text
        // runs right to left and start is at 90, Right picks the start, which is still the
        // right-hand side.
        if (lineOf(start) == lineOf(end) && xOf(start) != xOf(end))
            side = (xOf(start) < xOf(end)) == right ? end : start;
        m_model.moveTo(side, false);
        return;
    }
    const qsizetype local = m_model.cursor() - lines[index].start;
    // A cursor that is not among the line's visual stops has no neighbour to look up there, so it
    // moves in reading order instead.
    if (!carets.visualOrder().contains(local)) {
        logically();
        return;
    }
    if (const std::optional<qsizetype> next = carets.beside(local, right)) {
        m_model.moveTo(lines[index].start + *next, extend);
        return;
    }
    // Reached when the line has no stop further that way. Right leads to the next line from a
    // left-to-right line and to the previous one from a right-to-left line; past the first or last
    // line the caret stays.
    const qsizetype to = index + (forward ? 1 : -1);
    if (to < 0 || to >= lines.size())
        return;
    // The next line's start, or the previous line's end, wherever that line
    // reading its own way has it.
    const AnnotationRenderer::LineCarets &target = lines[to].text.carets;
    // The visual order runs from left to right, so its back is the right end. Going forward enters
    // a left-to-right line at the left and a right-to-left line at the right; going back is the
    // mirror of that.
    const bool rightEnd = forward == target.rightToLeft();
    const QList<qsizetype> &order = target.visualOrder();
    m_model.moveTo(lines[to].start + (rightEnd ? order.back() : order.front()), extend);
}

bool LabelTextView::isEditingKey(const QKeyEvent &event) const
{
    // Shift is left out of the mask, so Ctrl+Shift+Z is judged as Ctrl+Z and Shift+letter as plain
    // typing.
    const Qt::KeyboardModifiers mods = event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (mods == Qt::NoModifier)
        return true;
    // Combinations with Alt or Meta stay with the window's shortcuts.
    if (mods != Qt::ControlModifier)
        return false;
    switch (event.key()) {
    case Qt::Key_Z: case Qt::Key_Y: case Qt::Key_A: case Qt::Key_C: case Qt::Key_X: case Qt::Key_V:
    case Qt::Key_Left: case Qt::Key_Right: case Qt::Key_Home: case Qt::Key_End:
    case Qt::Key_Backspace: case Qt::Key_Delete: case Qt::Key_Return: case Qt::Key_Enter:
        return true;
    default:
        return false;
    }
}

bool LabelTextView::event(QEvent *event)
{
    // Shortcuts of the window must not take the editor's keys.
    if (event->type() == QEvent::ShortcutOverride && isEditingKey(*static_cast<QKeyEvent *>(event))) {
        // Accepting the override makes Qt deliver the key as an ordinary key press instead of
        // triggering a shortcut, so a window shortcut on a single letter does not fire while
        // typing.
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

bool LabelTextView::focusNextPrevChild(bool)
{
    // Refusing the focus change lets Qt pass Tab on to keyPressEvent, where its control character
    // is not inserted.
    return false;  // Tab stays in the editor
}

void LabelTextView::keyPressEvent(QKeyEvent *event)
{
    UI_ASSERT_MAIN_THREAD();
    // Accepted even when the key does nothing here, so that it does not travel on to the parent.
    event->accept();
    const int key = event->key();
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const bool isReturn = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (key == Qt::Key_Escape || (ctrl && isReturn)) {
        onFinish();  // may end this editor: nothing of it is touched after
        return;
    }
    settlePreedit();
    if (key != Qt::Key_Up && key != Qt::Key_Down)
        m_goalX.reset();

    if (event->matches(QKeySequence::Undo)) {
        changed(m_model.undo());
        return;
    }
    if (event->matches(QKeySequence::Redo)) {
        changed(m_model.redo());
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        m_model.selectAll();
        changed(false);
        return;
    }
    // Standard sequences are matched before the switch because some share its keys: where
    // Shift+Delete means Cut, the switch would only delete.
    if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::Cut)) {
        // An empty selection leaves the clipboard as it was. The copy comes before the cut, which
        // removes the selected text.
        if (m_model.hasSelection())
            QGuiApplication::clipboard()->setText(m_model.selectedText());
        if (event->matches(QKeySequence::Cut))
            changed(m_model.cut());
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        // Plain text only; the line breaks of other systems become ours.
        QString pasted = QGuiApplication::clipboard()->text();
        // The pair is replaced first: with single returns first, "a\r\nb" would become two line
        // breaks instead of one.
        pasted.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
        if (!pasted.isEmpty())
            changed(m_model.paste(pasted));
        return;
    }

    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        changed(m_model.insert(QStringLiteral("\n")));
        return;
    case Qt::Key_Backspace:
        changed(m_model.deleteBackward(ctrl));
        return;
    case Qt::Key_Delete:
        changed(m_model.deleteForward(ctrl));
        return;
    case Qt::Key_Left:
    case Qt::Key_Right:
        // Words go in reading order, characters the way the caret shows.
        if (ctrl && key == Qt::Key_Left)
            m_model.moveLeft(true, shift);
        else if (ctrl)
            m_model.moveRight(true, shift);
        else
            moveBeside(key == Qt::Key_Right, shift);
        changed(false);
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
        moveVertically(key == Qt::Key_Up ? -1 : 1, shift);
        changed(false);
        return;
    case Qt::Key_Home:
    case Qt::Key_End:
        if (ctrl)
            m_model.moveTo(key == Qt::Key_Home ? 0 : text().size(), shift);
        else
            moveToLineEdge(key == Qt::Key_End, shift);
        changed(false);
        return;
    default:
        break;
    }
    // Function keys have empty text and are ignored here too. Ctrl and Meta combinations that
    // matched nothing above are not typed.
    if (!(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) && isPrintable(event->text()))
        changed(m_model.insert(event->text()));
}

// --- the pointer ---

void LabelTextView::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    // Comes before the press is turned into a position, because committing composing text can
    // change the lines the point is tested against.
    settlePreedit();
    setFocus(Qt::MouseFocusReason);
    m_goalX.reset();
    m_model.moveTo(positionAt(toBounds(event->position())), event->modifiers() & Qt::ShiftModifier);
    m_dragging = true;
    changed(false);
}

void LabelTextView::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    if (!m_dragging)
        return;
    // Qt keeps sending moves while the button is held, even from outside the widget, and
    // positionAt then takes the nearest line.
    m_model.moveTo(positionAt(toBounds(event->position())), true);
    changed(false);
}

void LabelTextView::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    settlePreedit();
    m_model.selectWord(positionAt(toBounds(event->position())));
    // The button is still down after a double click; a small move before its release would
    // otherwise replace the word selection with a drag.
    m_dragging = false;
    changed(false);
}

void LabelTextView::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    m_dragging = false;
}

// --- drawing ---

LabelTextView::Drawn LabelTextView::drawnNow() const
{
    // The selection is left out while composing, by the same test as in paintEvent. If the two
    // differed, updateChanged would compare something other than what is painted.
    Drawn drawn{m_placement, {}, preeditUnderline()};
    if (m_model.hasSelection() && !isComposing()) {
        for (const QRectF &r : rangeRects(m_model.selectionStart(), m_model.selectionEnd(), true))
            drawn.selection.append(boundsToWidget(r));
    }
    return drawn;
}

void LabelTextView::updateAll()
{
    // Recorded here as well, so that the next updateChanged compares with this state and not an
    // older one.
    m_drawn = drawnNow();
    update();
}

namespace {

// Black or white, whichever contrasts more with `colour`.
QColor selectedLetterColour(const QColor &colour)
{
    // The mask drops alpha. Black wins from a luminance of about 0.18: there the ratios are 4.6
    // against black and 4.57 against white, while at 0.17 they are 4.4 and 4.77.
    const double l = MarkColor::luminance(colour.rgb() & 0xFFFFFF);
    // Contrast ratios (lighter + 0.05) / (darker + 0.05) against black and white.
    return (l + 0.05) / 0.05 >= 1.05 / (l + 0.05) ? QColor(Qt::black) : QColor(Qt::white);
}

double editorScaleOf(const LabelEditorLayout::Placement &p)
{
    // The same measure as viewScale, but for a given placement, so the old and new ones can be
    // compared.
    return p.bounds.width > 0 ? p.frame.width() / p.bounds.width : 1;
}

QRectF lineInkOf(const LabelEditorLayout::Line &line)
{
    const QRectF ink = line.text.inkBounds();
    return ink.isNull() ? ink : ink.translated(line.baseline.toQt());
}

} // namespace

void LabelTextView::updateChanged()
{
    // The old state is handed out as the new one is stored, so the record is up to date on each
    // way out of this method.
    const Drawn before = std::exchange(m_drawn, drawnNow());
    const std::optional<LabelEditorLayout::Placement> &a = before.placement;
    const std::optional<LabelEditorLayout::Placement> &b = m_drawn.placement;
    if (!a || !b) {
        if (a || b)
            update();
        return;
    }
    // Moved, zoomed or recoloured: all of it.
    if (!(a->frame.origin == b->frame.origin) || editorScaleOf(*a) != editorScaleOf(*b) || a->colour != b->colour) {
        update();
        return;
    }
    // Both states now share origin and scale, so one conversion serves old and new areas. A frame
    // that merely grew while typing also gets here.
    QRegion dirty;
    // Anti-aliasing reaches a pixel past an outline's bounds.
    const auto add = [&](const QRectF &inBounds) {
        // A span from 10.4 to 20.2 rounds out to 10 to 21 and is widened to 8 to 23.
        if (!inBounds.isNull())
            dirty += boundsToWidget(inBounds).toAlignedRect().adjusted(-2, -2, 2, 2);
    };
    const qsizetype lines = std::max(a->lines.size(), b->lines.size());
    for (qsizetype i = 0; i < lines; ++i) {
        // A line present on one side only has just appeared or gone; its ink has to be painted or
        // erased.
        if (i >= a->lines.size() || i >= b->lines.size()) {
            add(lineInkOf(i < a->lines.size() ? a->lines[i] : b->lines[i]));
            continue;
        }
        const LabelEditorLayout::Line &was = a->lines[i];
        const LabelEditorLayout::Line &is = b->lines[i];
        // A line that moved leaves its old place and fills a new one, so both are repainted. One
        // that stayed put repaints only where its glyphs differ.
        if (!(was.baseline == is.baseline)) {
            add(lineInkOf(was));
            add(lineInkOf(is));
        } else if (const std::optional<QRectF> changed = GlyphLineCache::changedArea(was.text, is.text)) {
            add(changed->translated(is.baseline.toQt()));
        }
    }
    // These rectangles are already in widget points and must not go through boundsToWidget again.
    for (const auto &[old, now] : {std::pair{&before.selection, &m_drawn.selection},
                                   std::pair{&before.underline, &m_drawn.underline}}) {
        if (*old == *now)
            continue;
        for (const QList<QRectF> *rects : std::initializer_list<const QList<QRectF> *>{old, now})
            for (const QRectF &r : *rects)
                dirty += r.toAlignedRect().adjusted(-1, -1, 1, 1);
    }
    if (!dirty.isEmpty())
        update(dirty);
}

void LabelTextView::paintEvent(QPaintEvent *)
{
    if (!m_placement)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double v = viewScale();
    // The same mapping as boundsToWidget, so what follows is drawn in the bounds and still matches
    // the areas updateChanged marks.
    p.translate(frameRect().topLeft() - QPointF(pos()));
    p.scale(v, v);
    // The selection shows inverted, so that it shows whatever the letters'
    // colour: filled with that colour, its letters in black or white,
    // whichever stands out more from it.
    QList<QRectF> selected;
    if (m_model.hasSelection() && !isComposing())
        selected = rangeRects(m_model.selectionStart(), m_model.selectionEnd(), true);
    // Painted in three layers: the fill, the letters in their usual colour, then the selected
    // letters again in the inverse colour, clipped to the fill.
    for (const QRectF &r : std::as_const(selected))
        p.fillRect(r, m_caretColor);
    const QList<LabelEditorLayout::Line> &lines = m_placement->lines;
    for (qsizetype i = 0; i < lines.size(); ++i)
        m_lineCache.draw(p, lines[i].text, lines[i].baseline, i);
    m_lineCache.keep(lines.size());
    if (!selected.isEmpty()) {
        const QColor inverse = selectedLetterColour(m_caretColor);
        for (const LabelEditorLayout::Line &line : lines) {
            QPainterPath area;
            for (const QRectF &r : std::as_const(selected)) {
                // Strict on both sides, so a rectangle from 20 to 40 does not count for a line
                // from 0 to 20 that merely touches it.
                if (r.top() < line.top + line.height && r.bottom() > line.top)
                    area.addRect(r);
            }
            if (area.isEmpty() || line.text.glyphs.isEmpty())
                continue;
            const QPointF baseline = line.baseline.toQt();
            // Glyph outlines are measured from the baseline, so the area is moved into those
            // coordinates, and only outlines reaching it are asked for.
            const QPainterPath glyphs =
                GlyphLineCache::outlinesReaching(line.text.glyphs, area.boundingRect().translated(-baseline));
            p.save();
            // Set before the translation, because the area is in the bounds while the glyphs are
            // relative to the baseline. save and restore keep both from reaching the next line.
            p.setClipPath(area, Qt::IntersectClip);
            p.translate(baseline);
            p.fillPath(glyphs, inverse);
            p.restore();
        }
    }
    // In whole widget points, so that the line is crisp at any zoom.
    p.resetTransform();
    for (const QRectF &r : preeditUnderline())
        p.fillRect(r, m_caretColor);
}
