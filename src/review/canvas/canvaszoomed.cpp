#include "review/canvas/canvaspainter.h"

#include "export/annotationrenderer.h"
#include "export/markbounds.h"
#include "model/annotations.h"
#include "review/editor/reviewcontroller.h"
#include "review/editor/reviewrules.h"
#include "ui/mainthread.h"

#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

// Zoomed in, the rendered image would show its marks as blocks of canvas
// pixels (a text's letters, a callout's dashes). The picture is drawn from
// the canvas without its marks instead, and the marks the rendered image
// holds are drawn over it at the view's scale, as the mark being changed is.
//
// What is painted is cut into tiles: each is filled with the canvas pixel
// under every device pixel's centre, worked out for that pixel alone, gets
// the marks that reach it, and is put on the view without resampling. So a
// repaint of a few lines gives exactly the pixels a repaint of the whole
// view gives there: a drawing scaled by the painter steps from where its
// clip starts, and its rounding differs from one start to another.

namespace {

// Tiles of at most this many device pixels a side.
constexpr int kTileSide = 512;
// A region of more rectangles is drawn as its bounding rectangle.
constexpr int kMostRectangles = 16;
// How far past its drawn bounds a mark's soft shadows may reach, in its units.
constexpr double kShadowRoom = 40;

bool isOpaqueOrPremultiplied(const QImage &image)
{
    return image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32_Premultiplied;
}

// Fills `tile` (its top-left at device pixel `at`) with the pixels of
// `canvas` shown with its top-left at `origin` (device pixels) and `scale`
// device pixels per canvas pixel, over the plate's black.
void fillFromCanvas(QImage &tile, QPoint at, const QImage &canvas, QPointF origin, double scale)
{
    const int w = tile.width();
    const int h = tile.height();
    const int cw = canvas.width();
    const int ch = canvas.height();
    std::vector<int> columns(std::size_t(std::max(0, w)));
    for (int i = 0; i < w; ++i) {
        const double x = std::floor((at.x() + i + 0.5 - origin.x()) / scale);
        columns[std::size_t(i)] = int(std::clamp(x, 0.0, double(cw - 1)));
    }
    int lastRow = -1;
    for (int j = 0; j < h; ++j) {
        const double y = std::floor((at.y() + j + 0.5 - origin.y()) / scale);
        const int row = int(std::clamp(y, 0.0, double(ch - 1)));
        auto *dst = reinterpret_cast<QRgb *>(tile.scanLine(j));
        if (row == lastRow && j > 0) {
            std::memcpy(dst, tile.constScanLine(j - 1), std::size_t(w) * sizeof(QRgb));
            continue;
        }
        lastRow = row;
        const auto *src = reinterpret_cast<const QRgb *>(canvas.constScanLine(row));
        // Premultiplied over opaque black: the colour as it is, opaque.
        for (int i = 0; i < w; ++i)
            dst[i] = src[columns[std::size_t(i)]] | 0xff000000u;
    }
}

} // namespace

void CanvasPainter::releaseZoomed()
{
    m_zoomedKey = 0;
    m_unmarked = QImage();
    m_zoomedMarks.clear();
    m_zoomedReach.clear();
    m_zoomedSteps.clear();
    m_zoomedLenses = false;
    m_tile = QImage();
}

void CanvasPainter::takeZoomedSources(CanvasPass &pass, const QImage &rendered)
{
    const ReviewController &c = pass.controller;
    releaseZoomed();
    m_zoomedKey = rendered.cacheKey();
    const QImage &original = c.original();
    QImage unmarked = rendered;
    QList<Mark> marks;
    // A render that drew nothing over the original (no marks, or one that
    // failed) leaves it as it is.
    if (!original.isNull() && rendered.cacheKey() != original.cacheKey()) {
        const Size size{double(original.width()), double(original.height())};
        // What the rendered image was drawn from (`ReviewController::render`).
        Annotations working = ReviewRules::withoutHiddenMark(c.annotations(), c.hiddenMarkID());
        working.crop.reset();
        const Annotations rebased = working.rebased(size);
        const Annotations all = c.annotations().rebased(size);
        const bool hiddenPicture = c.hiddenMarkID()
            && std::any_of(c.annotations().marks.cbegin(), c.annotations().marks.cend(),
                           [&](const Mark &m) { return m.id == *c.hiddenMarkID() && m.isImage(); });
        std::optional<QImage> canvas;
        if (!hiddenPicture && !c.base().isNull() && c.base().size() == rendered.size()
            && rebased.canvasRect(size) == all.canvasRect(size)) {
            canvas = c.base();
        } else if (auto composed = AnnotationRenderer::canvasImage(original, working, c.layerImages());
                   composed && composed->size() == rendered.size()) {
            canvas = std::move(*composed);
        }
        if (canvas) {
            unmarked = std::move(*canvas);
            for (const Mark &m : rebased.marks) {
                if (!m.isImage())
                    marks.push_back(m);
            }
        }
    }
    m_unmarked = isOpaqueOrPremultiplied(unmarked) ? unmarked
                                                   : unmarked.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (m_unmarked.isNull())
        return;
    const ReviewRules::BatchAnnotations batch = c.batchAnnotations();
    m_zoomedSteps = StepNumbering::numbers(batch.ids, batch.annotations);
    const double scale = pass.captureScale;
    for (const Mark &m : marks) {
        m_zoomedLenses = m_zoomedLenses || m.isMagnifier();
        Rect reach = Rect::null();
        // Spotlights dim all the rest: they reach everywhere.
        if (!m.kind.is<Mark::Kind::Spotlight>()) {
            const qint64 number = m_zoomedSteps.value(m.id, 1);
            const Rect bounds = AnnotationRenderer::markBounds(m, scale, number).standardized();
            const double room = kShadowRoom * m.sizeScale() * scale + 2;
            if (bounds.isFinite() && !bounds.isNull())
                reach = Rect(bounds.minX() - room, bounds.minY() - room, bounds.width() + 2 * room,
                             bounds.height() + 2 * room);
        }
        m_zoomedMarks.push_back(m);
        m_zoomedReach.push_back(reach);
    }
}

