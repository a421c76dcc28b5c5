#pragma once

#include <QLabel>

// The small note text of a settings row: 12 pt, the tertiary text colour,
// wrapped to the row's width.
class Note : public QLabel
{
    Q_OBJECT
public:
    static constexpr qreal pointSize = 12;

    explicit Note(QWidget *parent = nullptr);
    Note(const QString &text, QWidget *parent = nullptr);
};
