#include "export/linecarets.h"

#include <QGlyphRun>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace AnnotationRenderer {

namespace {

// Qt reads a point's x to a 64th of a pixel, cut towards zero.
constexpr double kSteps = 64;
constexpr qint64 kFarthest = std::numeric_limits<int>::max() / 2;

qint64 toSteps(double layoutX)
{
    if (std::isnan(layoutX))
        return -kFarthest;
    return qint64(std::clamp(std::trunc(layoutX * kSteps), double(-kFarthest), double(kFarthest)));
}

} // namespace

LineCarets::LineCarets()
    : m_carets{0}
    , m_stepFrom{-kFarthest - 1}
    , m_stepPosition{0}
{
}

LineCarets LineCarets::measure(const QTextLayout &layout, const QTextLine &line, double scale)
{
    LineCarets c;
    if (!line.isValid())
        return c;
    c.m_scale = scale;
    const int from = line.textStart();
    const int n = line.textLength();
    const double x0 = line.x();

    // In the layout's own pixels, kept in the line's.
    QList<double> carets(n + 1);
    for (int p = 0; p <= n; ++p)
        carets[p] = line.cursorToX(from + p) - x0;
    QList<double> left(n, 0);
    QList<double> right(n, -1);
    for (int p = from; p < from + n;) {
        const int next = std::min(std::max(layout.nextCursorPosition(p), p + 1), from + n);
        const QList<QGlyphRun> runs = line.glyphRuns(p, next - p);
        for (const QGlyphRun &run : runs) {
            const QRectF box = run.boundingRect().translated(-x0, 0);
            const bool first = left[p - from] > right[p - from];
            left[p - from] = first ? box.left() : std::min(left[p - from], box.left());
            right[p - from] = first ? box.right() : std::max(right[p - from], box.right());
        }
        p = next;
    }

    // Clicks: Qt's own answers, asked at every caret and glyph edge and
    // between them, and where two neighbours differ, halved down to the 64th
    // where the answer changes. Inside a cluster that holds more than one
    // character (a Devanagari conjunct) Qt may answer a place between its
    // characters, where no caret can stand: the click goes to the nearer of
    // the cluster's edges.
    const auto ask = [&](qint64 step) {
        const double x = double(step) / kSteps;
        const int p = std::clamp(line.xToCursor(x + x0) - from, 0, n);
        if (layout.isValidCursorPosition(from + p))
            return qsizetype(p);
        int before = p;
        int after = p;
        while (before > 0 && !layout.isValidCursorPosition(from + before))
            --before;
        while (after < n && !layout.isValidCursorPosition(from + after))
            ++after;
        return qsizetype(std::abs(carets[after] - x) < std::abs(carets[before] - x) ? after : before);
    };
    QList<qint64> samples;
    for (int p = 0; p <= n; ++p)
        samples.append(toSteps(carets[p]));
    for (int p = 0; p < n; ++p) {
        if (left[p] <= right[p])
            samples << toSteps(left[p]) << toSteps(right[p]);
    }
    samples << 0 << toSteps(line.naturalTextWidth()) << toSteps(line.horizontalAdvance());
    std::sort(samples.begin(), samples.end());
    samples.erase(std::unique(samples.begin(), samples.end()), samples.end());
    samples.prepend(samples.front() - 2 * qint64(kSteps));
    samples.append(samples.back() + 2 * qint64(kSteps));
    QList<qint64> withMidpoints;
    withMidpoints.reserve(2 * samples.size());
    for (qsizetype i = 0; i < samples.size(); ++i) {
        if (i > 0 && samples[i] - samples[i - 1] > 1)
            withMidpoints.append(samples[i - 1] + (samples[i] - samples[i - 1]) / 2);
        withMidpoints.append(samples[i]);
    }
    samples = withMidpoints;

    QList<qsizetype> answers(samples.size());
    for (qsizetype i = 0; i < samples.size(); ++i)
        answers[i] = ask(samples[i]);
    c.m_stepFrom = {-kFarthest - 1};
    c.m_stepPosition = {answers.front()};
    // Each change between two samples, found by halving; an answer that
    // changes more than once between them is found on both sides. Most
    // changes lie halfway between the carets of the two positions: asked
    // there first, on both sides of it, such a change costs one or two questions
    // instead of a dozen (each question walks the line from its start).
    const auto changes = [&](auto &&self, qint64 a, qsizetype answerA, qint64 b, qsizetype answerB,
                             bool guess) -> void {
        if (answerA == answerB)
            return;
        if (b - a <= 1) {
            c.m_stepFrom.append(b);
            c.m_stepPosition.append(answerB);
            return;
        }
        // Qt answers the next position from the halfway point or just past it.
        const qint64 halfway = toSteps((carets[answerA] + carets[answerB]) / 2);
        if (guess && halfway >= a && halfway <= b) {
            const auto answer = [&](qint64 step) { return step == a ? answerA : step == b ? answerB : ask(step); };
            const qsizetype at = answer(halfway);
            const qint64 other = at == answerA ? halfway + 1 : halfway - 1;
            const qsizetype atOther = answer(other);
            const qint64 from = std::max(halfway, other);
            const qsizetype left = at == answerA ? at : atOther;
            const qsizetype right = at == answerA ? atOther : at;
            if (left == answerA && right == answerB) {
                c.m_stepFrom.append(from);
                c.m_stepPosition.append(answerB);
                return;
            }
            self(self, a, answerA, from - 1, left, false);
            self(self, from - 1, left, from, right, false);
            self(self, from, right, b, answerB, false);
            return;
        }
        const qint64 mid = a + (b - a) / 2;
        const qsizetype answerMid = ask(mid);
        self(self, a, answerA, mid, answerMid, false);
        self(self, mid, answerMid, b, answerB, false);
    };
    for (qsizetype i = 0; i + 1 < samples.size(); ++i)
        changes(changes, samples[i], answers[i], samples[i + 1], answers[i + 1], true);

    // Left to right, as the carets stand: a key moves the caret to the
    // neighbouring one. Qt's own visual order puts the positions at the ends
    // of an embedded run (digits in Arabic) on the other side of the run
    // from where it draws their carets, so the caret would step back.
    const Qt::LayoutDirection direction = layout.textOption().textDirection();
    c.m_rightToLeft = direction == Qt::RightToLeft
        || (direction == Qt::LayoutDirectionAuto && layout.text().isRightToLeft());
    const bool lastLine = line.lineNumber() + 1 >= layout.lineCount();
    c.m_visual.clear();
    for (int p = 0; p <= n; ++p) {
        const int q = c.m_rightToLeft ? n - p : p;
        if ((q < n || lastLine) && (q == 0 || q == n || layout.isValidCursorPosition(from + q)))
            c.m_visual.append(q);
    }
    if (c.m_visual.isEmpty())
        c.m_visual.append(0);
    std::stable_sort(c.m_visual.begin(), c.m_visual.end(),
                     [&](qsizetype a, qsizetype b) { return carets[a] < carets[b]; });

    const auto scaled = [scale](QList<double> values) {
        for (double &v : values)
            v *= scale;
        return values;
    };
    c.m_carets = scaled(carets);
    c.m_left = scaled(left);
    c.m_right = scaled(right);
    return c;
}

