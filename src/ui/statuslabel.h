/*
 * A fixed-size widget whose size follows its text and the label font; changing the text affects
 * both layout and painting, changing the colour only the dot.
 */
#pragma once

#include <QColor>
#include <QWidget>

// A coloured 8-point dot and a line of secondary text, 6 points apart.
class StatusLabel : public QWidget
{
    Q_OBJECT
public:
    static constexpr qreal dotSize = 8;
    static constexpr qreal gap = 6;

    explicit StatusLabel(QWidget *parent = nullptr);
    StatusLabel(const QString &text, const QColor &color, QWidget *parent = nullptr);

    [[nodiscard]] QString text() const { return m_text; }
    void setText(const QString &text);
    [[nodiscard]] QColor color() const { return m_color; }
    void setColor(const QColor &color);

    [[nodiscard]] static QFont labelFont();
    [[nodiscard]] QSize sizeHint() const override;
    // The same as the hint, so a layout does not squeeze the text.
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QColor m_color;
};
