#pragma once

#include "review/chrome/reviewicon.h"
#include "model/mark.h"
#include "model/modelenum.h"
#include "model/reviewtoolmemory.h"

#include <QList>
#include <QString>

#include <optional>

// The fifteen tools of the review, compared and hashed by their raw value
// (the case name). Read from text, exactly one of the case names names a tool.
class ReviewTool
{
public:
    enum Value : quint8 {
        select, arrow, line, path, rect, ellipse, text, callout, highlight, hide, step, magnifier,
        ruler, picker, crop
    };
    MODEL_STRING_ENUM(ReviewTool, 15)

    // The one capital letter that picks the tool from the keyboard.
    [[nodiscard]] QString key() const;
    // The tool's name in the inspector's header.
    [[nodiscard]] QString title() const;
    // The tool-bar button's help title.
    [[nodiscard]] QString help() const;
    [[nodiscard]] ReviewIcon::Icon icon() const;
    // The remembered look its new marks take; none for select, picker and crop.
    // No tool has the scribble slot.
    [[nodiscard]] std::optional<ReviewToolMemory::Slot> slot() const;

    // The tool that makes marks of this kind.
    [[nodiscard]] static ReviewTool forMark(Mark::Kind::Case kind);
    [[nodiscard]] static QList<ReviewTool> allCasesList();
};