LineCarets LineCarets::leftToRight(const QList<double> &carets, double scale)
{
    LineCarets c;
    if (carets.isEmpty() || !(scale > 0))
        return c;
    const qsizetype n = carets.size() - 1;
    c.m_scale = scale;
    c.m_carets = carets;
    c.m_left = carets.mid(0, n);
    c.m_right = carets.mid(1);
    c.m_visual.clear();
    for (qsizetype i = 0; i <= n; ++i)
        c.m_visual.append(i);
    for (qsizetype i = 1; i <= n; ++i) {
        c.m_stepFrom.append(toSteps((carets[i - 1] + carets[i]) / 2 / scale));
        c.m_stepPosition.append(i);
    }
    return c;
}

double LineCarets::caretX(qsizetype position) const
{
    return m_carets[std::clamp<qsizetype>(position, 0, length())];
}

std::optional<qsizetype> LineCarets::beside(qsizetype position, bool right) const
{
    const qsizetype i = m_visual.indexOf(position);
    if (i < 0)
        return std::nullopt;
    const qsizetype next = right ? i + 1 : i - 1;
    if (next < 0 || next >= m_visual.size())
        return std::nullopt;
    return m_visual[next];
}

qsizetype LineCarets::positionAt(double x) const
{
    const qint64 step = toSteps(m_scale > 0 ? x / m_scale : 0);
    const qsizetype i = (std::upper_bound(m_stepFrom.begin(), m_stepFrom.end(), step) - m_stepFrom.begin()) - 1;
    return m_stepPosition[std::max<qsizetype>(i, 0)];
}

QList<std::pair<double, double>> LineCarets::spans(qsizetype from, qsizetype to) const
{
    from = std::max<qsizetype>(from, 0);
    to = std::min(to, length());
    QList<std::pair<double, double>> pieces;
    for (qsizetype p = from; p < to; ++p) {
        if (m_left[p] <= m_right[p])
            pieces.append({m_left[p], m_right[p]});
    }
    std::sort(pieces.begin(), pieces.end());
    // Neighbouring pieces join unless a character left out lies between
    // them: a gap that belongs to no character (between the parts of a
    // ligature, say) is selected with its sides, as Qt selects it.
    const auto otherBetween = [&](double a, double b) {
        for (qsizetype p = 0; p < length(); ++p) {
            if ((p < from || p >= to) && m_left[p] <= m_right[p] && m_left[p] < b - 1e-6 && m_right[p] > a + 1e-6)
                return true;
        }
        return false;
    };
    QList<std::pair<double, double>> joined;
    for (const auto &piece : pieces) {
        if (!joined.isEmpty()
            && (piece.first <= joined.back().second + 1e-6 || !otherBetween(joined.back().second, piece.first)))
            joined.back().second = std::max(joined.back().second, piece.second);
        else
            joined.append(piece);
    }
    return joined;
}

} // namespace AnnotationRenderer
