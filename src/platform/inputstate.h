#pragma once

#include "model/geometry.h"

#include <QImage>
#include <Qt>

#include <optional>

// The pointer's picture as the system draws it now.
struct PointerPicture
{
    // Premultiplied ARGB in device pixels.
    QImage image;
    // The point of the picture that sits on the pointer's position, in image pixels.
    Point hotSpot;
};

class InputState
{
public:
    virtual ~InputState() = default;

    // Global logical pixels.
    [[nodiscard]] virtual Point pointerPosition() const = 0;
    virtual void movePointer(Point global) = 0;
    [[nodiscard]] virtual Qt::MouseButtons pressedButtons() const = 0;
    // Shift, Ctrl (Qt::ControlModifier), Alt and Super (Qt::MetaModifier) held now.
    [[nodiscard]] virtual Qt::KeyboardModifiers modifiers() const = 0;
    // Absent when the system does not tell.
    [[nodiscard]] virtual std::optional<PointerPicture> pointerPicture() const = 0;
};
