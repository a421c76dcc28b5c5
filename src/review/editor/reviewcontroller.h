#pragma once

#include "capture/overlayresult.h"
#include "model/annotations.h"
#include "model/capturerecord.h"
#include "model/marklook.h"
#include "model/reviewtoolmemory.h"
#include "platform/clock.h"
#include "platform/workspace.h"
#include "review/editor/decodedahead.h"
#include "review/editor/edithistory.h"
#include "review/editor/markstyle.h"
#include "review/editor/reviewrules.h"
#include "review/editor/reviewtool.h"
#include "review/editor/reviewtypes.h"
#include "ui/keyboardreturn.h"

#include <QEasingCurve>
#include <QFuture>
#include <QHash>
#include <QImage>
#include <QMap>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class AppModel;
class QKeyEvent;
class QVariantAnimation;
class ReviewHUDWindow;
class ScreenCapturer;
class StoreFiles;
class TrayLink;
struct TrayScreen;
class WindowBuffer;
enum class TrayFooterAction;

namespace QCoro {
template<typename T>
class Task;
}

// The review editor's one state object: the open capture and its marks, the
// rendered images, the tool and selection, undo histories, the view, the
// inspector's and colour picker's state and the toast. The review window,
// its canvas and the inspector read it and call its operations; each group
// of operations lives in a source file of its own.
//
// Observed properties tell their readers only of a real change (a toast by
// its id, images by identity, annotations by value); `histories` and changes
// made in place (a pending colour put, a history written) always tell.
// Main thread only.
class ReviewController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(std::optional<QUuid> captureID READ captureID WRITE setCaptureID NOTIFY captureIDChanged)
    Q_PROPERTY(QImage original READ original WRITE setOriginal NOTIFY originalChanged)
    Q_PROPERTY(ReviewController::LayerImages layerImages READ layerImages WRITE setLayerImages NOTIFY layerImagesChanged)
    Q_PROPERTY(Annotations annotations READ annotations WRITE setAnnotations NOTIFY annotationsChanged)
    Q_PROPERTY(ReviewController::Histories histories READ histories WRITE setHistories NOTIFY historiesChanged)
    Q_PROPERTY(QImage rendered READ rendered WRITE setRendered NOTIFY renderedChanged)
    Q_PROPERTY(QImage base READ base WRITE setBase NOTIFY baseChanged)
    Q_PROPERTY(std::optional<QUuid> hiddenMarkID READ hiddenMarkID WRITE setHiddenMarkID NOTIFY hiddenMarkIDChanged)
    Q_PROPERTY(ReviewTool tool READ tool WRITE setToolValue NOTIFY toolChanged)
    Q_PROPERTY(std::optional<ReviewTool> lastTool READ lastTool WRITE setLastTool NOTIFY lastToolChanged)
    Q_PROPERTY(bool springLoaded READ springLoaded WRITE setSpringLoaded NOTIFY springLoadedChanged)
    Q_PROPERTY(bool springReleasePending READ springReleasePending WRITE setSpringReleasePending NOTIFY springReleasePendingChanged)
    Q_PROPERTY(std::optional<ReviewTool> previewTool READ previewTool WRITE setPreviewTool NOTIFY previewToolChanged)
    Q_PROPERTY(std::optional<Rect> cropDraft READ cropDraft WRITE setCropDraft NOTIFY cropDraftChanged)
    Q_PROPERTY(std::optional<QUuid> selectedMarkID READ selectedMarkID WRITE setSelectedMarkID NOTIFY selectedMarkIDChanged)
    Q_PROPERTY(bool isEditingText READ isEditingText WRITE setEditingText NOTIFY isEditingTextChanged)
    Q_PROPERTY(bool hoverIsLight READ hoverIsLight WRITE setHoverIsLight NOTIFY hoverIsLightChanged)
    Q_PROPERTY(ReviewController::PendingColors pendingColor READ pendingColor WRITE setPendingColors NOTIFY pendingColorChanged)
    Q_PROPERTY(bool isPickingColor READ isPickingColor WRITE setPickingColor NOTIFY isPickingColorChanged)
    Q_PROPERTY(bool isTypingHex READ isTypingHex WRITE setTypingHex NOTIFY isTypingHexChanged)
    Q_PROPERTY(ContinuousEdit continuousEdit READ continuousEdit WRITE setContinuousEdit NOTIFY continuousEditChanged)
    Q_PROPERTY(ColorFormat pickerFormat READ pickerFormat WRITE setPickerFormatValue NOTIFY pickerFormatChanged)
    Q_PROPERTY(bool inspectorShown READ inspectorShown WRITE setInspectorShown NOTIFY inspectorShownChanged)
    Q_PROPERTY(std::optional<ReviewTool> inspectorAnchor READ inspectorAnchor WRITE setInspectorAnchor NOTIFY inspectorAnchorChanged)
    Q_PROPERTY(double inspectorMotion READ inspectorMotion NOTIFY inspectorMotionChanged)
    Q_PROPERTY(std::optional<double> zoom READ zoom WRITE setZoom NOTIFY zoomChanged)
    Q_PROPERTY(double fitZoom READ fitZoom WRITE setFitZoom NOTIFY fitZoomChanged)
    Q_PROPERTY(std::optional<Point> viewCentre READ viewCentre WRITE setViewCentre NOTIFY viewCentreChanged)
    Q_PROPERTY(bool showsCropSize READ showsCropSize WRITE setShowsCropSize NOTIFY showsCropSizeChanged)
    Q_PROPERTY(std::optional<ReviewFeedback> feedback READ feedback WRITE setFeedback NOTIFY feedbackChanged)

