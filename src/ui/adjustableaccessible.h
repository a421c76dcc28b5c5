#pragma once

#include <QString>

class QWidget;

// A widget that assistive technology reads as one adjustable value (a
// slider-like control drawn by hand): its children are ignored, its value is
// text, and the increase and decrease actions step it.
class AccessibleAdjustable
{
public:
    struct Range
    {
        double value = 0;
        double minimum = 0;
        double maximum = 1;
        double step = 0.01;
    };

    virtual ~AccessibleAdjustable() = default;

    // The value as it is read out, e.g. "50 %".
    [[nodiscard]] virtual QString adjustableText() const = 0;
    // The number behind it, for clients that read values as numbers.
    [[nodiscard]] virtual Range adjustableRange() const = 0;
    // +1 increases, -1 decreases by one step.
    virtual void adjustBy(int direction) = 0;
    // A number set by an assistive client; by default it steps towards it once.
    virtual void setAdjustableValue(double value);
};

namespace AdjustableAccessible {
// Makes Qt's accessibility answer widgets that are AccessibleAdjustable with
// a value interface and increase/decrease actions. Safe to call often.
void install();
// Tells assistive clients that a widget's value changed (nothing while none listens).
void valueChanged(QWidget *widget);
} // namespace AdjustableAccessible
