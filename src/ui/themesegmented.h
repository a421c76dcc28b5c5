#pragma once

#include <QList>
#include <QRectF>
#include <QStringList>
#include <QWidget>

#include <functional>

// A row of equal-styled segments, one per option, drawn with the theme's
// colours; at most one is selected. The owner passes the selection in
// (setSelectedIndex) and hears the user's picks (picked); the control never
// changes its own selection. It takes the keyboard focus and moves the
// selection with Left and Right, without wrapping.
class ThemeSegmented : public QWidget
{
    Q_OBJECT
public:
    static constexpr qreal padding = 2;
    static constexpr qreal segmentGap = 2;
    static constexpr qreal textPadding = 10;

    // 24-point segments in the settings, 20 in the save-as window.
    explicit ThemeSegmented(const QStringList &titles, qreal segmentHeight = 24, QWidget *parent = nullptr);

    [[nodiscard]] const QStringList &titles() const { return m_titles; }
    // -1: no option matches the value shown.
    [[nodiscard]] int selectedIndex() const { return m_selected; }
    void setSelectedIndex(int index);
    // Each segment's rectangle in the control's coordinates.
    [[nodiscard]] QList<QRectF> segmentRects() const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void picked(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QStringList m_titles;
    qreal m_segmentHeight;
    int m_selected = -1;
};

// Binds a segmented control to a value: `values` in the control's order,
// `read` gives the value shown (re-read whenever `changed` of `source`
// fires), `write` is called with the value the user picked.
template<typename T, typename Source, typename Signal>
void bindSegmented(ThemeSegmented *control, QList<T> values, std::function<T()> read,
                   std::function<void(const T &)> write, const Source *source, Signal changed)
{
    auto show = [control, values, read] { control->setSelectedIndex(int(values.indexOf(read()))); };
    show();
    QObject::connect(source, changed, control, show);
    QObject::connect(control, &ThemeSegmented::picked, control, [values, write](int index) {
        if (index >= 0 && index < values.size())
            write(values[index]);
    });
}
