#pragma once

#include "model/geometry.h"
#include "model/mark.h"
#include "model/marklook.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <QUuid>

#include <optional>

// The editable content of one capture beyond its original image. Marks,
// crop and origin share the canvas's pixel space (origin top-left, y down);
// the canvas is the original image's rect grown to take in marks that reach
// beyond it.
struct Annotations
{
    QList<Mark> marks; // in drawing order
    std::optional<Rect> crop;
    std::optional<Point> originalOrigin; // the original image's top-left on the canvas; absent: (0, 0)
    std::optional<CanvasBackground> canvasBackground; // absent: match
    std::optional<qint64> stepRestart; // the step numbering restarts here with this capture

    friend bool operator==(const Annotations &, const Annotations &) = default;

    // `canvasBackground` is left absent.
    [[nodiscard]] static Annotations make(QList<Mark> marks, std::optional<Rect> crop = {},
                                          std::optional<qint64> stepRestart = {},
                                          std::optional<Point> originalOrigin = {});

    // No marks, no crop and no original origin; background and restart do not count.
    [[nodiscard]] bool isEmpty() const;
    [[nodiscard]] Point imageOrigin() const { return originalOrigin.value_or(Point{}); }
    // The image rect at its origin, grown by picture marks' rects and other
    // marks' reach, made integral.
    [[nodiscard]] Rect canvasRect(Size imageSize) const;
    // The canvas as if every mark with `markId` were absent.
    [[nodiscard]] Rect canvasRectRemoving(const QUuid &markId, Size imageSize) const;
    // The same content moved so that the canvas starts at (0, 0).
    [[nodiscard]] Annotations rebased(Size imageSize) const;
    // The picture marks' asset names in mark order (duplicates kept). Names
    // that are not a single plain file name are left out: they come from a
    // file and must never lead outside the capture's folder.
    [[nodiscard]] QStringList imageAssets() const;

    // A single path component: not empty, no "/", no NUL, not "." or "..", at most 255 bytes.
    [[nodiscard]] static bool isSafeAssetName(const QString &name);
};

// Numbers the step marks across the captures of a batch: counted from 1 in
// capture order then mark order, restarting where a capture says so.
namespace StepNumbering {

using AnnotationsById = QHash<QUuid, Annotations>;

// Step-mark id to its number. A capture missing from `annotations` has no steps and no restart.
[[nodiscard]] QHash<QUuid, qint64> numbers(const QList<QUuid> &captureIds,
                                           const AnnotationsById &annotations);
// The number a step added at the end of `captureId`'s marks would get.
[[nodiscard]] qint64 firstNumber(const QUuid &captureId, const QList<QUuid> &captureIds,
                                 const AnnotationsById &annotations);

} // namespace StepNumbering
