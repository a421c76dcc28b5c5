#pragma once

#include <QAbstractButton>
#include <QString>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;

// The building blocks every settings page is made of, so that the pages
// share one look.

// Whether a key's label holds a character that cannot be shown: any Unicode
// control (Cc) or format (Cf) character. The empty text holds none.
[[nodiscard]] bool containsControlCharacter(const QString &text);

// A small secondary text under a control: 12 points in the tertiary colour
// with 2.5 points between lines. It wraps onto as many lines as its width
// needs and is never cut.
class Note : public QWidget
{
    Q_OBJECT
public:
    static constexpr qreal extraLineSpacing = 2.5;

    explicit Note(const QString &text = {}, QWidget *parent = nullptr);

    [[nodiscard]] QString text() const { return m_text; }
    void setText(const QString &text);
    // A warning (a change that did not take) is not a quiet aside: the text
    // in the foreground colour after a warning sign, on a tinted box.
    [[nodiscard]] bool isWarning() const { return m_warning; }
    void setWarning(bool warning);
    static constexpr qreal warningPadding = 6;
    static constexpr qreal warningSign = 14;
    static constexpr qreal warningGap = 6;

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The text's room in a note `width` wide.
    [[nodiscard]] QRectF textRect(qreal width, qreal height) const;

    QString m_text;
    bool m_warning = false;
};

// A two-column row: the label right-aligned in a 170-point column, the
// content stacked 4 points apart in the rest of the width.
class SettingsRow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int labelWidth = 170;
    static constexpr int columnGap = 18;
    static constexpr int verticalPadding = 10;
    static constexpr int contentSpacing = 4;

    explicit SettingsRow(const QString &label, const QList<QWidget *> &content = {}, QWidget *parent = nullptr);

    void addContent(QWidget *widget);
    [[nodiscard]] QLabel *label() const { return m_label; }
    [[nodiscard]] QWidget *contentColumn() const { return m_column; }

private:
    QLabel *m_label = nullptr;
    QWidget *m_column = nullptr;
    QVBoxLayout *m_content = nullptr;
};

// A switch: a rounded track with a round knob, on in the accent colour. It
// has no visible text; its accessible name says what it switches.
class SwitchToggle : public QAbstractButton
{
    Q_OBJECT
public:
    enum class Size { small, regular };

    explicit SwitchToggle(const QString &accessibleName, Size size = Size::small, QWidget *parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    [[nodiscard]] bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }

private:
    Size m_size;
};

// A title on the left and a small switch on the right, named by the title.
class SwitchRow : public QWidget
{
    Q_OBJECT
public:
    explicit SwitchRow(const QString &title, QWidget *parent = nullptr);

    [[nodiscard]] QString title() const;
    [[nodiscard]] SwitchToggle *toggle() const { return m_toggle; }
    [[nodiscard]] bool isOn() const;
    // Shows a value; emits nothing.
    void setOn(bool on);

signals:
    // The user flipped the switch to this value.
    void flipped(bool on);

private:
    QLabel *m_title = nullptr;
    SwitchToggle *m_toggle = nullptr;
};

// A label in the kit's colours: plain text in the interface font.
[[nodiscard]] QLabel *makeSettingsLabel(const QString &text, qreal size, const QColor &color,
                                        QWidget *parent = nullptr);

// A text field in the kit's look: a rounded dark field `width` points wide
// with a placeholder.
[[nodiscard]] QLineEdit *makeSettingsField(const QString &placeholder, int width, QWidget *parent = nullptr);

// A pop-up picker in the kit's look listing `items`, named `name` for
// accessibility (its title is not shown).
[[nodiscard]] QComboBox *makeSettingsPicker(const QStringList &items, const QString &name, QWidget *parent = nullptr);
