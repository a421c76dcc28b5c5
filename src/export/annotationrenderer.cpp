#include "export/annotationrenderer.h"

#include "export/markdrawers.h"
#include "export/shapes.h"

#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace AnnotationRenderer {

namespace {

constexpr auto kHints = QPainter::Antialiasing | QPainter::SmoothPixmapTransform;

QColor backgroundColor(const std::optional<CanvasBackground> &background, const QImage &image)
{
    switch (background.value_or(CanvasBackground::match)) {
    case CanvasBackground::transparent:
        return QColor(0, 0, 0, 0);
    case CanvasBackground::white:
        return QColor(255, 255, 255);
    case CanvasBackground::black:
        return QColor(0, 0, 0);
    case CanvasBackground::match:
        break;
    }
    return matchColor(image);
}

struct Picture
{
    Rect rect;
    QImage image;
    bool behind = false;
};

QList<Picture> picturesOf(const QList<Mark> &marks, const LayerPictures &layers)
{
    QList<Picture> out;
    if (layers.isEmpty())
        return out;
    for (const Mark &m : marks) {
        const auto *picture = m.kind.get<MarkKind::Image>();
        if (!picture)
            continue;
        const auto found = layers.constFind(picture->asset);
        if (found == layers.cend())
            continue;  // its file is missing: the rest of the canvas still draws
        out.push_back({picture->rect.standardized(), *found, picture->behind});
    }
    return out;
}

Result<void, RenderFailure> painterFailure(const QString &what)
{
    return Failure{RenderFailure{RenderError::OutOfMemory, QStringLiteral("no painter for the ") + what}};
}

// What the spotlights dim in a live drawing: the painter's clip, else its
// whole device, in user space.
Rect clipBounds(const QPainter &painter)
{
    if (painter.hasClipping())
        return Rect::fromQt(painter.clipBoundingRect());
    const QPaintDevice *device = painter.device();
    if (!device)
        return Rect(0, 0, 0, 0);
    const QRectF whole(0, 0, device->width(), device->height());
    return Rect::fromQt(painter.worldTransform().inverted().mapRect(whole));
}

// The magnifiers' source after the hide pass: the painter's own bitmap when
// it draws on one, else the base picture.
std::optional<QImage> imageOfPainter(const QPainter &painter)
{
    QPaintDevice *device = painter.device();
    if (!device || device->devType() != QInternal::Image)
        return std::nullopt;
    QImage copy = static_cast<const QImage *>(device)->copy();
    if (copy.isNull())
        return std::nullopt;
    return copy;
}

std::optional<Point> rotationCenter(const Mark &mark, double u)
{
    if (mark.kind.is<MarkKind::Rect>() || mark.kind.is<MarkKind::Ellipse>())
        return mark.rect()->standardized().center();
    if (mark.kind.is<MarkKind::Text>())
        return textRotationCenter(mark, u);
    return std::nullopt;
}

void drawKind(const MarkPass &pass, const LayerPictures &layers)
{
    const Mark &mark = pass.mark;
    switch (mark.kind.type()) {
    case MarkKind::arrow:
    case MarkKind::curvedArrow:
    case MarkKind::line:
    case MarkKind::path:
        drawStroke(pass);
        break;
    case MarkKind::rect:
    case MarkKind::ellipse:
        drawShape(pass);
        break;
    case MarkKind::spotlight:  // drawn together in their own pass
    case MarkKind::hide:       // drawn in the first pass
        break;
    case MarkKind::highlight:
        drawHighlight(pass);
        break;
    case MarkKind::scribble:
        drawScribble(pass);
        break;
    case MarkKind::step:
        drawStep(pass);
        break;
    case MarkKind::text:
        drawText(pass);
        break;
    case MarkKind::image: {
        const auto *picture = mark.kind.get<MarkKind::Image>();
        const auto found = layers.constFind(picture->asset);
        if (found != layers.cend())
            drawImage(*found, picture->rect.standardized(), pass.painter);
        break;
    }
    case MarkKind::callout:
        drawCallout(pass);
        break;
    case MarkKind::ruler:
        drawRuler(pass);
        break;
    case MarkKind::swatch:
        drawSwatch(pass);
        break;
    case MarkKind::magnifier:
        drawMagnifier(pass);
        break;
    }
}

} // namespace

double markUnit(const Mark &mark, double scale) { return mark.sizeScale() * scale; }

