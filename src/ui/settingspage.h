#pragma once

#include <QScrollArea>

#include <functional>
#include <optional>

class QVBoxLayout;

// The frame of a settings page: the page's content, 640 points wide, in a
// vertical scroll area exactly as tall as the content, but never taller than
// the primary screen's available height minus 140 points (660 without a
// screen). The content's height is measured whenever its layout changes; a
// new height changes the page's size hint and is announced, so the window
// hosting the page can follow.
class SettingsPage : public QScrollArea
{
    Q_OBJECT
public:
    static constexpr int pageWidth = 640;
    static constexpr int screenMargin = 140;
    static constexpr int capWithoutScreen = 660;

    // The page's column: rows aligned to the leading edge `spacing` apart,
    // 24 points from the sides and 16 from the top and bottom.
    explicit SettingsPage(int spacing = 0, QWidget *parent = nullptr);

    [[nodiscard]] QWidget *content() const { return widget(); }
    [[nodiscard]] QVBoxLayout *column() const { return m_column; }
    void addRow(QWidget *row);

    // The frame height for a measured content height and the available
    // height of the primary screen (none without a screen); none before the
    // first measurement (a height of 0), when the content's natural height
    // is used.
    [[nodiscard]] static std::optional<qreal> frameHeight(qreal measured, std::optional<qreal> available);

    // The last measured content height; 0 before the first measurement.
    [[nodiscard]] qreal measuredHeight() const { return m_height; }
    // Where the available height comes from (the primary screen unless set).
    void setAvailableHeightSource(std::function<std::optional<qreal>()> source);
    // Measures the content at once (otherwise done on its next layout pass).
    void measure();

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void heightChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QVBoxLayout *m_column = nullptr;
    qreal m_height = 0;
    std::function<std::optional<qreal>()> m_available;
};
