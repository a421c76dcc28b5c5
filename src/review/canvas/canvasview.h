#pragma once

#include "model/geometry.h"
#include "model/mark.h"
#include "review/canvas/canvasgeometry.h"
#include "review/canvas/canvaspainter.h"
#include "review/canvas/canvaspress.h"
#include "review/canvas/canvasstate.h"
#include "review/canvas/labeltextview.h"

#include <QList>
#include <QPointer>
#include <QCursor>
#include <QRegion>
#include <QWidget>

#include <optional>
#include <utility>

class QImage;
class QMimeData;
class ReviewController;

// The review window's canvas: shows the open capture with its marks, zooms
// and scrolls, draws the editing overlays and turns the pointer and keys into
// marks. It keeps its own state (what is drawn, dragged or placed right now,
// `CanvasState`); the zoom itself lives in the controller. It repaints when
// the controller's state it shows changes, so a host only sizes it.
class CanvasView : public QWidget
{
    Q_OBJECT

public:
    // Registers itself as the controller's canvas; `controller` must outlive it.
    explicit CanvasView(ReviewController &controller, QWidget *parent = nullptr);
    ~CanvasView() override;

    [[nodiscard]] ReviewController &controller() const { return m_controller; }
    [[nodiscard]] const CanvasState &state() const { return m_state; }
    // Replaces the canvas's state and repaints.
    void setState(CanvasState state);

    // --- geometry (view points and canvas pixels; computed on every call) ---
    [[nodiscard]] CanvasGeometry canvasGeometry() const;
    // Has the painter reduce the image for the present view scale ahead of the paint.
    void prepareImage();
    // The same for a render no open shows yet, at its fit, while the canvas
    // shows nothing: kept as long as the controller keeps that render. The
    // controller's fit zoom becomes that render's.
    QFuture<void> prepareAhead(const QImage &rendered, double captureScale);
    [[nodiscard]] Rect viewportRect() const;
    [[nodiscard]] double fitZoom(const QImage &image) const;
    [[nodiscard]] double viewScale() const;
    [[nodiscard]] Rect imageRect() const;
    // The part of the view that each paint covers opaquely: what lies below
    // it need not be drawn. Empty while no picture shows.
    [[nodiscard]] QRegion coveredArea() const;
    [[nodiscard]] Point toCanvas(Point view) const;
    [[nodiscard]] Point toView(Point canvas) const;
    // Zooms to z (clamped into 0.05 … 16) keeping the pixel under `anchor` there.
    void zoomTo(double z, Point anchor);
    // At a set zoom: the centre becomes the pixel shown mid-viewport.
    void syncViewCentre();

    // --- keys and tools ---
    // Return, Enter and Escape for paths, placements and text; whether the key was used.
    bool handleKey(int key);
    // A tool change ends a press under way and drops the path in progress
    // and a pending spot or anchor.
    void resetToolState();
    // Ends the path in progress: placed with two or more distinct points, else dropped.
    void finishPath();
    // Adds a finished new mark, selects it (not a step) and reports it.
    void placeMark(const Mark &mark);

    // --- geometry helpers (canvas pixels) ---
    // A magnifier's two radius handles, each on its circle facing away from the
    // other: (point, is the spot's); empty for every other kind.
    [[nodiscard]] static QList<std::pair<Point, bool>> magnifierRadiusHandles(const Mark &mark);
    [[nodiscard]] static double distanceToSegment(Point p, Point a, Point b);
    // Whether a draft is more than a slip of the pointer: a new mark drawn
    // next to nothing is dropped.
    [[nodiscard]] static bool isLargeEnough(const Mark &draft);

    // --- hit testing (canvas pixels) ---
    // The view's and the open capture's measures, with the batch's step numbers.
    [[nodiscard]] CanvasMeasure measure() const;
    [[nodiscard]] Rect selectionFrame(const Mark &mark) const { return measure().selectionFrame(mark); }
    [[nodiscard]] Point rotatedPoint(Point p, const Mark &mark) const { return measure().rotatedPoint(p, mark); }
    [[nodiscard]] Point unrotatedPoint(const Mark &mark, Point p) const { return measure().unrotatedPoint(mark, p); }
    // The topmost mark of the open capture under p.
    [[nodiscard]] std::optional<Mark> markAt(Point p) const;
    // The drag a press at p on the selected mark's handles or rotation zone starts.
    [[nodiscard]] std::optional<CanvasDrag::Value> handleDrag(Point p) const;
    [[nodiscard]] std::optional<int> rotationZoneCorner(const Mark &mark, Point p) const;

