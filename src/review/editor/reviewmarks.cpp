/*
 * Edits the marks of the open capture and works out the values derived from them. Each edit copies
 * m_annotations, changes the copy and hands it to commit once, so duplicating five marks is a
 * single commit. New and changed marks pass through findTextLines and then updateReach, which fill
 * in the text lines under a mark and the area it needs beyond the canvas; pictures skip both and
 * are written to disk as layer files first. Step numbers are counted across the whole batch, not
 * just the open capture.
 */
#include "review/editor/reviewcontroller.h"

#include "app/appmodel.h"
#include "export/annotationrenderer.h"
#include "export/exportjob.h"
#include "export/imageencoder.h"
#include "export/markbounds.h"
#include "export/textlinefinder.h"
#include "platform/platform.h"
#include "store/storefiles.h"
#include "ui/mainthread.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>

namespace {

// A dropped file's extension names the layer file only when it is plainly
// one (1 to 10 ASCII letters or digits); otherwise the bytes' own format does.
QString layerExtension(const QString &given, const QByteArray &bytes)
{
    const bool plain = !given.isEmpty() && given.size() <= 10
        && std::all_of(given.cbegin(), given.cend(), [](QChar c) {
               // The limit of 128 is needed because isLetterOrNumber also accepts letters and
               // digits of other scripts. A dot fails the test, so "tar.gz" falls through to the
               // format check.
               return c.unicode() < 128 && (c.isLetterOrNumber());
           });
    if (plain)
        return given;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    const QByteArray format = QImageReader::imageFormat(&buffer);
    return format.isEmpty() ? QStringLiteral("png") : QString::fromLatin1(format).toLower();
}

} // namespace

double ReviewController::captureScale() const
{
    return ReviewRules::captureScale(currentRecord());
}

// The base image is preferred and the original stands in for it. The result can still be null when
// neither is loaded, so callers check isNull; it refers to a member, so it must not be held across
// a change of image.
const QImage &ReviewController::markedImage() const
{
    return !m_base.isNull() ? m_base : m_original;
}

qint64 ReviewController::stepNumber(const Mark &mark) const
{
    if (!m_captureID)
        return 1;
    const ReviewRules::BatchAnnotations batch = batchAnnotations();
    const QHash<QUuid, qint64> numbers = StepNumbering::numbers(batch.ids, batch.annotations);
    const auto it = numbers.constFind(mark.id);
    // A mark not yet in the annotations has no entry here. That happens when addMark asks for the
    // reach of a new mark before committing it; the number then comes from firstNumber.
    if (it != numbers.constEnd())
        return *it;
    return StepNumbering::firstNumber(*m_captureID, batch.ids, batch.annotations);
}

void ReviewController::addMark(const Mark &mark)
{
    UI_ASSERT_MAIN_THREAD();
    Annotations next = m_annotations;
    next.marks.append(updateReach(findTextLines(mark)));
    commit(next);
}

// Replaces the mark with the same id where it stands, so its place in the list is kept. An unknown
// id changes nothing and commits nothing.
void ReviewController::updateMark(const Mark &mark)
{
    UI_ASSERT_MAIN_THREAD();
    Annotations next = m_annotations;
    const auto it = std::find_if(next.marks.begin(), next.marks.end(), [&](const Mark &m) { return m.id == mark.id; });
    if (it == next.marks.end())
        return;
    *it = updateReach(findTextLines(mark));
    commit(next);
}

void ReviewController::deleteSelectedMark()
{
    UI_ASSERT_MAIN_THREAD();
    if (!m_selectedMarkID)
        return;
    Annotations next = m_annotations;
    next.marks.removeIf([&](const Mark &m) { return m.id == *m_selectedMarkID; });
    commit(next);
}

void ReviewController::duplicateSelectedMark()
{
    UI_ASSERT_MAIN_THREAD();
    const std::optional<Mark> selected = selectedMark();
    if (!selected) {
        m_model.platform().workspace().beep();
        return;
    }
    duplicateMarks({*selected}, 1);
}

void ReviewController::duplicateMarks(const QList<Mark> &marks, int steps)
{
    UI_ASSERT_MAIN_THREAD();
    if (marks.isEmpty())
        return;
    // One step at a capture scale of 2 moves the copy 1 * 16 * 2 = 32 pixels right and down.
    const double d = steps * 16 * captureScale(); // 16 points
    Annotations next = m_annotations;
    QUuid last;
    for (const Mark &mark : marks) {
        Mark copy = mark.offsetBy(d, d);
        copy.id = QUuid::createUuid();
        // updateReach returns a mark untouched when it is an image or the canvas size is unknown,
        // so without this reset the copy could keep the reach of the original's position.
        copy.reach.reset();
        copy = updateReach(findTextLines(copy));
        next.marks.append(copy);
        last = copy.id;
    }
    commit(next);
    if (m_tool != Tool::select)
        setTool(Tool::select);
    setSelectedMarkID(last);
}

