#pragma once

#include <QImage>
#include <QString>
#include <QWidgetAction>

// The tray icon menu's current-batch entry: the thumbnail, then two lines,
// the batch's title over its count and start ("3 captures, started 09:41")
// in a smaller, quieter type. A plain menu entry has one line and would put
// the second text in the shortcut column. It is chosen as any entry is: a
// click, or the arrows and Return; its text is the title alone.
class StatusMenuHeader : public QWidgetAction
{
    Q_OBJECT
public:
    static constexpr int thumbnailWidth = 44;
    static constexpr int thumbnailHeight = 30;

    StatusMenuHeader(const QString &title, const QString &detail, const QImage &thumbnail, QObject *parent);

    [[nodiscard]] const QString &detail() const { return m_detail; }

protected:
    QWidget *createWidget(QWidget *parent) override;

private:
    QString m_detail;
    QImage m_thumbnail;
};
