#pragma once

#include "model/marklook.h"

#include <QtGlobal>

// The review window's own icon set. The drawings of each icon come with the
// icon view; until then this names them.
class ReviewIcon
{
public:
    // One icon: an arrow head of a given style, or one of 24 fixed pictures.
    struct Icon
    {
        enum Case : quint8 {
            head, back, forward, chevronDown, trash, save, copy, copyReturn, select, arrow, rect,
            ellipse, text, highlighter, hide, step, crop, line, path, callout, magnifier, ruler,
            picker, undo, redo
        };
        static constexpr int caseCount = 25;

        constexpr Icon(Case c) : kind(c) {} // NOLINT: a case is an icon
        [[nodiscard]] static constexpr Icon arrowHead(ArrowHead h)
        {
            Icon icon(head);
            icon.headStyle = h;
            return icon;
        }

        Case kind;
        ArrowHead headStyle = ArrowHead::none; // read only for `head`

        friend constexpr bool operator==(const Icon &a, const Icon &b)
        {
            return a.kind == b.kind && (a.kind != head || a.headStyle == b.headStyle);
        }
    };
};