    // --- presses and releases ---
    // A press of the button at a view point, the `clicks`-th of a multiple click.
    void mouseDown(QPointF at, Qt::KeyboardModifiers modifiers, int clicks);
    // The release: the draft placed, the dragged mark stored, the crop kept or dropped.
    void mouseUp();
    // The drag of a press on a mark's body.
    [[nodiscard]] CanvasDrag::Value bodyDrag(const Mark &mark, Point p) const;
    // The colour picker's click: a swatch placed, or with `copy` the value copied.
    void pickColour(bool copy, Point p);
    // Clears the state of a press; a spring whose Alt went up meanwhile ends.
    void endDrag();

    // --- pointer: hover, cursors and drags ---
    // Hover without a button: the pointer, the light under it and the cursor.
    void mouseMoved(QPointF at);
    // A move with the button down after a press: the drag, the draft or the crop.
    void mouseDragged(QPointF at, Qt::KeyboardModifiers modifiers);
    void mouseExited();
    // Whether no other widget of the window lies over the canvas at `at` (view points).
    [[nodiscard]] bool pointerIsOverCanvas(QPointF at) const;
    // Hidden wins over a rotation cursor, which wins over the arrow; a cursor
    // is set only when this state changes.
    void setCanvasCursor(bool hidden, std::optional<double> angle);
    // The rotation cursor's angle for a mark turning about its centre; none
    // for a mark without one.
    [[nodiscard]] std::optional<double> rotationCursorAngle(const Mark &mark, Point p) const;
    // The 5° step of an angle (radians), 0 … 355.
    [[nodiscard]] static int cursorStep(double radians);
    // The rotation cursor of a step, drawn once and kept.
    [[nodiscard]] static QCursor rotationCursor(int degrees);
    static void drawRotationCursor(QPainter &p, int degrees, double size, double radius);
    [[nodiscard]] static int rotationCursorsMade();
    // How many times the canvas has set a cursor, and painted (for tests).
    [[nodiscard]] int cursorsSet() const { return m_cursorsSet; }
    [[nodiscard]] int paintsDone() const { return m_paintsDone; }

    // --- dragging (canvas pixels; each appends the edges it sticks to) ---
    [[nodiscard]] Point stickPointToEdges(Point p, const std::optional<Mark> &leaving);
    [[nodiscard]] Mark stickMarkToEdges(const Mark &mark);
    // Pulls a moved mark into line with the canvas and the other marks; sets the guides.
    [[nodiscard]] Mark alignToMarks(const Mark &mark);
    [[nodiscard]] Rect alignmentFrame(const Mark &mark) const;
    // The preview of the canvas the mark would grow; none when it stays.
    void updateGrowth(const std::optional<Mark> &mark);

    [[nodiscard]] const CanvasPainter &painter() const { return m_painter; }

    // --- what a drag step or a keystroke repaints (canvasareas.cpp) ---
    // The chip drawn behind a text typed in place (or the outline round a
    // label's editor), with what decides its pixels: the mark's look, its
    // box and corners (view points), and how far its shadows and the
    // outline round it reach past the box.
    struct TypedChip
    {
        Mark look;  // the typed mark, its text left out
        QRectF box;
        double radius = 0;
        double reach = 0;
    };
    // The part of the view (points) that the drag's and the text editor's
    // drawing covers now: the changing mark with its handles and readouts,
    // lit edges, guides, the growth band, and apart the typed text's chip or
    // the label editor's outline (the letters are the editor's own to
    // repaint).
    struct ChangingArea
    {
        QRegion area;
        std::optional<TypedChip> chip;
    };
    // None when what is drawn may reach anywhere (pointer previews, the crop).
    [[nodiscard]] std::optional<ChangingArea> changingArea() const;
    // Where a typed text's opaque chip alone shows, with its colour: within
    // its rounded corners, while nothing else is drawn over it (a key in a
    // line at a deep zoom repaints there alone). None otherwise.
    [[nodiscard]] std::optional<std::pair<QRect, QColor>> typedChipInside() const;
    // Repaints what was covered `before` and what is covered now; of a typed
    // text's chip only what its change touches (its edges as it grows or
    // shrinks, all of it when its look changes).
    void updateChangedArea(const std::optional<ChangingArea> &before);

