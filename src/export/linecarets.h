#pragma once

#include <QList>

#include <optional>
#include <utility>

class QTextLayout;
class QTextLine;

namespace AnnotationRenderer {

// Where a laid-out line puts the caret at each of its positions, which
// stretches of it a run of characters covers, and which position a point
// on it stands for, all as the line's own layout has them: in right-to-left
// and mixed text a position's caret and a character's stretch are where the
// letters are drawn, and kerning moves them with the letters. Lengths are
// the line's pixels from the start of its baseline; positions count UTF-16
// units from the line's first character.
class LineCarets
{
public:
    // An empty line: one position, at 0.
    LineCarets();

    // Read from `line` of `layout`; `scale` turns the layout's pixels into
    // the line's.
    [[nodiscard]] static LineCarets measure(const QTextLayout &layout, const QTextLine &line, double scale);
    // A left-to-right line whose positions stand at `carets` (one more than
    // its characters, each character between its two carets), `scale` the
    // line's pixels per pixel of its layout; a click goes to the nearest caret.
    [[nodiscard]] static LineCarets leftToRight(const QList<double> &carets, double scale);

    [[nodiscard]] qsizetype length() const { return m_carets.size() - 1; }
    // The caret's x at a position, clamped to the line.
    [[nodiscard]] double caretX(qsizetype position) const;
    // The position a click at x stands for.
    [[nodiscard]] qsizetype positionAt(double x) const;
    // The stretches [left, right] that the characters from `from` up to
    // `to` are drawn in, left to right, touching ones joined: one for a run
    // in one direction, more where directions mix.
    [[nodiscard]] QList<std::pair<double, double>> spans(qsizetype from, qsizetype to) const;

    // Whether the line's paragraph reads from right to left.
    [[nodiscard]] bool rightToLeft() const { return m_rightToLeft; }
    // The positions a caret stands at on this line, from its left end to its
    // right, in the order their carets are drawn (positions that share a
    // place in the order the line reads). A wrapped line's last position is
    // the next line's first, and is not among them.
    [[nodiscard]] const QList<qsizetype> &visualOrder() const { return m_visual; }
    // The position whose caret stands next to `position`'s on its left or
    // right; none at the line's end that way or off the line.
    [[nodiscard]] std::optional<qsizetype> beside(qsizetype position, bool right) const;

    friend bool operator==(const LineCarets &, const LineCarets &) = default;

private:
    QList<double> m_carets;  // per position
    QList<qsizetype> m_visual{0};
    bool m_rightToLeft = false;
    // Per position: the stretch of the character (cluster) that starts
    // there; left > right where none does.
    QList<double> m_left;
    QList<double> m_right;
    // Clicks, as Qt answers them: the line's layout reads a point to a
    // 64th of its pixel; from each of `m_stepFrom` (in those 64ths) on, up
    // to the next, a click stands for the position beside it.
    double m_scale = 1;  // the line's pixels per layout pixel
    QList<qint64> m_stepFrom;
    QList<qsizetype> m_stepPosition;
};

} // namespace AnnotationRenderer
