#pragma once

#include "model/batch.h"
#include "model/settingsenums.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <algorithm>
#include <functional>
#include <optional>

// The tray controller's value types. TrayController names each of them
// (TrayController::Spot is TraySpot); they live here so that the tray's pure
// rules and its views can use them without the controller.

// One element whose frame the views report for hit testing. The order of the
// kinds is the order in which spots are enumerated.
struct TraySpot
{
    // `cover`: an element lying over the list that takes its own clicks (a
    // toast, the new-capture pill); nothing under it is hit.
    enum class Kind { capture, header, headerName, batch, trash, batchTile, batchHandle, handle, cover };
    Kind kind = Kind::handle;
    QUuid id; // the capture or batch; null for the handle

    [[nodiscard]] static TraySpot capture(const QUuid &c) { return {Kind::capture, c}; }
    [[nodiscard]] static TraySpot header(const QUuid &b) { return {Kind::header, b}; }
    [[nodiscard]] static TraySpot headerName(const QUuid &b) { return {Kind::headerName, b}; }
    [[nodiscard]] static TraySpot batch(const QUuid &b) { return {Kind::batch, b}; }
    [[nodiscard]] static TraySpot trash(const QUuid &c) { return {Kind::trash, c}; }
    [[nodiscard]] static TraySpot batchTile(const QUuid &b) { return {Kind::batchTile, b}; }
    [[nodiscard]] static TraySpot batchHandle(const QUuid &b) { return {Kind::batchHandle, b}; }
    [[nodiscard]] static TraySpot handle() { return {Kind::handle, {}}; }
    [[nodiscard]] static TraySpot cover(const QUuid &owner) { return {Kind::cover, owner}; }

    friend bool operator==(const TraySpot &, const TraySpot &) = default;
    // Kind first, then the identifier.
    friend bool operator<(const TraySpot &a, const TraySpot &b)
    {
        return a.kind != b.kind ? a.kind < b.kind : a.id < b.id;
    }
};

inline size_t qHash(const TraySpot &s, size_t seed = 0) noexcept
{
    return qHashMulti(seed, int(s.kind), s.id);
}

// What a drag out of the tray carries: some captures, or one whole batch.
struct TrayDrag
{
    enum class Kind { captures, batch };
    Kind kind = Kind::captures;
    QList<QUuid> captures; // `captures` only
    QUuid batch; // `batch` only

    [[nodiscard]] static TrayDrag ofCaptures(QList<QUuid> ids) { return {Kind::captures, std::move(ids), {}}; }
    [[nodiscard]] static TrayDrag ofBatch(const QUuid &b) { return {Kind::batch, {}, b}; }

    friend bool operator==(const TrayDrag &a, const TrayDrag &b)
    {
        return a.kind == b.kind && a.batch == b.batch
            && std::equal(a.captures.cbegin(), a.captures.cend(), b.captures.cbegin(), b.captures.cend());
    }
};

// Where a drop into the tray would insert: beside capture `id`, on the side
// that comes first in the list when `shownBefore`.
struct TrayDropSlot
{
    QUuid id;
    bool shownBefore = false;
    friend bool operator==(const TrayDropSlot &, const TrayDropSlot &) = default;
};

// What a drop on a batch would do.
enum class TrayDropKind { move, askMerge, merge };

// The card footer's actions, which the review window may take first.
enum class TrayFooterAction { copy, save, discard };

// The sheet drawn over the card.
struct TraySheet
{
    enum class Kind { merge, startBatch, discardAll };
    Kind kind = Kind::startBatch;
    QUuid source; // `merge` only: the batch to merge away

    [[nodiscard]] static TraySheet merge(const QUuid &source) { return {Kind::merge, source}; }
    [[nodiscard]] static TraySheet startBatch() { return {Kind::startBatch, {}}; }
    [[nodiscard]] static TraySheet discardAll() { return {Kind::discardAll, {}}; }

    friend bool operator==(const TraySheet &, const TraySheet &) = default;
};

// The toast on the card. Every toast has a fresh id.
struct TrayFeedback
{
    enum class Icon { check, warning };
    QUuid id;
    QString text;
    std::optional<Icon> icon;
    std::optional<QString> actionTitle;
    std::function<void()> action;

    // A toast with a fresh id.
    [[nodiscard]] static TrayFeedback make(QString text, std::optional<Icon> icon = std::nullopt,
                                           std::optional<QString> actionTitle = std::nullopt,
                                           std::function<void()> action = {})
    {
        return {QUuid::createUuid(), std::move(text), icon, std::move(actionTitle), std::move(action)};
    }

    // The action cannot be compared: toasts are told apart by the rest.
    friend bool operator==(const TrayFeedback &a, const TrayFeedback &b)
    {
        return a.id == b.id && a.text == b.text && a.icon == b.icon && a.actionTitle == b.actionTitle
            && bool(a.action) == bool(b.action);
    }
};

// Where and how the tray lies. `corner` only for a minimised tray on the
// left or right edge.
struct TrayLayout
{
    TrayEdge edge = TrayEdge::right;
    bool mini = false;
    std::optional<TrayCorner> corner;
    friend bool operator==(const TrayLayout &, const TrayLayout &) = default;
};

// The content the tray view lays out on; equal keys need no new placement.
struct TrayLayoutKey
{
    TrayLayout layout;
    int current = -1; // captures the current batch shows; -1 without a current batch
    int quick = 0; // shown quick shots
    int others = 0; // other shown batches
    bool selected = false; // the selection is not empty
    friend bool operator==(const TrayLayoutKey &, const TrayLayoutKey &) = default;
};

// What the mini and notch trays show.
struct TrayMiniContent
{
    std::optional<Batch> current;
    int tiles = 0; // captures the current batch shows
    QList<Batch> older; // the other shown batches, in order
    int quick = 0; // shown quick shots
    friend bool operator==(const TrayMiniContent &a, const TrayMiniContent &b)
    {
        return a.current == b.current && a.tiles == b.tiles && a.quick == b.quick
            && std::equal(a.older.cbegin(), a.older.cend(), b.older.cbegin(), b.older.cend());
    }
};
