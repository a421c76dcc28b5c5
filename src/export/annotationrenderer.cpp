#include "export/annotationrenderer.h"

#include "export/bitmapmemory.h"
#include "export/markdrawers.h"
#include "export/shapes.h"

#include <QHash>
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

// The pixels of `image` a magnifier can show, and where that piece starts.
// The piece is empty when its spot lies off the image (the lens then stays
// white); none when it cannot be copied.
struct LensSource
{
    QImage image;
    Point origin;
};

std::optional<LensSource> lensSource(const MarkKind::Magnifier &lens, const QImage &image)
{
    const Rect wanted = magnifierSourceRect(lens);
    const Rect inside = wanted.isNull() || !wanted.isFinite()
                            ? Rect::null()
                            : wanted.integral().intersected(Rect(0, 0, image.width(), image.height()));
    if (inside.isNull() || inside.isEmpty())
        return LensSource{};
    QImage piece =
        image.copy(QRect(int(inside.minX()), int(inside.minY()), int(inside.width()), int(inside.height())));
    if (piece.isNull())
        return std::nullopt;
    return LensSource{std::move(piece), inside.origin};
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

namespace {

// `adoptable`, when given, is `image` itself, free to become the canvas.
Result<QImage, RenderFailure> composeCanvasOf(const QImage &image, QImage *adoptable, const Annotations &annotations,
                                              const LayerPictures &layers)
{
    if (image.isNull())
        return Failure{RenderFailure{RenderError::InvalidSize, QStringLiteral("empty capture image")}};
    const Size imageSize{double(image.width()), double(image.height())};
    const Rect canvas = annotations.canvasRect(imageSize);
    if (canvas.isNull() || !canvas.isFinite())
        return Failure{RenderFailure{RenderError::InvalidSize, QStringLiteral("canvas with no finite size")}};
    const Rect imageRect(annotations.imageOrigin(), imageSize);
    const QList<Picture> pictures = picturesOf(annotations.marks, layers);
    // A capture that fills the canvas with nothing behind it is copied in
    // whole (source over transparency is the source itself): no clearing
    // pass over the canvas first.
    const bool copiesWhole = canvas == imageRect
                             && std::none_of(pictures.cbegin(), pictures.cend(), [](const Picture &p) { return p.behind; });
    QImage out;
    bool copied = false;
    // A capture of our own becomes the canvas where it lies: no second 5K
    // bitmap to fault in and fill. After this `image` is left empty.
    if (copiesWhole && adoptable) {
        const QColorSpace space = bitmapColorSpace(image);
        if (convertToBitmapInPlace(*adoptable)) {
            out = std::move(*adoptable);
            out.setColorSpace(space);
            copied = true;
        }
    }
    if (!copied) {
        Result<QImage, RenderFailure> bitmap =
            newBitmap(canvas.width(), canvas.height(), bitmapColorSpace(image), QStringLiteral("canvas"),
                      copiesWhole ? Clearing::uncleared : Clearing::cleared);
        if (!bitmap)
            return bitmap;
        out = std::move(bitmap).value();
        // The common case (the capture fills the canvas) is a copy of its
        // pixels: the painter would convert them row by row on threads it has
        // to wake.
        copied = copiesWhole && copyPixelsInto(image, out);
    }
    if (copied && pictures.isEmpty())
        return out;
    QPainter p(&out);
    if (!p.isActive())
        return Failure{painterFailure(QStringLiteral("canvas")).error()};
    p.setRenderHints(kHints);
    p.translate(-canvas.minX(), -canvas.minY());

    if (canvas != imageRect) {
        p.save();
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(canvas.toQt(), backgroundColor(annotations.canvasBackground, image));
        p.restore();
    }
    for (const Picture &pic : pictures) {
        if (pic.behind)
            drawImage(pic.image, pic.rect, p);
    }
    if (!copied) {
        p.setCompositionMode(copiesWhole ? QPainter::CompositionMode_Source : QPainter::CompositionMode_SourceOver);
        drawImage(image, imageRect, p);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    for (const Picture &pic : pictures) {
        if (!pic.behind)
            drawImage(pic.image, pic.rect, p);
    }
    p.end();
    return out;
}

} // namespace

Result<QImage, RenderFailure> composeCanvas(const QImage &image, const Annotations &annotations,
                                            const LayerPictures &layers)
{
    return composeCanvasOf(image, nullptr, annotations, layers);
}

Result<QImage, RenderFailure> canvasImage(const QImage &image, const Annotations &annotations,
                                          const LayerPictures &layers)
{
    if (image.isNull())
        return Failure{RenderFailure{RenderError::InvalidSize, QStringLiteral("empty capture image")}};
    return composeCanvas(image, annotations.rebased({double(image.width()), double(image.height())}), layers);
}

namespace {

Result<QImage, RenderFailure> renderOf(const QImage &image, QImage *adoptable, const Annotations &annotations,
                                       const StepNumbers &steps, const LayerPictures &layers, double scale)
{
    if (annotations.isEmpty())
        return adoptable ? std::move(*adoptable) : image;
    if (image.isNull())
        return Failure{RenderFailure{RenderError::InvalidSize, QStringLiteral("empty capture image")}};
    const Annotations rebased = annotations.rebased({double(image.width()), double(image.height())});

    Result<QImage, RenderFailure> composed = composeCanvasOf(image, adoptable, rebased, layers);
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
        // Hide marks read the composed picture: keep a copy of it (on the
        // renderer's own memory: letting the painter detach the canvas would
        // copy it onto small pages). Without hides nothing reads the canvas
        // before the magnifiers copy what they show.
        const bool readsBase = std::any_of(marks.cbegin(), marks.cend(),
                                           [](const Mark &m) { return m.kind.is<MarkKind::Hide>(); });
        QImage base;
        if (readsBase) {
            base = copyOfBitmap(canvas);
            if (base.isNull())
                return Failure{RenderFailure{RenderError::OutOfMemory,
                                             QStringLiteral("copy of the canvas of %1 × %2")
                                                 .arg(canvas.width())
                                                 .arg(canvas.height())}};
        }
        QPainter p(&canvas);
        if (!p.isActive())
            return Failure{painterFailure(QStringLiteral("marks")).error()};
        p.setRenderHints(kHints);
        const Result<void, RenderFailure> drawn =
            drawMarks(marks, p, readsBase ? &base : &canvas, steps, {}, nullptr, scale);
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

} // namespace

Result<QImage, RenderFailure> render(const QImage &image, const Annotations &annotations, const StepNumbers &steps,
                                     const LayerPictures &layers, double scale)
{
    return renderOf(image, nullptr, annotations, steps, layers, scale);
}

Result<QImage, RenderFailure> render(QImage &&image, const Annotations &annotations, const StepNumbers &steps,
                                     const LayerPictures &layers, double scale)
{
    return renderOf(image, &image, annotations, steps, layers, scale);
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
    // Each lens copies only the pixels it can show: lenses far apart would
    // otherwise copy all that lies between them.
    QHash<qsizetype, LensSource> afterHides;
    const QImage *source = magnifierSource;
    if (!source)
        sourceOrigin = {};
    QPaintDevice *device = painter.device();
    const bool fromDevice = !source && device && device->devType() == QInternal::Image;
    if (!source && !fromDevice)
        source = base;
    if (fromDevice) {
        const auto *drawn = static_cast<const QImage *>(device);
        for (qsizetype i = 0; i < marks.size(); ++i) {
            const auto *lens = marks[i].kind.get<MarkKind::Magnifier>();
            if (!lens)
                continue;
            if (std::optional<LensSource> piece = lensSource(*lens, *drawn))
                afterHides.insert(i, std::move(*piece));
            else
                status.fail({RenderError::OutOfMemory, QStringLiteral("magnifier source")});
        }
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
    for (qsizetype i = 0; i < marks.size(); ++i) {
        const Mark &m = marks[i];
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
            const auto piece = afterHides.constFind(i);
            const MarkPass pass = piece == afterHides.cend()
                ? MarkPass{painter, m, u, scale, base, source, number, status, sourceOrigin}
                : MarkPass{painter, m, u, scale, base, &piece->image, number, status, piece->origin};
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
