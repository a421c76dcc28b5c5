#pragma once

#include "platform/clock.h"
#include "review/canvas/glyphlinecache.h"
#include "review/canvas/labeleditmodel.h"
#include "review/canvas/labeleditorlayout.h"

#include <QColor>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>

class QPainter;

// The in-place text editor laid over the review canvas: it keeps the text in
// a `LabelEditModel`, draws the lines the canvas lays out for it (the
// renderer's own glyphs, scaled by the view scale) with the selection, and
// shows its own blinking caret, a child filled with `caretColor`. Escape and
// Ctrl+Return end the edit through `onFinish`; every other key edits.
class LabelTextView : public QWidget
{
    Q_OBJECT

public:
    // The blink runs on `clock`.
    explicit LabelTextView(Clock &clock, QWidget *parent = nullptr);
    ~LabelTextView() override;

    // Called to end the edit (Escape, Ctrl+Return, Ctrl+Enter).
    std::function<void()> onFinish = [] {};
    // The text changed: the owner lays the editor out again.
    std::function<void()> onTextChanged = [] {};
    // A key edited the text or moved the insertion point, after the layout.
    std::function<void()> onEdited = [] {};

    double lineHeight = 0;  // canvas pixels
    double caretHeight = 0;
    double caretWidth = 2;
    [[nodiscard]] QColor caretColor() const { return m_caretColor; }
    void setCaretColor(const QColor &colour);
    [[nodiscard]] QWidget *caret() const { return m_caret; }

    [[nodiscard]] const LabelEditModel &model() const { return m_model; }
    [[nodiscard]] const QString &text() const { return m_model.text(); }
    // A new text, the insertion point at its end.
    void setText(const QString &text);

    // An input method's composing (pre-edit) text: shown at the insertion
    // point, in place of a selection, and underlined, but not text until the
    // input method commits it (then it is typed, one undo step with the
    // typing around it).
    [[nodiscard]] bool isComposing() const { return !m_preedit.isEmpty(); }
    [[nodiscard]] const QString &preedit() const { return m_preedit; }
    // Where the composing text stands in `shownText`.
    [[nodiscard]] qsizetype preeditStart() const { return m_model.selectionStart(); }
    // The text as laid out and drawn: the typed text with the composing text
    // in place.
    [[nodiscard]] QString shownText() const;

    // The lines laid out for the current text, and the editor's exact frame
    // (view points); the widget covers it rounded outwards.
    void setPlacement(const LabelEditorLayout::Placement &placement);
    [[nodiscard]] const std::optional<LabelEditorLayout::Placement> &placement() const { return m_placement; }
    [[nodiscard]] QRectF frameRect() const;
    [[nodiscard]] double viewScale() const;

    // Places the caret at the insertion point, then restarts the blink.
    void updateCaret();
    void restartBlink();
    // The caret in the editor's bounds (canvas pixels); empty before a layout.
    [[nodiscard]] QRectF caretRect() const { return m_caretRect; }
    [[nodiscard]] bool caretShown() const;
    [[nodiscard]] bool isBlinking() const { return m_blink.isPending(); }

    // The position (UTF-16 units of `shownText`) nearest a point in the bounds.
    [[nodiscard]] qsizetype positionAt(QPointF bounds) const;
    // The x of a position on its line, in the bounds.
    [[nodiscard]] double xOf(qsizetype position) const;
    // The line a position stands on (the next line's start belongs to it).
    [[nodiscard]] qsizetype lineOf(qsizetype position) const;
    // Where the characters from `from` up to `to` are drawn, in the bounds: a
    // rectangle for each stretch of a line they cover (more than one where
    // directions mix), with a sliver after each line break among them when
    // `lineBreaks`.
    [[nodiscard]] QList<QRectF> rangeRects(qsizetype from, qsizetype to, bool lineBreaks) const;

    // Stops the blink and drops a composing text; the owner then deletes the
    // view.
    void stop();

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    // The text changed (true) or only the selection.
    void changed(bool text);
    [[nodiscard]] QPointF toBounds(QPointF widgetPoint) const;
    [[nodiscard]] QRectF boundsToWidget(const QRectF &r) const;
    void moveVertically(int lines, bool extend);
    void moveToLineEdge(bool end, bool extend);
    // Left or Right: to the caret place beside the insertion point on its
    // line, on at the line's end to the neighbouring line's end nearest it
    // in the line's reading order; without `extend` a selection collapses to
    // its side that way.
    void moveBeside(bool right, bool extend);
    void blinkTick();
    [[nodiscard]] bool isEditingKey(const QKeyEvent &event) const;
    // The insertion point in `shownText`, and whether the caret is wanted there.
    [[nodiscard]] qsizetype shownCursor() const;
    [[nodiscard]] bool wantsCaret() const;
    // Before a key or a press acts on the text: the input method is asked to
    // commit what it composes; whatever it leaves is dropped.
    void settlePreedit();
    // Forgets the composing text; true when there was one.
    bool clearPreedit();
    // Under the composing text: a rectangle for each stretch of a line it
    // covers, in whole widget points.
    [[nodiscard]] QList<QRectF> preeditUnderline() const;

    // What the view draws: its lines, and the selection and the composing
    // text's underline in widget points.
    struct Drawn
    {
        std::optional<LabelEditorLayout::Placement> placement;
        QList<QRectF> selection;
        QList<QRectF> underline;
    };
    [[nodiscard]] Drawn drawnNow() const;
    // Repaints where what the view draws now differs from what it drew
    // (a key in a long text at a high zoom changes a small part of it).
    void updateChanged();
    void updateAll();

    Clock &m_clock;
    LabelEditModel m_model;
    std::optional<LabelEditorLayout::Placement> m_placement;
    QColor m_caretColor = Qt::white;
    QWidget *m_caret = nullptr;
    QRectF m_caretRect;
    double m_caretAlpha = 1;
    Delay m_blink;
    bool m_dragging = false;
    // The x an up or down move keeps, as lines of other lengths pass.
    std::optional<double> m_goalX;
    GlyphLineCache m_lineCache;
    Drawn m_drawn;  // as last put up for painting
    QString m_preedit;
    qsizetype m_preeditCaret = 0;  // in the composing text
    bool m_preeditCaretShown = true;
};