Result<QImage, RenderFailure> composeCanvas(const QImage &image, const Annotations &annotations,
                                            const LayerPictures &layers)
{
    if (image.isNull())
        return Failure{RenderFailure{RenderError::InvalidSize, QStringLiteral("empty capture image")}};
    const Size imageSize{double(image.width()), double(image.height())};
    const Rect canvas = annotations.canvasRect(imageSize);
    if (canvas.isNull() || !canvas.isFinite())
        return Failure{RenderFailure{RenderError::InvalidSize, QStringLiteral("canvas with no finite size")}};
    Result<QImage, RenderFailure> bitmap =
        newBitmap(canvas.width(), canvas.height(), bitmapColorSpace(image), QStringLiteral("canvas"));
    if (!bitmap)
        return bitmap;

    QImage out = std::move(bitmap).value();
    QPainter p(&out);
    if (!p.isActive())
        return Failure{painterFailure(QStringLiteral("canvas")).error()};
    p.setRenderHints(kHints);
    p.translate(-canvas.minX(), -canvas.minY());

    const Rect imageRect(annotations.imageOrigin(), imageSize);
    if (canvas != imageRect) {
        p.save();
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(canvas.toQt(), backgroundColor(annotations.canvasBackground, image));
        p.restore();
    }

    const QList<Picture> pictures = picturesOf(annotations.marks, layers);
    for (const Picture &pic : pictures) {
        if (pic.behind)
            drawImage(pic.image, pic.rect, p);
    }
    drawImage(image, imageRect, p);
    for (const Picture &pic : pictures) {
        if (!pic.behind)
            drawImage(pic.image, pic.rect, p);
    }
    p.end();
    return out;
}

Result<QImage, RenderFailure> canvasImage(const QImage &image, const Annotations &annotations,
                                          const LayerPictures &layers)
{
    if (image.isNull())
        return Failure{RenderFailure{RenderError::InvalidSize, QStringLiteral("empty capture image")}};
    return composeCanvas(image, annotations.rebased({double(image.width()), double(image.height())}), layers);
}

Result<QImage, RenderFailure> render(const QImage &image, const Annotations &annotations, const StepNumbers &steps,
                                     const LayerPictures &layers, double scale)
{
    if (annotations.isEmpty())
        return image;
    if (image.isNull())
        return Failure{RenderFailure{RenderError::InvalidSize, QStringLiteral("empty capture image")}};
    const Annotations rebased = annotations.rebased({double(image.width()), double(image.height())});

    Result<QImage, RenderFailure> composed = composeCanvas(image, rebased, layers);
    if (!composed)
        return composed;
    QImage canvas = std::move(composed).value();

    QList<Mark> marks;
    marks.reserve(rebased.marks.size());
    for (const Mark &m : rebased.marks) {
        if (!m.isImage())
            marks.push_back(m);
    }
    if (!marks.isEmpty()) {
        // Hide marks read the composed picture: keep it, and beginning to
        // paint detaches the canvas from it. Without them magnifiers are the
        // only readers, and they see the canvas as composed (nothing is drawn
        // before them then): copy just what their lenses show instead of the
        // whole canvas.
        const bool readsBase = std::any_of(marks.cbegin(), marks.cend(),
                                           [](const Mark &m) { return m.kind.is<MarkKind::Hide>(); });
        const QImage base = readsBase ? canvas : QImage();
        QImage lensSource;
        Point lensOrigin;
        const bool hasMagnifier = std::any_of(marks.cbegin(), marks.cend(), [](const Mark &m) { return m.isMagnifier(); });
        if (hasMagnifier && !readsBase) {
            Rect wanted = Rect::null();
            for (const Mark &m : marks) {
                if (const auto *lens = m.kind.get<MarkKind::Magnifier>())
                    wanted = wanted.united(magnifierSourceRect(*lens));
            }
            const Rect inside = wanted.isNull() || !wanted.isFinite()
                ? Rect::null()
                : wanted.integral().intersected(Rect(0, 0, canvas.width(), canvas.height()));
            if (!inside.isNull() && !inside.isEmpty()) {
                lensSource = canvas.copy(QRect(int(inside.minX()), int(inside.minY()), int(inside.width()),
                                               int(inside.height())));
                if (lensSource.isNull())
                    return Failure{RenderFailure{RenderError::OutOfMemory,
                                                 QStringLiteral("magnifier source of %1 × %2")
                                                     .arg(inside.width())
                                                     .arg(inside.height())}};
                lensOrigin = inside.origin;
            }
        }
        QPainter p(&canvas);
        if (!p.isActive())
            return Failure{painterFailure(QStringLiteral("marks")).error()};
        p.setRenderHints(kHints);
        // An empty lens source (every spot off the canvas) still stands for
        // the source: the lenses stay white rather than copying the canvas.
        const QImage *source = hasMagnifier && !readsBase ? &lensSource : nullptr;
        const Result<void, RenderFailure> drawn =
            drawMarks(marks, p, readsBase ? &base : &canvas, steps, {}, source, scale, lensOrigin);
        if (!drawn)
            return Failure{drawn.error()};
    }

    if (!rebased.crop)
        return canvas;
    const Rect crop = *rebased.crop;
    if (crop.isNull() || !crop.isFinite())
        return Failure{RenderFailure{RenderError::InvalidSize, QStringLiteral("crop with no finite size")}};
    const Rect inside = crop.integral().intersected(Rect(0, 0, canvas.width(), canvas.height()));
    if (inside.isNull() || inside.isEmpty())
        return canvas;  // wholly outside: nothing of the canvas would be left
    if (inside == Rect(0, 0, canvas.width(), canvas.height()))
        return canvas;
    QImage piece = canvas.copy(QRect(int(inside.minX()), int(inside.minY()), int(inside.width()), int(inside.height())));
    if (piece.isNull())
        return Failure{RenderFailure{RenderError::OutOfMemory,
                                     QStringLiteral("cropped image of %1 × %2").arg(inside.width()).arg(inside.height())}};
    return piece;
}

