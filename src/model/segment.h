#pragma once

#include "model/geometry.h"

// A line between two points, as the ends of a mark or the direction of a head.
struct Segment
{
    Point from;
    Point to;

    friend bool operator==(const Segment &, const Segment &) = default;
};
