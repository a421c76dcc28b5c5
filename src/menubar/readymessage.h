#pragma once

#include <QStringList>
#include <QWidget>

class KeyChips;

// The notice that capturing works now: a green check mark, "Screen
// Recording is on. Try" and the key chips of the area shortcut, on a dark
// glass card. It never takes the focus or the pointer.
class ReadyMessage : public QWidget
{
    Q_OBJECT
public:
    static constexpr qreal cornerRadius = 14;

    explicit ReadyMessage(const QStringList &shortcut, QWidget *parent = nullptr);

    [[nodiscard]] const QStringList &shortcut() const { return m_shortcut; }
    [[nodiscard]] static QString text() { return QStringLiteral("Screen Recording is on. Try"); }

    [[nodiscard]] QSize sizeHint() const override;
    // Where the message stands on a screen: centred, near the bottom.
    [[nodiscard]] static QRect placement(QSize size, const QRect &screenArea);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    [[nodiscard]] QFont textFont() const;

    QStringList m_shortcut;
};