public:
    using Tool = ReviewTool;
    using Feedback = ReviewFeedback;
    using History = ReviewHistory;
    using LayerImages = QHash<QString, QImage>;
    using Histories = QHash<QUuid, ReviewHistory>;
    using PendingColors = QMap<ReviewToolMemory::Slot, MarkPaint>;

    // Reads "reviewPickerFormat" and "reviewShowsCropSize" once; every other
    // field starts at its initial value. `tray` must outlive the controller.
    // `files` writes the layer pictures (tests make it fail); none: the real files.
    ReviewController(AppModel &model, TrayLink &tray, QObject *parent = nullptr,
                     std::shared_ptr<StoreFiles> files = nullptr);
    ~ReviewController() override;

    // --- links and hooks (not observed) ---
    [[nodiscard]] AppModel &model() const { return m_model; }
    [[nodiscard]] TrayLink &tray() const { return m_tray; }
    [[nodiscard]] QWidget *canvasView() const { return m_canvasView; }
    void setCanvasView(QWidget *view) { m_canvasView = view; }
    [[nodiscard]] QWidget *window() const { return m_window; }
    void setWindow(QWidget *window) { m_window = window; }
    // Shows the "Copied" card for a capture copied from review (image, scale).
    std::function<void(const QImage &, double)> showCopied = [](const QImage &, double) {};
    std::function<void()> openSettings = [] {};
    // The canvas's own plain keys (Qt key): true when it took the key.
    std::function<bool(int)> canvasKey = [](int) { return false; };
    // Ends the canvas's press under way, storing nothing.
    std::function<void()> canvasEndPress = [] {};
    // Ends the canvas's text edit under way, storing its text in the open capture.
    std::function<void()> canvasFinishTyping = [] {};
    // Drops the canvas's tool state: a path in progress, a pending magnifier
    // spot or callout anchor.
    std::function<void()> canvasResetTool = [] {};
    // The canvas makes what it would draw `rendered` (a capture of that
    // scale) from at its fit, before the open that shows it: it is kept as
    // long as that render is (`keepsRender`). Ends once it is made.
    std::function<QFuture<void>(const QImage &rendered, double captureScale)> canvasPrepareAhead =
        [](const QImage &, double) { return QtFuture::makeReadyFuture(); };

    // --- the open capture and its images ---
    [[nodiscard]] const std::optional<QUuid> &captureID() const { return m_captureID; }
    void setCaptureID(const std::optional<QUuid> &v);
    // A null image is none.
    [[nodiscard]] const QImage &original() const { return m_original; }
    void setOriginal(const QImage &v);
    [[nodiscard]] const LayerImages &layerImages() const { return m_layerImages; }
    void setLayerImages(const LayerImages &v);
    // Always the last committed value.
    [[nodiscard]] const Annotations &annotations() const { return m_annotations; }
    void setAnnotations(const Annotations &v);
    // Never pruned: every capture opened since start-up keeps its stacks.
    [[nodiscard]] const Histories &histories() const { return m_histories; }
    void setHistories(const Histories &v);
    // The canvas with every mark but the hidden one, uncropped.
    [[nodiscard]] const QImage &rendered() const { return m_rendered; }
    void setRendered(const QImage &v);
    // The composed canvas without marks.
    [[nodiscard]] const QImage &base() const { return m_base; }
    void setBase(const QImage &v);
    // Cache of the canvas with only its hide marks drawn; not observed.
    [[nodiscard]] const QImage &hiddenBase() const { return m_hiddenBase; }
    void setHiddenBase(const QImage &v) { m_hiddenBase = v; }
    // The mark the canvas draws live while it changes, left out of `rendered`.
    [[nodiscard]] const std::optional<QUuid> &hiddenMarkID() const { return m_hiddenMarkID; }
    void setHiddenMarkID(const std::optional<QUuid> &v);

    // --- tools, selection and editing ---
    [[nodiscard]] Tool tool() const { return m_tool; }
    // The field alone; switching tools with its rules is setTool.
    void setToolValue(Tool v);
    [[nodiscard]] Tool toolBeforeCrop() const { return m_toolBeforeCrop; }
    void setToolBeforeCrop(Tool v) { m_toolBeforeCrop = v; }
    [[nodiscard]] const std::optional<Tool> &lastTool() const { return m_lastTool; }
    void setLastTool(const std::optional<Tool> &v);
    [[nodiscard]] bool springLoaded() const { return m_springLoaded; }
    void setSpringLoaded(bool v);
    [[nodiscard]] bool springReleasePending() const { return m_springReleasePending; }
    void setSpringReleasePending(bool v);
    [[nodiscard]] const std::optional<Tool> &previewTool() const { return m_previewTool; }
    void setPreviewTool(const std::optional<Tool> &v);
    // In canvas pixels, as the crop.
    [[nodiscard]] const std::optional<Rect> &cropDraft() const { return m_cropDraft; }
    void setCropDraft(const std::optional<Rect> &v);
    [[nodiscard]] const std::optional<QUuid> &selectedMarkID() const { return m_selectedMarkID; }
    void setSelectedMarkID(const std::optional<QUuid> &v);
    [[nodiscard]] bool isEditingText() const { return m_isEditingText; }
    void setEditingText(bool v);

    // --- looks and colour picking ---
    [[nodiscard]] bool hoverIsLight() const { return m_hoverIsLight; }
    void setHoverIsLight(bool v);
    [[nodiscard]] const PendingColors &pendingColor() const { return m_pendingColor; }
    void setPendingColors(const PendingColors &v);
    // In place: observers are always told.
    void putPendingColor(ReviewToolMemory::Slot slot, const MarkPaint &paint);
    void removePendingColor(ReviewToolMemory::Slot slot);
    [[nodiscard]] bool isPickingColor() const { return m_isPickingColor; }
    void setPickingColor(bool v);
    [[nodiscard]] bool isTypingHex() const { return m_isTypingHex; }
    void setTypingHex(bool v);
    [[nodiscard]] const std::optional<QUuid> &pickMarkID() const { return m_pickMarkID; }
    void setPickMarkID(const std::optional<QUuid> &v) { m_pickMarkID = v; }
    // The capture the open pick began on; it touches no other.
    [[nodiscard]] const std::optional<QUuid> &pickCaptureID() const { return m_pickCaptureID; }
    [[nodiscard]] bool pickEdit() const { return m_pickEdit; }
    void setPickEdit(bool v) { m_pickEdit = v; }
    [[nodiscard]] ContinuousEdit continuousEdit() const { return m_continuousEdit; }
    void setContinuousEdit(ContinuousEdit v);
    [[nodiscard]] ColorFormat pickerFormat() const { return m_pickerFormat; }
    // Writes "reviewPickerFormat" on every assignment.
    void setPickerFormatValue(ColorFormat v);

    // --- inspector ---
    [[nodiscard]] bool inspectorShown() const { return m_inspectorShown; }
    void setInspectorShown(bool v);
    [[nodiscard]] const std::optional<Tool> &inspectorAnchor() const { return m_inspectorAnchor; }
    void setInspectorAnchor(const std::optional<Tool> &v);
    // The inspector's last change as the view plays it: the anchor it slides
    // from (none: it did not slide) and the eased progress, 1 at rest.
    [[nodiscard]] const std::optional<Tool> &inspectorAnchorFrom() const { return m_inspectorAnchorFrom; }
    [[nodiscard]] double inspectorMotion() const { return m_inspectorMotion; }
    // How many of the inspector's own controls hold it open.
    [[nodiscard]] int inspectorHolds() const { return m_inspectorHolds; }
    void setInspectorHolds(int v) { m_inspectorHolds = v; }
    // The pending delayed hide; a default Delay is none.
    [[nodiscard]] const Delay &inspectorHide() const { return m_inspectorHide; }
    void setInspectorHide(const Delay &v) { m_inspectorHide = v; }

    // --- view ---
    // None is fit; else 0.05 to 16.
    [[nodiscard]] const std::optional<double> &zoom() const { return m_zoom; }
    void setZoom(const std::optional<double> &v);
    [[nodiscard]] double fitZoom() const { return m_fitZoom; }
    void setFitZoom(double v);
    [[nodiscard]] const std::optional<Point> &viewCentre() const { return m_viewCentre; }
    void setViewCentre(const std::optional<Point> &v);
    [[nodiscard]] bool showsCropSize() const { return m_showsCropSize; }
    // Writes "reviewShowsCropSize" on every assignment.
    void setShowsCropSize(bool v);

    // --- window and focus (not observed) ---
    // The window that gets the keyboard back when the review closes.
    [[nodiscard]] const std::optional<ActiveWindow> &previousApp() const { return m_keyboardReturn.noted(); }
    void setPreviousApp(const std::optional<ActiveWindow> &v) { m_keyboardReturn.set(v); }
    // Whether a capture's overlay runs: the keyboard's moves meanwhile are
    // the capture's (our windows taken off the screen for its freeze, the
    // overlay taking the keyboard), not the user leaving the review. Set
    // once by the application.
    std::function<bool()> isCapturing = [] { return false; };
    [[nodiscard]] const QMetaObject::Connection &resignObserver() const { return m_resignObserver; }
    void setResignObserver(const QMetaObject::Connection &v) { m_resignObserver = v; }
    [[nodiscard]] bool closing() const { return m_closing; }
    void setClosing(bool v) { m_closing = v; }
    [[nodiscard]] bool discardingHere() const { return m_discardingHere; }
    void setDiscardingHere(bool v) { m_discardingHere = v; }

    // --- the window: opening, showing, closing ---
    static constexpr Duration fadeInTime = std::chrono::milliseconds(200);
    static constexpr Duration fadeOutTime = std::chrono::milliseconds(160);
    // Shows the review on a capture: notes the window to give the focus back
    // to, loads the capture unless it is the one shown, shows the window and
    // reveals the capture in the tray. A capture filed just now comes with
    // its picture, used instead of reading "original.png" back, and the
    // frozen display it was cut from, painted as the backdrop while that
    // display still shows the same windows (see `frozenBackdrop`).
    void open(const QUuid &capture, const CaptureHandover &handover = {});
    // Makes the window on first use and shows it beside the held tray,
    // fading in where motion is allowed and a compositor blends windows.
    // `frozen`, the display a capture filed just now was cut from, becomes
    // the backdrop while it is still the display's content.
    void showWindow(const std::optional<FrozenDisplay> &frozen = std::nullopt);
    // The launch's warm-up: makes the window, hidden, at the frame it opens
    // in, with its native window, and has the pages of the drawing buffer Qt
    // keeps for it made, a slice per event-loop turn. At 5K the first open
    // would otherwise wait some 300 ms for them. The buffer goes at the
    // quiet release, like every hidden window's. The newest capture's
    // picture is decoded ahead (`expectOpen`).
    // It also draws marks of several kinds once over a picture the size of
    // a capture of that display, on a worker, and lets all of it go: the
    // first bitmaps that large a process asks for cost many times later
    // ones (some 180 ms at 5K), which the first open would otherwise pay.
    void warmUp();
    // Whether the warm-up still makes pages of the buffer or draws.
    [[nodiscard]] bool isWarmingUp() const { return m_warmingUp || m_drawingAhead || m_renderingAhead; }
    // The review may soon open this capture (the pointer rests on its
    // thumbnail, it alone is selected, it is the newest): its picture is
    // decoded on a worker meanwhile, and the open takes it from there.
    void expectOpen(const QUuid &capture);
    // The quiet release: the pictures decoded ahead go (a shown capture
    // keeps its own).
    void releaseDecodedAhead();
    // They also go on their own once `lifetime` (the quiet period) has passed
    // without an open being expected and with the window closed, so that a
    // pointer resting on the tray after the quiet release keeps no memory.
    void setDecodedAheadLifetime(Duration lifetime) { m_decodedAheadLifetime = lifetime; }
    [[nodiscard]] const DecodedAhead &decodedAhead() const { return m_decodedAhead; }
    // Whether the render kept for a reopen of its capture unchanged is this
    // image (by its cache key): what is made from it for the canvas may be
    // kept with it, and goes at `keptRenderReleased`.
    [[nodiscard]] bool keepsRender(qint64 cacheKey) const;
    // That render itself; null without one.
    [[nodiscard]] QImage keptRender() const { return m_renderMemo ? m_renderMemo->rendered : QImage(); }
    // Closes the window, fading it out where motion is allowed.
    void close();
    // Closes the window now, cutting a fade-out short: for the application's
    // quit, which a window still up (fading) would hold back.
    void closeAtOnce();
    // The end of a fade-out: closes the window unless a showing took it back.
    void finishClose();
    void fadeWindow(qreal target, Duration length, const QEasingCurve &curve, std::function<void()> done = {});
    // Run once after every passage to hidden: the tray released, the images
    // dropped (marks, selection, tool and histories stay), the focus given back.
    void windowDidClose();
    // Frames a visible window on the tray's display again.
    void fitWindowToScreen();
    // Captures see the window only while "showInCaptures" is on.
    void applyCaptureVisibility();
    // Another program took the focus: the review closes and leaves it there.
    void appDidResignActive();
    // The tray discarded these captures: the review moves to a remaining
    // sibling, or closes when none is left.
    void trayDidDiscard(const QSet<QUuid> &ids);
    // Whether the review counts as open: the window exists, is visible and
    // is not closing.
    [[nodiscard]] bool isReviewOpen() const;
    // None before the first showing.
    [[nodiscard]] ReviewHUDWindow *hudWindow() const;
    // Without a compositor the window's backdrop is a picture of the display
    // taken with this before the window appears; none: plain black.
    void setCapturer(ScreenCapturer *capturer) { m_capturer = capturer; }

    // --- feedback ---
    [[nodiscard]] const std::optional<Feedback> &feedback() const { return m_feedback; }
    void setFeedback(const std::optional<Feedback> &v);
    // What the toast's button does; empty for none.
    std::function<void()> feedbackAction;

    // --- queries over the tray and the settings ---
    [[nodiscard]] QList<Tool> barTools() const;
    // The open capture's record in the published tray; none without one.
    [[nodiscard]] std::optional<CaptureRecord> currentRecord() const;
    [[nodiscard]] ReviewRules::Siblings siblings() const;
    [[nodiscard]] int position() const;
    [[nodiscard]] ReviewRules::BatchAnnotations batchAnnotations() const;
    // The same for `capture` with `annotations`, shown or not.
    [[nodiscard]] ReviewRules::BatchAnnotations batchAnnotationsOf(const QUuid &capture,
                                                                   const Annotations &annotations) const;
    [[nodiscard]] int sizeStep() const;
    // The open capture's stacks (empty without one); writing them does
    // nothing without an open capture and always tells observers.
    [[nodiscard]] History history() const;
    void setHistory(const History &h);
    [[nodiscard]] static Point anchorPoint(const Mark &mark) { return ReviewRules::anchorPoint(mark); }

    // The remembered tool looks, and the one way the review writes them.
    [[nodiscard]] const ReviewToolMemory &toolMemory() const;
    void rememberTools(const ReviewToolMemory &memory);

    // --- loading and rendering ---
    // Makes a capture the open one: its stored marks, original image and
    // pictures, the view fitted, the crop tool ended without applying.
    // `still`, when given, is the capture's picture as filed: the original is
    // taken from it instead of "original.png".
    void load(const QUuid &capture, const QImage &still = {});
    // Ends a press under way on the canvas, storing nothing, and leaves no
    // mark out of the image (the caller renders): a press must not outlive
    // the capture or the window it began in.
    void endCanvasPress();
    // Ends what must not outlive the open capture, before another one opens
    // or the window closes: an open colour pick is cancelled on its own
    // capture, a text edit is stored in it, a press ends, the canvas drops a
    // path in progress and a pending spot or anchor, and the crop tool ends
    // without applying.
    void leaveCapture();
    // Renders `rendered` and `base` again from the original, the marks and
    // `hiddenMarkID`; empties the hide-marks cache.
    void render();
    // `render`; a load (`reshowUnchanged`) shows the last render's images
    // again when nothing they were drawn from changed since.
    void renderMarks(bool reshowUnchanged);
    // Lets the pictures decoded ahead and the last render go a lifetime from
    // now, unless the window is open then.
    void expireDecodedAheadLater();
    // The capture's original: decoded ahead when it was, else read now.
    [[nodiscard]] QImage readOriginal(const QUuid &capture, const QString &path);
    // The layer pictures `annotations` name in the capture's `folder`: those
    // read last when their files are still the same, else read now.
    [[nodiscard]] LayerImages readLayerImages(const QUuid &capture, const QString &folder,
                                              const Annotations &annotations);
    // The canvas with only its hide marks drawn, made once per render; a null
    // image without an image to start from.
    [[nodiscard]] QImage hiddenBaseImage();
    // Opens the next (+1) or previous (-1) sibling and reveals it in the tray;
    // nothing at either end.
    void step(int by);
    // Ends the crop tool, committing its draft when `apply`.
    void finishCrop(bool apply);

    // --- commit, undo and redo ---
    // The one way other operations change the open capture's marks: the value
    // is rebased, dropped when equal, recorded for undo, applied and written.
    void commit(const Annotations &value);
    // Makes a value current, re-renders and hands it to the store at once;
    // a colour pick's preview stays in memory until the pick ends with it.
    void apply(const Annotations &value);
    void undo();
    void redo();
    // Keeps the image steady on screen while its canvas grows or shrinks.
    void keepViewCentre(const Annotations &before, const Annotations &after);
    // Ends an open colour pick that did not cause the commit under way.
    void endColourPick();
    // Store writes handed over and not yet answered.
    [[nodiscard]] int pendingStoreWrites() const { return m_pendingStoreWrites; }
    // The last value applied to a capture whose writes the store has not all
    // answered yet (the published tray still holds an older one); none otherwise.
    [[nodiscard]] std::optional<Annotations> unsettledValue(const QUuid &capture) const;

    // --- mark operations ---
    // A picture to add: its bytes as they came and its file-name extension.
    struct Picture
    {
        QByteArray bytes;
        QString extension;
    };
    // New and edited marks get their text lines and reach before the commit.
    void addMark(const Mark &mark);
    // Replaces the first mark with the same id; nothing when there is none.
    void updateMark(const Mark &mark);
    void deleteSelectedMark();
    // Copies the selected mark 16 points further and selects the copy; the
    // beep without a selection.
    void duplicateSelectedMark();
    void duplicateMarks(const QList<Mark> &marks, int steps);
    // Writes each picture as a layer file of the capture and adds it as an
    // image mark centred on `at` (canvas pixels), each next one 24 points further.
    void addPictures(const QList<Picture> &pictures, Point at);
    void setCanvasBackground(CanvasBackground background);
    [[nodiscard]] Mark findTextLines(const Mark &mark) const;
    [[nodiscard]] Mark updateReach(const Mark &mark) const;
    // The mark's frame: the drawn badge or chip of point-only kinds, else its geometry's bounds.
    [[nodiscard]] Rect markFrame(const Mark &mark) const;
    // The canvas without one mark; none without an original image.
    [[nodiscard]] std::optional<Rect> canvasBounds(const QUuid &leaving) const;
    // The open capture's scale, 1 without a record.
    [[nodiscard]] double captureScale() const;

    // --- looks and colour picking ---
    [[nodiscard]] std::optional<Mark> selectedMark() const;
    // The tool whose look the inspector edits.
    [[nodiscard]] Tool styleTool() const;
    // The mark style edits go to: the selection, unless another tool is previewed.
    [[nodiscard]] std::optional<Mark> styleMark() const;
    [[nodiscard]] std::optional<ReviewToolMemory::Entry> styleEntry() const;
    // The next mark's paint and weight for the previewed or current tool.
    [[nodiscard]] MarkPaint toolPaint() const;
    [[nodiscard]] MarkWeight toolWeight() const;
    // Recolours the selected mark and remembers the colour on the side its
    // surroundings are; with nothing selected, the colour waits for the
    // current tool's next mark.
    void applyPaint(const MarkPaint &paint);
    void addCustomColour(quint32 rgb);
    void beginColourPick();
    void previewColour(quint32 rgb);
    void cancelColourPick();
    void setWeight(MarkWeight weight);
    void setMagnifierZoom(qint64 zoom);
    void setShowsConnector(bool shows);
    void setRulerUnits(RulerUnits units);
    void setTextStyle(const MarkTextStyle &style);
    void setDash(int dash); // 0 solid, 1 dashed, 2 dotted
    void setFillColour(const std::optional<quint32> &rgb);
    void setFill(qint64 percent);
    void setSpotlight(bool on);
    void setHideStyle(HideStyle style);

    // --- tools ---
    // Makes a tool current: the crop tool takes the crop as its draft, leaving
    // it cancels the draft; the selection is cleared.
    void setTool(Tool tool, bool spring = false);
    // The canvas made this mark: back to select with it selected, except for
    // steps and while a spring-loaded tool is held.
    void markCreated(const QUuid &mark);
    // Whether a spring-loaded tool is held now (Alt down); a spring whose key
    // went up meanwhile ends here, leaving the tool as it is.
    bool springHeld();
    // Alt down with the select tool springs the last drawing tool; Alt up
    // ends it, at once or when the press or text edit under way ends.
    void optionKeyChanged(bool down);
    void releaseSpring();
    // The mark the current tool draws with this geometry; `preview` for a
    // mark still under construction (nothing is taken or remembered).
    [[nodiscard]] Mark newMark(const Mark::Kind &kind, bool preview, Point at);
    // The paint of a mark placed at a point, taking the tool's pending colour
    // and remembering it on the side of the point's brightness.
    MarkPaint samplePaint(Tool tool, Point at);
    [[nodiscard]] bool highlightIsSpotlight() const;
    [[nodiscard]] HideStyle hideToolStyle() const;
    [[nodiscard]] MarkTextStyle rememberedTextStyle(const Mark &mark) const;
    void updateHoverLight(Point at);

    // --- inspector ---
    // The tool-bar button under the pointer, or none when it left them.
    void showInspector(const std::optional<Tool> &tool);
    // The pointer entered (true) or left the inspector panel.
    void hoverInspector(bool entering);
    // Hides the inspector 0.35 s from now, later while a hold, a mouse
    // button or a menu of ours lasts; a newer call replaces the pending one.
    void scheduleInspectorHide();
    void hideInspector();

    // --- zoom ---
    void zoomToFit();
    void zoomIn();
    void zoomOut();
    [[nodiscard]] QString zoomLabel() const;

    // --- commands and keys ---
    // A key press of the review window or its canvas; false when the caller
    // should pass it on.
    bool handleKey(const QKeyEvent &event);
    // The open capture copied (saved) by the tray once the marks handed to the
    // store are written; "Copied" ("Saved") shows only when that worked. While
    // the store refuses the marks shown, nothing is exported and "Not copied"
    // ("Not saved") gives the store's reason: a file without them is no copy
    // of what the review shows.
    QCoro::Task<bool> copy();
    QCoro::Task<bool> save();
    // Discards the open capture in the tray and opens its neighbour, with
    // "Undo" for 30 s; closes the review when none is left.
    void discard();
    // The tray's footer action: true when the review carried it out itself
    // (the window shown and the ids exactly the open capture).
    bool handleFooter(TrayFooterAction action, const QList<QUuid> &ids);
    // Copies the open capture, closes and shows the "Copied" card with the
    // marked-up image; true when all that happened. Refused as copy() is
    // while the store refuses the marks shown: the review stays open.
    QCoro::Task<bool> copyAndClose();
    // The open capture with its marks as exported; none without the image or
    // its record.
    [[nodiscard]] std::optional<QImage> flattenedImage() const;
    // Puts the colour's text on the clipboard and says so; says "Not copied"
    // when the clipboard stays another program's.
    void copyColourValue(quint32 rgb, const std::optional<ColorFormat> &format = std::nullopt);
    // The value format, also the selected colour swatch's.
    void setPickerFormat(ColorFormat format);

    // --- feedback ---
    // A new toast (the previous one's action dropped), cleared after `lasting`
    // on the continuous clock unless a newer one replaced it.
    void showFeedback(const QString &text, const std::optional<QString> &actionTitle = std::nullopt,
                      std::function<void()> action = {}, Duration lasting = std::chrono::seconds(3));

