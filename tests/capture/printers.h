/*
 * Writes rectangles as (x, y, width, height), points as (x, y) and rectangle lists in square
 * brackets, through PrintTo overloads that GoogleTest picks by argument type.
 */
#pragma once

#include "model/geometry.h"

#include <QList>

#include <ostream>

// Readable rectangles in failure messages.
inline void PrintTo(const Rect &r, std::ostream *os)
{
    *os << '(' << r.origin.x << ", " << r.origin.y << ", " << r.size.width << ", " << r.size.height << ')';
}

inline void PrintTo(const Point &p, std::ostream *os) { *os << '(' << p.x << ", " << p.y << ')'; }

inline void PrintTo(const QList<Rect> &rs, std::ostream *os)
{
    *os << '[';
    for (qsizetype i = 0; i < rs.size(); ++i) {
        if (i)
            *os << ", ";
        PrintTo(rs[i], os);
    }
    *os << ']';
}
