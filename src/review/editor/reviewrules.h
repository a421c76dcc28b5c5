#pragma once

#include "app/appmodel.h"
#include "model/annotations.h"
#include "model/capturerecord.h"
#include "model/geometry.h"
#include "review/editor/reviewtool.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

// The review editor's pure rules, apart from its state so that each can be
// checked on its own.
namespace ReviewRules {

// The tool bar from the "reviewToolBar" setting: select first, then each
// named tool once, in the setting's order; names of no tool are dropped.
// No setting gives every tool in case order.
[[nodiscard]] QList<ReviewTool> barTools(const std::optional<QStringList> &setting);

struct Siblings
{
    QList<QUuid> ids;
    std::optional<QString> title;
    friend bool operator==(const Siblings &, const Siblings &) = default;
};
// The captures the review moves among: the open capture's group without
// those pending discard, the open one itself always kept.
[[nodiscard]] Siblings siblings(const std::optional<QUuid> &open, const AppModel::Group &group,
                                const QSet<QUuid> &pendingDiscard);
// 1-based place of the open capture among `ids`; 0 when none is open or it is not there.
[[nodiscard]] int position(const QList<QUuid> &ids, const std::optional<QUuid> &open);

struct BatchAnnotations
{
    QList<QUuid> ids;
    StepNumbering::AnnotationsById annotations;
};
// The input of step numbering across the open capture's batch (`members`):
// each member's stored marks, the open capture's replaced by `editing`.
[[nodiscard]] BatchAnnotations batchAnnotations(const std::optional<QUuid> &open,
                                                const QList<QUuid> &members,
                                                const QHash<QUuid, CaptureRecord> &records,
                                                const Annotations &editing);

// A capture's scale (pixels per point): the record's, or 1 without a record
// or when the record's is not a finite positive number (a record edited by
// hand or damaged), which would make every length infinite or not a number.
[[nodiscard]] double captureScale(const std::optional<CaptureRecord> &record);

// The mark size step of a capture from its size in points; 0 without a record.
[[nodiscard]] int sizeStep(const std::optional<CaptureRecord> &record);

// Where a mark's surroundings are judged light or dark: a rectangle's
// minimum corner, a callout's anchor, a swatch's pixel, else its first point
// ((0, 0) for a path without points).
[[nodiscard]] Point anchorPoint(const Mark &mark);

// The marks to render while the canvas draws `hidden` live: that mark left
// out, the canvas kept its size (a picture keeps its rectangle without a
// picture; a mark reaching outside stands as an empty picture over its reach).
[[nodiscard]] Annotations withoutHiddenMark(Annotations annotations, const std::optional<QUuid> &hidden);

} // namespace ReviewRules