void ReviewController::addPictures(const QList<Picture> &pictures, Point at)
{
    UI_ASSERT_MAIN_THREAD();
    if (!m_captureID || m_original.isNull())
        return;
    // Layer files go into the folder that holds the capture's own image, and the mark stores just
    // the file name.
    const QString folder = QFileInfo(m_model.store().imageURL(*m_captureID)).path();
    const Size captureSize{double(m_original.width()), double(m_original.height())};
    const double scale = captureScale();
    Annotations next = m_annotations;
    LayerImages layers = m_layerImages;
    std::optional<QUuid> last;
    for (qsizetype i = 0; i < pictures.size(); ++i) {
        const Picture &picture = pictures[i];
        auto image = ImageReading::decode(picture.bytes);
        if (!image)
            continue; // not a picture: skipped without a word
        const QString name = QStringLiteral("layer-") + json::uuidText(QUuid::createUuid()) + u'.'
            + layerExtension(picture.extension, picture.bytes);
        if (!Annotations::isSafeAssetName(name))
            continue;
        // Written before the mark is made, so a failed write leaves no mark naming a file that is
        // not there. The remaining pictures are still tried.
        auto written = m_files->writeAtomically(folder + u'/' + name, picture.bytes);
        if (!written) {
            showFeedback(QStringLiteral("Could not add the picture: ") + written.error().description());
            continue;
        }
        layers.insert(name, *image);
        // Converts the picture's pixels to capture pixels. At a capture scale of 2, a picture with
        // pixel scale 1 and 100 pixels wide becomes 200 wide. The lower bound of 0.01 prevents a
        // division by zero.
        const double s = scale / std::max(0.01, ::LayerImages::pixelScale(*image));
        const double w = roundHalfAway(image->width() * s);
        const double h = roundHalfAway(image->height() * s);
        const double o = double(i) * 24 * scale; // 24 points per picture
        // Centres the picture on the given point, plus its offset. With at.x 500, width 200 and
        // the second picture's offset of 1 * 24 * 2 = 48, the left edge is 448. The offset follows
        // the index in the input, so a skipped picture leaves its gap.
        const Rect rect(roundHalfAway(at.x + o - w / 2), roundHalfAway(at.y + o - h / 2), w, h);
        const Mark mark = Mark::make(QUuid::createUuid(),
                                     Mark::Kind::Image{rect, name, ::LayerImages::placesBehind(rect, captureSize)},
                                     MarkColor::ink, MarkWeight::medium);
        next.marks.append(mark);
        last = mark.id;
    }
    if (!last)
        return;
    // Set before the commit, so the images are already in place when the new marks name them.
    setLayerImages(layers);
    if (m_tool != Tool::select)
        setTool(Tool::select);
    commit(next);
    setSelectedMarkID(last);
}

void ReviewController::setCanvasBackground(CanvasBackground background)
{
    UI_ASSERT_MAIN_THREAD();
    Annotations next = m_annotations;
    // Matching is stored as no value at all, not as an explicit choice.
    next.canvasBackground = background == CanvasBackground::match ? std::nullopt : std::optional(background);
    commit(next);
}

Mark ReviewController::findTextLines(const Mark &mark) const
{
    UI_ASSERT_MAIN_THREAD();
    Mark out = mark;
    const auto *hide = mark.kind.get<Mark::Kind::Hide>();
    if (!mark.kind.is<Mark::Kind::Scribble>() && !(hide && hide->style.usesTextLines())) {
        out.lines.reset();
        return out;
    }
    const QImage &image = markedImage();
    // With no image to search, the lines the mark already has are kept, unlike the case above,
    // where its kind has no use for them.
    if (image.isNull())
        return out;
    const Rect region = mark.rect()->standardized();
    const bool words = hide && hide->style == HideStyle::wordRedact;
    QList<Rect> found;
    // An upright mark must have words in its region before it gets lines at all. A rotated one is
    // searched over its standardized rectangle without that check.
    if (mark.angle() == 0) {
        if (!TextLineFinder::words(image, region).isEmpty())
            found = words ? TextLineFinder::wordsInside(image, region) : TextLineFinder::wordLines(image, region);
    } else {
        found = words ? TextLineFinder::words(image, region) : TextLineFinder::lines(image, region);
    }
    // No text is no lines at all, not an empty list.
    out.lines = found.isEmpty() ? std::nullopt : std::optional(found);
    return out;
}

// Stores a reach when the mark sticks out of the canvas and clears it when the mark fits. Image
// marks are returned as they are.
Mark ReviewController::updateReach(const Mark &mark) const
{
    UI_ASSERT_MAIN_THREAD();
    if (mark.isImage())
        return mark;
    // The canvas is measured without this mark, since its own earlier reach could otherwise make
    // it seem to fit.
    const std::optional<Rect> bounds = canvasBounds(mark.id);
    if (!bounds)
        return mark;
    Mark out = mark;
    const Rect frame = markFrame(mark);
    // The negative inset grows the canvas by half a pixel on each side: with an edge at 100, a
    // frame ending at 100.4 still fits and one ending at 101 does not.
    if (frame.isNull() || bounds->insetBy(-0.5, -0.5).contains(frame))
        out.reach.reset();
    else
        out.reach = AnnotationRenderer::markBounds(mark, captureScale(), stepNumber(mark)).integral();
    return out;
}

Rect ReviewController::markFrame(const Mark &mark) const
{
    UI_ASSERT_MAIN_THREAD();
    // These kinds are measured as the renderer draws them, with the step number passed in; the
    // others use their own geometry.
    if (mark.isStep() || mark.isSwatch() || mark.kind.is<Mark::Kind::Text>() || mark.kind.is<Mark::Kind::Callout>())
        return AnnotationRenderer::markBounds(mark, captureScale(), stepNumber(mark));
    return mark.bounds();
}

std::optional<Rect> ReviewController::canvasBounds(const QUuid &leaving) const
{
    UI_ASSERT_MAIN_THREAD();
    const std::optional<Size> size = originalSize();
    if (!size)
        return std::nullopt;
    return m_annotations.canvasRectRemoving(leaving, *size);
}