Result<void, RenderFailure> drawMarks(const QList<Mark> &marks, QPainter &painter, const QImage *base,
                                      const StepNumbers &steps, const LayerPictures &layers,
                                      const QImage *magnifierSource, double scale, Point sourceOrigin)
{
    RenderStatus status;
    painter.save();
    painter.setRenderHints(kHints);

    // 1. Hides, each from the unconcealed base picture.
    for (const Mark &m : marks) {
        if (!m.kind.is<MarkKind::Hide>())
            continue;
        painter.save();
        drawHide({painter, m, markUnit(m, scale), scale, base, nullptr, 1, status});
        painter.restore();
    }

    // 2. The magnifiers' source: given, else the drawing after the hides (so a
    // lens never shows what a hide mark conceals), else the base.
    std::optional<QImage> afterHides;
    const QImage *source = magnifierSource;
    if (!source)
        sourceOrigin = {};
    if (!source && std::any_of(marks.cbegin(), marks.cend(), [](const Mark &m) { return m.isMagnifier(); })) {
        afterHides = imageOfPainter(painter);
        source = afterHides ? &*afterHides : base;
    }

    // 3. Spotlights, all at once.
    QList<Mark> spotlights;
    for (const Mark &m : marks) {
        if (m.kind.is<MarkKind::Spotlight>())
            spotlights.push_back(m);
    }
    if (!spotlights.isEmpty()) {
        const Rect bounds = base ? Rect(0, 0, base->width(), base->height()) : clipBounds(painter);
        painter.save();
        drawSpotlights(spotlights, painter, bounds, scale, status);
        painter.restore();
    }

    // 4. Every mark in order, each in its own (turned) graphics state, then its label.
    for (const Mark &m : marks) {
        const double u = markUnit(m, scale);
        painter.save();
        const double angle = m.angle();
        bool drawable = true;
        if (angle != 0 || std::isnan(angle)) {
            if (const std::optional<Point> c = rotationCenter(m, u)) {
                if (std::isfinite(angle) && c->isFinite()) {
                    painter.translate(c->x, c->y);
                    painter.rotate(angle * 180 / std::numbers::pi);
                    painter.translate(-c->x, -c->y);
                } else {
                    drawable = false;  // no finite turn: nothing sensible to draw
                }
            }
        }
        if (drawable) {
            const qint64 number = steps.isEmpty() ? 1 : steps.value(m.id, 1);
            const MarkPass pass{painter, m, u, scale, base, source, number, status, sourceOrigin};
            drawKind(pass, layers);
            if (!m.kind.is<MarkKind::Spotlight>())
                drawLabel(pass);
        }
        painter.restore();
    }

    painter.restore();
    return status.result();
}

} // namespace AnnotationRenderer
