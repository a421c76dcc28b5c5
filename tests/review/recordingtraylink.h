/*
 * Plays the tray's side of the review for tests, with plain fields in place of a window. A test
 * sets the fields, runs the review, then reads `calls` directly or through names() and
 * callsNamed(). Queries leave no trace in `calls`, while commands such as show() append one entry.
 * A changed field reaches the watchers only once the test calls cardChanged().
 */
#pragma once

#include "review/editor/traylink.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <utility>

namespace testsupport {

// A tray link that records every call in order ("reveal", "refresh", "copy",
// ...) with its arguments, and answers from fields the test sets.
class RecordingTrayLink : public TrayLink
{
public:
    // Members a call has no argument for keep their defaults, so an entry can be written as a
    // short brace list.
    struct Call
    {
        QString name;
        QList<QUuid> ids{};
        // For "discard" the current capture, for "refresh" the capture whose decoded picture came
        // along.
        std::optional<QUuid> current{};
        bool flag = false;
    };

    std::optional<TrayScreen> screen;
    TrayEdge holdEdge = TrayEdge::right;
    bool horizontal = false;
    double extent = 288;
    QHash<QUuid, QString> fileNames;
    // Grows with discard(). Since undo() is only recorded, a test that wants captures back must
    // take them out itself.
    QSet<QUuid> pending;
    bool copySucceeds = true;
    bool saveSucceeds = true;
    QList<Call> calls;
    QList<QImage> refreshPictures; // the picture each "refresh" handed over, in order
    // The QPointer turns null when its context is destroyed, so cardChanged() passes over that
    // entry instead of calling into a dead object.
    QList<std::pair<QPointer<QObject>, std::function<void()>>> watchers;

    [[nodiscard]] std::optional<TrayScreen> trayScreen() const override { return screen; }
    [[nodiscard]] TrayEdge reviewHoldEdge() const override { return holdEdge; }
    [[nodiscard]] bool layoutEdgeIsHorizontal() const override { return horizontal; }
    [[nodiscard]] double cardExtent() const override { return extent; }
    [[nodiscard]] std::optional<QString> fileName(const QUuid &capture) const override
    {
        // An id without an entry gives no value, which differs from an entry holding an empty
        // name.
        const auto it = fileNames.constFind(capture);
        return it == fileNames.constEnd() ? std::nullopt : std::optional(*it);
    }

    void watchCard(QObject *context, std::function<void()> changed) override
    {
        watchers.append({QPointer<QObject>(context), std::move(changed)});
    }
    // Tells the watchers the card changed (after the test set its fields).
    void cardChanged()
    {
        for (const auto &[context, changed] : std::as_const(watchers))
            if (context)
                changed();
    }

    // The two empty braces fill `ids` and `current`, so that `holds` lands in `flag`.
    void setReviewHolds(bool holds) override { calls.append({QStringLiteral("holds"), {}, {}, holds}); }
    void show() override { calls.append({QStringLiteral("show")}); }
    void bringToFront() override { calls.append({QStringLiteral("front")}); }
    void reveal(const QUuid &capture) override { calls.append({QStringLiteral("reveal"), {capture}}); }
    void refreshThumbnails(const QList<QUuid> &captures, const QUuid &decodedCapture,
                           const QImage &decoded) override
    {
        // Both lists grow together: the picture at index n belongs to the nth "refresh" call.
        calls.append({QStringLiteral("refresh"), captures, decodedCapture});
        refreshPictures.append(decoded);
    }
    QCoro::Task<bool> copy(QList<QUuid> captures) override
    {
        // A QCoro task starts at once and nothing here suspends, so the call is recorded before
        // the caller awaits the answer.
        calls.append({QStringLiteral("copy"), captures});
        co_return copySucceeds;
    }
    QCoro::Task<bool> save(QList<QUuid> captures) override
    {
        calls.append({QStringLiteral("save"), captures});
        co_return saveSucceeds;
    }
    void discard(const QList<QUuid> &captures, const std::optional<QUuid> &current) override
    {
        calls.append({QStringLiteral("discard"), captures, current});
        // A set, so discarding the same capture twice records two calls but leaves one pending id.
        for (const QUuid &id : captures)
            pending.insert(id);
    }
    void undo() override { calls.append({QStringLiteral("undo")}); }
    [[nodiscard]] QSet<QUuid> pendingDiscard() const override { return pending; }
    void setPanelRefusesKey(bool refuses) override
    {
        calls.append({QStringLiteral("refusesKey"), {}, {}, refuses});
    }
    [[nodiscard]] bool holdsKeyboard() const override { return trayHoldsKeyboard; }
    // Counted in `keyboardLetGo` rather than recorded, so names() doesn't show it.
    void panelLetsKeyboardGo() override { ++keyboardLetGo; }
    bool trayHoldsKeyboard = false;
    [[nodiscard]] std::optional<ActiveWindow> keyboardBeforePanel(std::uint32_t window) const override
    {
        // Any window but `panelWindow` gets no answer, so a test must set both fields.
        return window == panelWindow ? keyboardBeforeTray : std::nullopt;
    }
    // The panel's window, and the other program's it took the keyboard from.
    std::uint32_t panelWindow = 0;
    std::optional<ActiveWindow> keyboardBeforeTray;
    // How often the review took the keyboard from the tray's panel.
    int keyboardLetGo = 0;

    // The calls' names in order.
    [[nodiscard]] QStringList names() const
    {
        QStringList out;
        for (const Call &c : calls)
            out.append(c.name);
        return out;
    }
    // The calls of one name.
    [[nodiscard]] QList<Call> callsNamed(const QString &name) const
    {
        QList<Call> out;
        for (const Call &c : calls)
            if (c.name == name)
                out.append(c);
        return out;
    }
};

} // namespace testsupport
