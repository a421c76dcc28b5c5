#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class RVButton;

// The small popover in which a new count of step numbers is typed. A popup
// window: a click outside closes it and does nothing else; Esc answers none;
// Return and "Restart" answer the number read from the field.
class RestartPopover : public QWidget
{
public:
    // Called at most once: the number, or none for Esc.
    using Done = std::function<void(std::optional<qint64>)>;

    RestartPopover(qint64 initial, Done done, QWidget *parent = nullptr);

    // Trimmed of spaces and tabs, an optional sign and decimal digits that
    // fit 64 bits; anything else (empty text included) reads 1.
    [[nodiscard]] static qint64 parse(const QString &text);

    // Shows it beside `anchor` (global coordinates) on its trailing side,
    // centred on it vertically and kept on the anchor's screen.
    void popUp(const QRect &anchor);
    // Where `popUp` puts a popover of `size` beside `anchor` within `screen`.
    [[nodiscard]] static QPoint placement(const QRect &anchor, const QSize &size, const QRect &screen);

    [[nodiscard]] QLineEdit *field() const { return m_field; }
    [[nodiscard]] RVButton *restartButton() const { return m_restart; }
    // Submits the field as Return and "Restart" do.
    void submit();

    // The popover closed, by whatever means (after `done`, if that came).
    std::function<void()> closed;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void finish(std::optional<qint64> value);

    Done m_done;
    QLineEdit *m_field;
    RVButton *m_restart;
};
