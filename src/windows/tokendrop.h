#pragma once

#include <QObject>
#include <QString>
#include <QStringView>

#include <functional>
#include <optional>

class QWidget;

// Where a dragged chip would land in a row of chips, and the rules that move
// it while a drag passes over the row. Shared by the file-name pattern and
// the ratio list.
struct TokenDrop
{
    // Slot k lies before the item at index k; slot == count after the last.
    struct Slot
    {
        int slot = 0;
        int owner = -1; // the delegate that set it: a chip's index, -1 the row
        friend bool operator==(const Slot &, const Slot &) = default;
    };

    int owner = -1;    // the chip's index, or -1 for the whole row
    QString prefix;    // what a payload must begin with
    qreal width = 0;   // the chip's width (0 for the row)
    int endSlot = 0;   // the row's proposal: the number of items (0 for a chip)

    // A chip: its own slot over its left half, the next one from the middle
    // on. The row: its end slot.
    [[nodiscard]] int slotAt(qreal x) const;
    // The drop state after the pointer moved to `x` over this delegate's view.
    // The row leaves a slot that a chip set.
    [[nodiscard]] std::optional<Slot> updated(const std::optional<Slot> &drop, qreal x) const;
    // The drop state after the pointer left this delegate's view: cleared
    // only when this delegate set it.
    [[nodiscard]] std::optional<Slot> exited(const std::optional<Slot> &drop) const;

    // The index a payload names: the prefix, then an optional sign and
    // decimal digits that fit 64 bits, nothing else. Any text can be dropped
    // here from another program, so anything else is none.
    [[nodiscard]] static std::optional<qint64> payloadIndex(QStringView text, QStringView prefix);
    [[nodiscard]] static QString payload(const QString &prefix, int index);
};

// The drop state a row of chips shares among its delegates; views that show
// the insertion marker follow `changed`.
class TokenDropState : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    [[nodiscard]] const std::optional<TokenDrop::Slot> &drop() const { return m_drop; }
    void setDrop(const std::optional<TokenDrop::Slot> &drop);

signals:
    void changed();

private:
    std::optional<TokenDrop::Slot> m_drop;
};

// Makes `target` a drop target for plain text run by a TokenDrop: drag-enter
// validates, drag-move updates, drag-leave exits, drop performs. The drop
// clears the slot, reads the text and, for a payload naming an index, calls
// `perform` with that index and the slot in a queued call. `delegate` is read
// at every event (widths and counts change). Lives as long as `target`.
class TokenDropTarget : public QObject
{
    Q_OBJECT
public:
    using Perform = std::function<void(qint64 index, int slot)>;

    TokenDropTarget(QWidget *target, std::function<TokenDrop()> delegate, TokenDropState *state, Perform perform);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<TokenDrop()> m_delegate;
    TokenDropState *m_state;
    Perform m_perform;
};
