#pragma once

#include "model/geometry.h"
#include "model/mark.h"
#include "review/canvas/canvasframes.h"
#include "review/canvas/canvasgeometry.h"
#include "review/canvas/canvasstate.h"
#include "review/editor/reviewrules.h"

#include "export/annotationrenderer.h"

#include <QFuture>
#include <QImage>
#include <QRectF>
#include <QRegion>
#include <QString>

#include <utility>

#include <optional>

class QPainter;
class ReviewController;

// One paint pass's inputs: the editor, the canvas's state and its geometry,
// taken once for the pass.
struct CanvasPass
{
    ReviewController &controller;
    const CanvasState &state;
    CanvasGeometry geometry;
    Rect imageRect;       // view points
    double viewScale = 1; // view points per canvas pixel
    double captureScale = 1;
    std::optional<QRectF> textViewRect;  // the in-place text editor, in view points, while one is open
    // What the pass paints, in view points; empty: the whole view.
    QRegion region;

    CanvasPass(ReviewController &controller, const CanvasState &state, const CanvasGeometry &geometry,
               std::optional<QRectF> textViewRect = std::nullopt);
    // One view point in canvas pixels.
    [[nodiscard]] double u() const { return 1 / viewScale; }
    // The overlays' measures; the batch's step numbers only when a step needs them.
    [[nodiscard]] CanvasMeasure measure(const Mark *forMark = nullptr) const;
};

// Paints the canvas: the rendered image on its shadowed plate, the original's
// outline and the committed crop's dimming, the marks that change right now,
// then the editing overlays. Committed marks are in the rendered image; only
// the changing ones are painted, each alone, with the export's mark painter,
// so a mark looks the same while it changes as after its commit.
class CanvasPainter
{
public:
    // Below this scale (device pixels per canvas pixel) the image is drawn
    // from a smoothed reduction, above it without interpolation, so zoomed-in
    // pixels stay sharp, and the marks are drawn at the view's scale over the
    // picture without them.
    static constexpr double kSharpAbove = 1.01;

    void draw(QPainter &p, CanvasPass &pass);
    // Gives back the zoomed drawing's copies and scratch bitmap.
    void releaseZoomed();
    // Gives back the kept reduction and lets go of one under way (its result
    // is dropped when it comes): a 5K capture's is tens of megabytes.
    void releaseReduced();
    // What the kept reduction holds, in bytes, and the cache key of the
    // image it was made from (0 without one).
    [[nodiscard]] qsizetype reducedBytes() const { return m_reduced.sizeInBytes(); }
    [[nodiscard]] qint64 reducedKey() const { return m_reduced.isNull() ? 0 : m_reducedKey; }
    // What a pass over `imageRect` (view points) covers opaquely whatever
    // lies below: the picture's plate within its rounded corners, rounded
    // inwards to whole points (the plate is filled black under the picture).
    [[nodiscard]] static QRect coveredArea(const Rect &imageRect);

    // Each step of the pass, in canvas pixels unless said otherwise.
    static void drawOriginalOutline(QPainter &p, const CanvasPass &pass);
    // The mark being typed as it shows: with an input method's composing text.
    [[nodiscard]] static Mark shownTyping(const CanvasState &state);
    static void drawTypingChip(QPainter &p, const CanvasPass &pass, const Mark &mark);
    static void drawLabelEditMark(QPainter &p, CanvasPass &pass, const Mark &mark);
    static void drawCreationPreview(QPainter &p, CanvasPass &pass);
    // The origin that centres the mark's empty callout chip on the point.
    [[nodiscard]] static Point calloutChipOrigin(Point point, const Mark &mark, double captureScale);

    // The step numbers a draft is drawn with: the batch's, and for a draft
    // not yet among them the number it will get (1 without an open capture).
    [[nodiscard]] static StepNumbers draftSteps(const ReviewRules::BatchAnnotations &batch,
                                                const std::optional<QUuid> &open, const Mark &draft);

