#pragma once

#include <QList>
#include <QString>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <limits>

#include <ostream>

namespace testsupport {

// Text of every kind a mark's text meets: kerned pairs, right-to-left and
// mixed text, scripts whose letters join or reorder, combining marks,
// colour emoji (with joined sequences and a flag) and Chinese and Japanese.
// Their fonts come with scripts/install-deps.
struct ScriptSample
{
    const char *name;
    QString text;
};

inline void PrintTo(const ScriptSample &s, std::ostream *os) { *os << s.name; }

inline const QList<ScriptSample> &scriptSamples()
{
    static const QList<ScriptSample> samples{
        {"kerning_pairs", QStringLiteral("AVAWAY To Ty")},
        {"arabic", QStringLiteral("السلام عليكم مرحبا")},
        {"hebrew", QStringLiteral("שלום עולם")},
        {"mixed_with_digits", QStringLiteral("abc 123 שלום 45 def")},
        {"devanagari", QStringLiteral("नमस्ते दुनिया")},
        {"thai", QStringLiteral("สวัสดีครับ")},
        {"combining_marks", QStringLiteral("Z\u0336a\u0310 e\u0301\u0323")},
        {"emoji_sequences", QStringLiteral("ok 👍 ok 👩\u200D👩\u200D👧 🇫🇷")},
        {"cjk", QStringLiteral("你好，世界 日本語")},
    };
    return samples;
}

// Lays `layout` out as one line that never wraps, as a chip's line is laid out.
inline QTextLine layOutOneLine(QTextLayout &layout)
{
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(std::numeric_limits<float>::max() / 4);
    layout.endLayout();
    return line;
}

// Where a click at `x` (the layout's pixels) on `line` puts the caret: Qt's
// answer, or where Qt answers a place inside a cluster of characters (a
// Devanagari conjunct), where no caret can stand, the cluster's nearer edge.
inline int clickedPosition(const QTextLayout &layout, const QTextLine &line, double x)
{
    const int p = line.xToCursor(x);
    if (layout.isValidCursorPosition(p))
        return p;
    const int first = line.textStart();
    const int last = first + line.textLength();
    int before = p;
    int after = p;
    while (before > first && !layout.isValidCursorPosition(before))
        --before;
    while (after < last && !layout.isValidCursorPosition(after))
        ++after;
    return std::abs(line.cursorToX(after) - x) < std::abs(line.cursorToX(before) - x) ? after : before;
}

} // namespace testsupport