void CanvasPainter::drawZoomed(QPainter &p, CanvasPass &pass, const QImage &rendered, double dpr)
{
    UI_ASSERT_MAIN_THREAD();
    if (m_zoomedKey != rendered.cacheKey() || m_unmarked.isNull())
        takeZoomedSources(pass, rendered);
    if (m_unmarked.isNull() || !p.device())
        return;
    const double scale = pass.viewScale * dpr;  // device pixels per canvas pixel
    const Rect &r = pass.imageRect;
    const QPointF origin(r.origin.x * dpr, r.origin.y * dpr);
    const QRect device(0, 0, int(std::ceil(p.device()->width() * dpr)), int(std::ceil(p.device()->height() * dpr)));
    const QRectF shownF(origin, QSizeF(m_unmarked.width() * scale, m_unmarked.height() * scale));
    if (!std::isfinite(shownF.left()) || !std::isfinite(shownF.top()) || !std::isfinite(shownF.right())
        || !std::isfinite(shownF.bottom()))
        return;
    const QRect shown = shownF.intersected(QRectF(device)).toAlignedRect() & device;
    if (shown.isEmpty())
        return;

    // The painted region in device pixels, within the picture.
    QList<QRect> rects;
    const QRegion region =
        pass.region.isEmpty() ? QRegion(0, 0, p.device()->width(), p.device()->height()) : pass.region;
    const auto toDevice = [dpr](const QRect &points) {
        return QRectF(points.x() * dpr, points.y() * dpr, points.width() * dpr, points.height() * dpr).toAlignedRect();
    };
    if (region.rectCount() > kMostRectangles) {
        rects.push_back(toDevice(region.boundingRect()) & shown);
    } else {
        for (const QRect &points : region)
            rects.push_back(toDevice(points) & shown);
    }

    if (m_tile.isNull())
        m_tile = QImage(kTileSide, kTileSide, QImage::Format_ARGB32_Premultiplied);
    if (m_tile.isNull())
        return;
    ReviewController &c = pass.controller;
    const QImage lensSource = m_zoomedLenses ? c.hiddenBaseImage() : QImage();
    const double captureScale = pass.captureScale;

    p.save();
    p.resetTransform();
    p.scale(1 / dpr, 1 / dpr);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    QList<Mark> reaching;
    for (const QRect &area : rects) {
        for (int ty = area.top(); ty <= area.bottom(); ty += kTileSide) {
            for (int tx = area.left(); tx <= area.right(); tx += kTileSide) {
                const QRect cell(tx, ty, std::min(kTileSide, area.right() + 1 - tx),
                                 std::min(kTileSide, area.bottom() + 1 - ty));
                QImage tile(m_tile.bits(), cell.width(), cell.height(), m_tile.bytesPerLine(),
                            QImage::Format_ARGB32_Premultiplied);
                fillFromCanvas(tile, cell.topLeft(), m_unmarked, origin, scale);
                // The marks that reach the tile, in canvas pixels.
                const Rect inCanvas((cell.left() - origin.x()) / scale - 1, (cell.top() - origin.y()) / scale - 1,
                                    cell.width() / scale + 2, cell.height() / scale + 2);
                reaching.clear();
                for (qsizetype i = 0; i < m_zoomedMarks.size(); ++i) {
                    const Rect &reach = m_zoomedReach[i];
                    if (reach.isNull() || reach.intersects(inCanvas))
                        reaching.push_back(m_zoomedMarks[i]);
                }
                if (!reaching.isEmpty()) {
                    QPainter tp(&tile);
                    tp.setTransform(QTransform(scale, 0, 0, scale, origin.x() - cell.left(), origin.y() - cell.top()));
                    // A mark that cannot be drawn whole shows less; the
                    // rendered image reports the failure.
                    static_cast<void>(AnnotationRenderer::drawMarks(reaching, tp, &m_unmarked, m_zoomedSteps, {},
                                                                    lensSource.isNull() ? &m_unmarked : &lensSource,
                                                                    captureScale));
                }
                p.drawImage(cell.topLeft(), tile);
            }
        }
    }
    p.restore();
}