    // Pure parts of the overlays.
    // The growth chip's text ("+40 px") and origin (canvas pixels).
    [[nodiscard]] static QString growthText(const Rect &edge, const Rect &grown);
    [[nodiscard]] static Point growthChipOrigin(const Rect &edge, const Rect &grown, double u);
    // The crop size chip's two texts: points then pixels.
    [[nodiscard]] static std::pair<QString, QString> cropSizeTexts(const Rect &draft, double captureScale);
    // The chip's rectangle in a draft shown at `shown` (view points); none
    // when the draft is too small to hold it.
    [[nodiscard]] static std::optional<QRectF> cropSizeChipRect(const QRectF &shown, double pointsWidth,
                                                                double pixelsWidth);
    // The angle readout: "-180°" … "179°".
    [[nodiscard]] static QString rotationText(const Mark &mark);
    // Where the readout hangs: under the turned mark's lowest corner, centred (view points).
    [[nodiscard]] static Point rotationAnchor(const Mark &mark, const CanvasPass &pass);

    // The editing overlays and readouts.
    static void drawLitEdgesAndGrowth(QPainter &p, const CanvasPass &pass);
    static void drawSelection(QPainter &p, const CanvasPass &pass, const Mark &mark);
    static void drawGuides(QPainter &p, const CanvasPass &pass);
    static void drawTypingOutline(QPainter &p, const CanvasPass &pass);
    static void drawLabelEditorOutline(QPainter &p, const CanvasPass &pass);
    static void drawCropOverlay(QPainter &p, const CanvasPass &pass);   // view points
    static void drawCropSizeChip(QPainter &p, const CanvasPass &pass, const Rect &draft, const QRectF &shown);
    static void drawRotationReadout(QPainter &p, const CanvasPass &pass, const Mark &mark);  // view points
    static void drawPickerLoupe(QPainter &p, CanvasPass &pass, Point pointer);  // view points

    // How many smoothed reductions were made (the cache's misses).
    [[nodiscard]] int reductionsMade() const { return m_reductions; }

    // Starts the smoothed reduction the next pass at this view scale needs on
    // a worker thread, so that a new 5K capture's first paint does not reduce
    // it on the GUI thread while the window maps. Nothing when the pass would
    // draw the image unreduced or the reduction is kept or under way.
    void prepare(const QImage &rendered, double viewScale, double devicePixelRatio);
    // Blurs the plate's shadow at this device ratio on a worker ahead of
    // the first paint that needs it.
    static void prepareShadow(double devicePixelRatio);
    // Whether a reduction `prepare` started waits for its paint.
    [[nodiscard]] bool isReducing() const { return m_pending.isValid(); }
    // Ends when the reduction `prepare` started has been made (at once
    // without one).
    [[nodiscard]] QFuture<void> reducing() const;
    // Keeps the reduction `prepare` started once it has been made, as its
    // paint would: until then a change of image would let it go.
    void keepReduced();

private:
    void drawImage(QPainter &p, CanvasPass &pass, const QImage &rendered);
    // Above kSharpAbove (canvaszoomed.cpp): the picture without its marks,
    // each device pixel from the canvas pixel under its centre, and the
    // committed marks drawn over it at the view's scale, in tiles of the
    // painted region. A pixel comes out the same whatever region is painted.
    void drawZoomed(QPainter &p, CanvasPass &pass, const QImage &rendered, double dpr);
    // What the zoomed drawing takes from the editor, made again when the
    // rendered image changes: the canvas without its marks and the marks
    // that `rendered` holds, as the renderer draws them.
    void takeZoomedSources(CanvasPass &pass, const QImage &rendered);
    static void drawCommittedCrop(QPainter &p, const CanvasPass &pass, const QImage &rendered);
    static void drawChangingMarks(QPainter &p, CanvasPass &pass);
    static void drawDraft(QPainter &p, CanvasPass &pass, const Mark &draft);

    // The area-averaged copy of the rendered image at one view scale: Qt's
    // bilinear filter aliases large reductions, so it is made once per
    // (image, scale, device ratio) and kept.
    qint64 m_reducedKey = 0;
    double m_reducedScale = 0;
    QImage m_reduced;
    int m_reductions = 0;
    // The reduction `prepare` started, for its (image, scale).
    qint64 m_pendingKey = 0;
    double m_pendingScale = 0;
    QFuture<QImage> m_pending;
    // The zoomed drawing's sources, for the rendered image of `m_zoomedKey`.
    qint64 m_zoomedKey = 0;
    QImage m_unmarked;  // premultiplied or opaque 32-bit pixels
    QList<Mark> m_zoomedMarks;
    QList<Rect> m_zoomedReach;  // each mark's drawn bounds with its shadows' room; null: everywhere
    StepNumbers m_zoomedSteps;
    bool m_zoomedLenses = false;
    QImage m_tile;  // the scratch bitmap a tile is drawn in
};
