#pragma once

#include <QList>
#include <QPainterPath>
#include <QStringView>

// SVG path data (M, L, H, V, C, S, Q, A and Z, lower case relative) to a
// path, for the review's icons and the inspector's glyphs. Unlike the tray's
// glyph reader it reads arcs and quadratics and never stops early: a letter it
// does not know draws nothing and skips its numbers, a missing number reads
// as 0. Both passes always advance, so every input ends: the tokenizer takes
// at least one character a step, the parser at least one token.
namespace ReviewSVGPath {

// A command letter or a number.
struct Token
{
    enum class Kind : quint8 { command, number };
    Kind kind = Kind::number;
    QChar command;
    double number = 0;

    [[nodiscard]] static Token commandToken(QChar c) { return {Kind::command, c, 0}; }
    [[nodiscard]] static Token numberToken(double v) { return {Kind::number, QChar(), v}; }
    [[nodiscard]] bool isCommand() const { return kind == Kind::command; }
    friend bool operator==(const Token &, const Token &) = default;
};

// How many steps each pass took; for checking that both always advance.
struct Steps
{
    int tokenizer = 0;
    int parser = 0;
};

// The tokens of path data. Numbers take an optional sign, digits with at most
// one decimal point, and an exponent ("e" or "E", an optional sign and at
// least one digit) written right after their digits. After A or a, the arc
// flags are read one character each, so "0114" is 0, 1, 14.
[[nodiscard]] QList<Token> tokens(QStringView text, Steps *steps = nullptr);

// The path the data draws. Arcs become straight segments, one per eighth of
// a turn of sweep and at least four.
[[nodiscard]] QPainterPath path(QStringView text, Steps *steps = nullptr);

} // namespace ReviewSVGPath