    // --- text typed in place (canvastyping.cpp) ---
    // Opens the editor on a text or callout mark, new or existing.
    void beginTyping(const Mark &mark);
    // Retypes an existing text or callout mark: it leaves the image while it
    // is edited and stays selected, so the inspector restyles it meanwhile.
    void editTextMark(const Mark &mark);
    // Edits the label of a mark that takes one; the mark stays selected.
    void editLabel(const Mark &mark);
    // Places the editor over the text and follows the string typed so far.
    void layoutTextEditor();
    void layoutLabelEditor();
    // After a key in the editor at a set zoom: scrolls as little as shows
    // the caret within the viewport, with some room to the edge.
    void keepCaretInView();
    static constexpr double kCaretRoom = 48;  // view points
    // Ends the edit and stores its text, trimmed, as one change.
    void finishTextEditing();
    // Forgets the edited marks.
    void clearTextState();
    // A new text or callout being typed takes the look the inspector gives
    // its tool meanwhile (the size, a colour chosen for the next mark).
    void followToolLook();
    [[nodiscard]] LabelTextView *textView() const;

    // --- picture drops (canvasdrops.cpp) ---
    // A capture is shown, the tool is not crop, no text is typed and the data offers pictures.
    [[nodiscard]] bool canAcceptDrop(const QMimeData &data) const;
    // The first three of those.
    [[nodiscard]] bool takesDropsNow() const;
    // Places the first picture's landing frame and the growth under `at` (view points).
    void updateDropPreview(QPointF at);
    void clearDrop();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool event(QEvent *event) override;

private:
    // The layout pass: the stored fit zoom follows the view's size on the
    // next turn of the event loop.
    void layoutPass();
    void applyView(const CanvasGeometry::View &view);

    ReviewController &m_controller;
    CanvasState m_state;
    CanvasPainter m_painter;
    void dragMark(const CanvasDrag::Value &drag, Point p, Qt::KeyboardModifiers modifiers);
    void reshapeDraft(Point p, Qt::KeyboardModifiers modifiers);
    void dragCrop(Point p);
    void setShownCursor(const QCursor &cursor);
    void carryOut(const CanvasPress::Decision &decision, const CanvasPress::Input &in,
                  const std::optional<CanvasDrag::Value> &handle, Point p);
    void cropPressAt(Point p);
    void endPressForToolChange();
    void beginText(Point p);
    void beginCallout(Point anchor, Point p);
    void placeMagnifier(Point spot, Point p);
    // A spring still pending once the press or edit that held it ends goes when Alt is up.
    void releaseSpringIfAltIsUp();
    [[nodiscard]] LabelTextView *makeTextView(const QColor &colour);
    // Opens a made editor on a string: shown, focused, the insertion point at the end.
    void openTextView(LabelTextView *view, const QString &string);

    CanvasPress::ClickCounter m_clicks;

    // Whether the data dragged over the canvas offer pictures, decided as
    // they enter; the data are the drag's own while it lasts.
    struct DragOffer
    {
        const QMimeData *data = nullptr;
        bool pictures = false;
    };
    std::optional<DragOffer> m_dragOffer;
    bool dragOffersPictures(const QMimeData &data, bool entering);

    QPointer<LabelTextView> m_textView;  // the in-place text editor while one is open
    // The other marks' alignment frames, taken at a drag's first event.
    std::optional<QList<Rect>> m_alignTargets;
    int m_cursorsSet = 0;
    int m_paintsDone = 0;
};
