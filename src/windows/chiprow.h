#pragma once

#include "windows/tokendrop.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class DropMarker;
class FlowRow;

// A wrapping row of reorderable chips, then optional trailing widgets (an
// add control). The whole row and each chip are drop targets run by
// TokenDrop delegates sharing one drop state; the marker shows the slot.
// Chips are dragged with their payload (the prefix and their index).
class ChipRow : public QWidget
{
    Q_OBJECT
public:
    static constexpr qreal spacing = 4;
    static constexpr qreal unmeasuredWidth = 60;

    using Perform = TokenDropTarget::Perform;

    ChipRow(const QString &prefix, Perform perform, QWidget *parent = nullptr);

    // Replaces the chips (the old ones are deleted later: one of them may be
    // running the click that caused this).
    void setChips(const QList<QWidget *> &chips);
    [[nodiscard]] const QList<QPointer<QWidget>> &chips() const { return m_chips; }
    // Widgets that follow the chips in the row.
    void addTrailing(QWidget *widget);

    [[nodiscard]] TokenDropState *dropState() const { return m_state; }
    // The last measured width of the chip at each index (never forgotten).
    [[nodiscard]] const QHash<int, qreal> &widths() const { return m_widths; }
    [[nodiscard]] DropMarker *marker() const { return m_marker; }
    // The delegate of the chip at `index`, or of the row for -1.
    [[nodiscard]] TokenDrop delegateFor(int index) const;

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeMarker();
    void orderFocus();

    QString m_prefix;
    Perform m_perform;
    FlowRow *m_flow = nullptr;
    QList<QPointer<QWidget>> m_chips;
    QList<QWidget *> m_trailing;
    QHash<int, qreal> m_widths;
    TokenDropState *m_state = nullptr;
    DropMarker *m_marker = nullptr;
};

// "Move left" and "Move right" as named accessibility actions of a chip.
// The callbacks live as long as the chip.
void setReorderActions(QWidget *chip, std::function<void()> moveLeft, std::function<void()> moveRight);
// Runs one of a widget's accessibility actions by name, as assistive
// technology does; false when it has no such action.
bool runAccessibleAction(QWidget *widget, const QString &name);
