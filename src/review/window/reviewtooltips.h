#pragma once

#include <QObject>
#include <QPalette>
#include <QPoint>

class QWidget;

// The review window's tool tips: drawn in the review's own colours (light
// text on a dark fill) instead of the desktop's pale ones, and, for the tool
// bar's buttons, standing above the button, clear of the inspector that
// opens beside it. Watches the application's tool-tip requests for the
// widgets in the window of `host` (which owns it) only. Main thread only.
class ReviewToolTips : public QObject
{
public:
    explicit ReviewToolTips(QWidget *host);
    ~ReviewToolTips() override;

    [[nodiscard]] static QPalette palette();
    // Where the tip of `widget`, asked for at `pointer` (global), is shown
    // from (QToolTip places the tip below and right of that point).
    [[nodiscard]] static QPoint tipPoint(const QWidget *widget, QPoint pointer, const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_host;
};
