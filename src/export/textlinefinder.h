#pragma once

#include "model/geometry.h"

#include <QList>

#include <cstdint>
#include <optional>
#include <vector>

class QImage;

// Finds text lines and words in a captured image from pixel colours alone:
// each pixel of a region is ink or background against its row's background
// colour, ink rows form bands (lines), and each band splits into words at
// gaps wider than a space. Dark text on light ground and light on dark alike.
//
// Every rectangle is in the image's pixel coordinates, origin top-left, y
// down. No state and no failure other than answering nothing; safe to call
// from several threads at once.
namespace TextLineFinder {

// The ink map of a region: true where a pixel differs from its row's background.
struct Ink
{
    Rect r;  // the region, whole pixels, within the image
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> inked;  // width × height flags (0 or 1), row by row from the top

    [[nodiscard]] bool at(int x, int y) const { return inked[std::size_t(y) * std::size_t(width) + std::size_t(x)] != 0; }
};

// Half-open rows [start, end) of an ink map: one text line.
struct Band
{
    int start = 0;
    int end = 0;

    [[nodiscard]] int height() const { return end - start; }
    friend bool operator==(const Band &, const Band &) = default;
};

// An inclusive range of columns [first, last].
struct Run
{
    int first = 0;
    int last = 0;

    friend bool operator==(const Run &, const Run &) = default;
};

// One rectangle per text line: its band, narrowed to the columns with ink.
[[nodiscard]] QList<Rect> lines(const QImage &image, const Rect &rect);
// One rectangle per word of every line, each as high as its line.
[[nodiscard]] QList<Rect> words(const QImage &image, const Rect &rect);
// The words grown to the whole words they belong to, kept when they lie wholly inside rect.
[[nodiscard]] QList<Rect> wordsInside(const QImage &image, const Rect &rect);
// The words of wordsInside joined per line (equal top and bottom) into one rectangle each.
[[nodiscard]] QList<Rect> wordLines(const QImage &image, const Rect &rect);

// The steps, open for tests and the review editor.
[[nodiscard]] std::optional<Ink> inkMap(const QImage &image, const Rect &rect);
[[nodiscard]] std::vector<Band> rowBands(const Ink &ink);
[[nodiscard]] std::vector<std::uint8_t> columnInk(const Ink &ink, Band band);
[[nodiscard]] std::vector<Run> joinRuns(const std::vector<std::uint8_t> &flags, int gap);
[[nodiscard]] Rect refineWord(const QImage &image, const Rect &word);
// Words joined into one rectangle per run of words with exactly the same top
// and bottom, in the order each line first appears.
[[nodiscard]] QList<Rect> joinWordLines(const QList<Rect> &words);

// The gap, in blank columns, that separates two words in a band of this height.
[[nodiscard]] int wordGap(int bandHeight);

} // namespace TextLineFinder
