#pragma once

#include "model/annotations.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// The review window's toast. Two toasts are the same toast when their ids
// are, whatever their texts: a toast replaced by itself is not shown anew.
struct ReviewFeedback
{
    QUuid id;
    QString text;
    std::optional<QString> actionTitle;

    friend bool operator==(const ReviewFeedback &a, const ReviewFeedback &b) { return a.id == b.id; }
};

// The undo and redo stacks of one capture: whole values, the top last.
struct ReviewHistory
{
    QList<Annotations> undo;
    QList<Annotations> redo;

    friend bool operator==(const ReviewHistory &, const ReviewHistory &) = default;
};

// One undo entry for a whole live preview (a slider drag, a colour pick):
// `started` before its first commit, `recorded` once that commit made the entry.
enum class ContinuousEdit { none, started, recorded };
