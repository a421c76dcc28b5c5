/*
 * Computes a capture's canvas from its marks, moves the content so that the canvas starts at zero,
 * and numbers step marks across captures. Both canvas queries share one helper, and rebasing uses
 * its result to shift marks, crop and image origin together. The two numbering functions walk the
 * captures in the order given and must apply restarts alike, or a new step's predicted number
 * would differ from the one it then gets.
 */
#include "model/annotations.h"

#include <limits>

namespace {

// A restart near the largest number must not overflow while counting on.
qint64 next(qint64 counter)
{
    return counter == std::numeric_limits<qint64>::max() ? counter : counter + 1;
}

// Tests by subtraction because counter + n could itself overflow. This needs n to be zero or more;
// with counter at the maximum minus 1 and n = 3 the result stays at the maximum.
qint64 plus(qint64 counter, qint64 n)
{
    return counter > std::numeric_limits<qint64>::max() - n ? std::numeric_limits<qint64>::max()
                                                             : counter + n;
}

Rect canvasOf(const Annotations &a, Size imageSize, const QUuid *without)
{
    Rect canvas(a.imageOrigin(), imageSize);
    for (const Mark &m : a.marks) {
        if (without && m.id == *without)
            continue;
        // A picture counts by its own rect and any other mark by its reach; a mark with no reach,
        // or a null or empty one, leaves the canvas as it is.
        if (const auto *image = m.kind.get<Mark::Kind::Image>()) {
            canvas = canvas.united(image->rect.standardized());
        } else if (m.reach && !m.reach->isNull() && !m.reach->isEmpty()) {
            canvas = canvas.united(m.reach->standardized());
        }
    }
    return canvas.integral();
}

} // namespace

Annotations Annotations::make(QList<Mark> marks, std::optional<Rect> crop,
                              std::optional<qint64> stepRestart, std::optional<Point> originalOrigin)
{
    Annotations a;
    a.marks = std::move(marks);
    a.crop = crop;
    a.stepRestart = stepRestart;
    a.originalOrigin = originalOrigin;
    return a;
}

bool Annotations::isEmpty() const { return marks.isEmpty() && !crop && !originalOrigin; }

Rect Annotations::canvasRect(Size imageSize) const { return canvasOf(*this, imageSize, nullptr); }

Rect Annotations::canvasRectRemoving(const QUuid &markId, Size imageSize) const
{
    return canvasOf(*this, imageSize, &markId);
}

Annotations Annotations::rebased(Size imageSize) const
{
    // With the image at (0, 0) and a picture starting at x = -30, the canvas starts at -30:
    // everything moves right by 30 and the image origin becomes (30, 0).
    const Rect canvas = canvasRect(imageSize);
    const double mx = canvas.minX(), my = canvas.minY();
    if (mx == 0 && my == 0)
        return *this;
    Annotations a = *this;
    for (Mark &m : a.marks)
        m = m.offsetBy(-mx, -my);
    if (a.crop)
        a.crop = a.crop->offsetBy(-mx, -my);
    const Point origin = imageOrigin() - Point{mx, my};
    // A zero origin is stored as absent, since isEmpty() counts a present one as content.
    a.originalOrigin = origin == Point{} ? std::nullopt : std::optional<Point>(origin);
    return a;
}

QStringList Annotations::imageAssets() const
{
    QStringList names;
    for (const Mark &m : marks) {
        if (const auto *image = m.kind.get<Mark::Kind::Image>(); image && isSafeAssetName(image->asset))
            names.append(image->asset);
    }
    return names;
}

bool Annotations::isSafeAssetName(const QString &name)
{
    // The length is counted in UTF-8 bytes, not characters: 200 letters "é" take 400 bytes and are
    // refused.
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/')
        && !name.contains(QChar(0)) && name.toUtf8().size() <= 255;
}

namespace StepNumbering {

QHash<QUuid, qint64> numbers(const QList<QUuid> &captureIds, const AnnotationsById &annotations)
{
    QHash<QUuid, qint64> result;
    qint64 counter = 1;
    for (const QUuid &id : captureIds) {
        const auto it = annotations.constFind(id);
        if (it == annotations.constEnd())
            continue;
        // Applied before the marks are counted, and also for a capture without steps, so the
        // captures after it count on from the restart.
        if (it->stepRestart)
            counter = *it->stepRestart;
        for (const Mark &m : it->marks) {
            if (m.isStep()) {
                result.insert(m.id, counter);
                counter = next(counter);
            }
        }
    }
    return result;
}

qint64 firstNumber(const QUuid &captureId, const QList<QUuid> &captureIds,
                   const AnnotationsById &annotations)
{
    qint64 counter = 1;
    for (const QUuid &id : captureIds) {
        const auto it = annotations.constFind(id);
        if (it != annotations.constEnd()) {
            if (it->stepRestart)
                counter = *it->stepRestart;
            // The capture's own steps are counted before returning: if it restarts at 5 and holds
            // one step, the answer is 6.
            qint64 steps = 0;
            for (const Mark &m : it->marks)
                steps += m.isStep();
            counter = plus(counter, steps);
        }
        // Outside the lookup above, so a capture without annotations still ends the walk here.
        if (id == captureId)
            return counter;
    }
    // An identifier not in the list gets the number that follows all the listed captures.
    return counter;
}

} // namespace StepNumbering