signals:
    void captureIDChanged();
    void originalChanged();
    void layerImagesChanged();
    void annotationsChanged();
    void historiesChanged();
    void renderedChanged();
    void baseChanged();
    void hiddenMarkIDChanged();
    void toolChanged();
    void lastToolChanged();
    void springLoadedChanged();
    void springReleasePendingChanged();
    void previewToolChanged();
    void cropDraftChanged();
    void selectedMarkIDChanged();
    void isEditingTextChanged();
    void hoverIsLightChanged();
    void pendingColorChanged();
    void isPickingColorChanged();
    void isTypingHexChanged();
    void continuousEditChanged();
    void pickerFormatChanged();
    void inspectorShownChanged();
    void inspectorAnchorChanged();
    void inspectorMotionChanged();
    void zoomChanged();
    void fitZoomChanged();
    // The render kept for a reopen has gone (the quiet release).
    void keptRenderReleased();
    // The warm-up's drawing is done, over a picture of `pixels`; nothing
    // of it is kept.
    void drawnAhead(QSize pixels);
    void viewCentreChanged();
    void showsCropSizeChanged();
    void feedbackChanged();
    // The last store write handed over has been answered.
    void storeWritesSettled();

private:
    [[nodiscard]] std::optional<Size> originalSize() const;
    // The image marks sit on: the base, else the original; null without one.
    [[nodiscard]] const QImage &markedImage() const;
    [[nodiscard]] bool isLightAround(Point point) const;
    [[nodiscard]] qint64 stepNumber(const Mark &mark) const;
    void restyle(const MarkStyle::Setter &setter);
    QCoro::Task<void> writeToStore(QUuid capture, Annotations value);
    // The pick ends keeping its preview: what is shown is stored.
    void storePickPreview();
    void makeWindow();
    // The warm-up's next slice of the window's buffer, on the next turn.
    void primeWindowLater(std::uint64_t warming);
    // Then hands the buffer, a slice a turn, to the X server through the
    // window mapped unseen: its first read of the buffer's shared memory.
    void handWindowLater(std::uint64_t warming);
    // Unmaps the window mapped unseen, if it is.
    void endUnseen();
    void drawAhead(const TrayScreen &screen);
    // Once the capture's picture is decoded ahead, draws its marks on a
    // worker and keeps the result as the render a reopen of it unchanged
    // shows again, and has the canvas reduce it: the first open of the
    // newest capture after the launch then draws nothing anew. Nothing when
    // the window shows or keeps a render meanwhile.
    void renderAhead(const QUuid &capture);
    void keepRenderedAhead(const QUuid &capture, std::uint64_t run);
    // Paints the hidden window's controls once (ReviewView::paintControlsAhead).
    void paintControlsAhead();
    // Whether the server says the review's window has the keyboard.
    [[nodiscard]] bool windowHasKeyboard() const;
    // The window hidden now, the tray's panel refusing keys meanwhile.
    void closeUnfaded();
    // Maps the window (after the backdrop's picture, when one is taken).
    void presentWindow(bool wasVisible);
    // The window manager has mapped the window.
    void windowMapped();
    QCoro::Task<void> grabBackdropThenPresent();
    // The whole of `frozen`, while it is still the display's content: the
    // same display, place and scale, and the same windows in the same places
    // and order. Null otherwise.
    [[nodiscard]] QImage frozenBackdrop(const FrozenDisplay &frozen, const TrayScreen &screen) const;
    void applyHistoryStep(const EditHistory::Step &step);
    // Reads the layer pictures `value` names that are not loaded yet: undo
    // and redo bring back picture marks a load never saw.
    void loadMissingLayers(const Annotations &value);
    // Resolves once the store writes handed over so far are answered.
    QCoro::Task<void> storeWritesDone();
    // Before an export of the capture: waits for its writes and, when the
    // last of them was refused, writes the marks shown once more. The
    // store's reason when they are still not stored (the export would miss
    // them); none when the store holds what the review shows.
    QCoro::Task<std::optional<QString>> storeShownMarks(QUuid capture);
    QCoro::Task<bool> copyOrSave(bool copying);
    // Plays the inspector's change (eased, 0.12 s) from `from`.
    void animateInspector(const std::optional<Tool> &from);

    // Stores the value and tells observers when `same` says it changed.
    template<typename T, typename Same = std::equal_to<>>
    void assign(T &member, const T &value, void (ReviewController::*changed)(), Same same = {});

    AppModel &m_model;
    TrayLink &m_tray;
    QPointer<QWidget> m_canvasView;
    QPointer<QWidget> m_window;
    std::unique_ptr<WindowBuffer> m_windowBuffer;
    std::uint64_t m_warming = 0; // counts warm-ups: a later one takes over
    bool m_warmingUp = false;
    bool m_mappedUnseen = false; // by handWindowLater
    bool m_drawingAhead = false;
    bool m_renderingAhead = false;
    std::uint64_t m_renderAheadRun = 0; // a render ahead from an older run is dropped

    std::optional<QUuid> m_captureID;
    QImage m_original;
    DecodedAhead m_decodedAhead;
    // The last render's inputs and images: an open of the capture shown
    // last, unchanged since, shows them again rather than drawing two 5K
    // bitmaps anew (and the canvas keeps its reduced copy of them). The
    // layer pictures read last are kept with their files' identities for the
    // same reason. Both go at the quiet release.
    struct RenderMemo
    {
        qint64 original = 0;
        QHash<QString, qint64> layers;
        Annotations working;
        Annotations annotations;
        QHash<QUuid, qint64> steps;
        double scale = 1;
        QImage rendered;
        QImage base;
    };
    std::optional<RenderMemo> m_renderMemo;
    struct LayerMemo
    {
        QUuid capture;
        QString folder;
        QHash<QString, DecodedAhead::FileStamp> files;
        LayerImages images;
    };
    std::optional<LayerMemo> m_layerMemo;
    Duration m_decodedAheadLifetime = std::chrono::seconds(60);
    Delay m_decodedAheadExpiry;
    LayerImages m_layerImages;
    Annotations m_annotations;
    Histories m_histories;
    QImage m_rendered;
    QImage m_base;
    QImage m_hiddenBase;
    std::optional<QUuid> m_hiddenMarkID;

    Tool m_tool = Tool::arrow;
    Tool m_toolBeforeCrop = Tool::arrow;
    std::optional<Tool> m_lastTool;
    bool m_springLoaded = false;
    bool m_springReleasePending = false;
    std::optional<Tool> m_previewTool;
    std::optional<Rect> m_cropDraft;
    std::optional<QUuid> m_selectedMarkID;
    bool m_isEditingText = false;

    bool m_hoverIsLight = true;
    PendingColors m_pendingColor;
    bool m_isPickingColor = false;
    bool m_isTypingHex = false;
    std::optional<QUuid> m_pickMarkID;
    std::optional<QUuid> m_pickCaptureID;
    bool m_pickEdit = false;
    // A colour pick's preview is being applied; one applied is not stored yet.
    bool m_pickPreviewing = false;
    bool m_pickPreviewUnstored = false;
    ContinuousEdit m_continuousEdit = ContinuousEdit::none;
    ColorFormat m_pickerFormat = ColorFormat::hex;

    bool m_inspectorShown = false;
    std::optional<Tool> m_inspectorAnchor;
    int m_inspectorHolds = 0;
    Delay m_inspectorHide;
    std::optional<Tool> m_inspectorAnchorFrom;
    double m_inspectorMotion = 1;
    QPointer<QVariantAnimation> m_inspectorAnimation;

    std::optional<double> m_zoom;
    double m_fitZoom = 1.0;
    std::optional<Point> m_viewCentre;
    bool m_showsCropSize = false;

    KeyboardReturn m_keyboardReturn;
    QMetaObject::Connection m_resignObserver;
    // The window was shown anew: it takes the keyboard once the window
    // manager has mapped it (and not at a map that puts it back after a
    // capture's freeze took it off the screen).
    bool m_activateAtMap = false;
    // Tells a focus loss of the review's from the focus leaving the overlay.
    QMetaObject::Connection m_focusObserver;
    bool m_hadFocus = false;
    bool m_closing = false;
    bool m_discardingHere = false;
    ScreenCapturer *m_capturer = nullptr;
    bool m_grabbingBackdrop = false;

    std::optional<Feedback> m_feedback;
    int m_pendingStoreWrites = 0;
    // Per capture with writes on their way: the last value handed over and
    // how many of its writes are unanswered.
    struct Unsettled
    {
        Annotations value;
        int writes = 0;
    };
    QHash<QUuid, Unsettled> m_unsettled;
    // Per capture whose last answered write the store refused: the value it
    // was given (what the review shows of that capture) and the reason.
    struct RefusedWrite
    {
        Annotations value;
        QString reason;
    };
    QHash<QUuid, RefusedWrite> m_refusedWrites;
    std::shared_ptr<StoreFiles> m_files;
};
