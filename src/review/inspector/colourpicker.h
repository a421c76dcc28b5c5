#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
class QLineEdit;

// The custom-colour editor: a saturation-brightness square, a hue bar, a hex
// field, a button that samples the screen and "Add". Every change is
// previewed at once; it stores nothing and knows nothing of marks.
class ColourPicker : public QWidget
{
public:
    enum class Part { square, hue, field };

    struct Actions
    {
        std::function<void(quint32)> preview;
        std::function<void(bool)> typing;
        std::function<void(quint32)> add;
        std::function<void()> cancel;
        // Picks a colour from the screen and answers it (none: cancelled).
        std::function<void(std::function<void(std::optional<quint32>)>)> sample;
    };

    static constexpr int contentWidth = 188;
    static constexpr int squareHeight = 96;
    static constexpr int hueHeight = 10;
    // Room kept around the parts for their focus rings (3 points beyond).
    static constexpr int ringRoom = 3;

    ColourPicker(quint32 initial, Actions actions, QWidget *parent = nullptr);
    ~ColourPicker() override;

    // How opaque the picker draws itself, while it comes and goes (1 at rest).
    // It fades by its own painting: the inspector around it is drawn through
    // an effect already, and effects do not nest.
    void setFade(qreal fade);
    [[nodiscard]] qreal fade() const { return m_fade; }

    // Sets hue, saturation and brightness from a colour; greys keep the hue.
    void load(quint32 rgb, bool rewriteText);

    [[nodiscard]] double hue() const { return m_hue; }
    [[nodiscard]] double saturation() const { return m_saturation; }
    [[nodiscard]] double brightness() const { return m_brightness; }
    [[nodiscard]] quint32 colour() const;
    [[nodiscard]] QString text() const;
    [[nodiscard]] bool isInvalid() const { return m_invalid; }
    [[nodiscard]] bool started() const { return m_started; }
    [[nodiscard]] std::optional<Part> focusPart() const { return m_focus; }

    // The knobs' centres in their parts' coordinates.
    [[nodiscard]] QPointF squareKnob() const;
    [[nodiscard]] qreal hueKnobX() const;
    [[nodiscard]] QString squareValue() const; // "69 %, 90 %"
    [[nodiscard]] QString hueValue() const;    // "358 degrees"

    [[nodiscard]] QWidget *square() const { return m_square; }
    [[nodiscard]] QWidget *hueBar() const { return m_hueBar; }
    [[nodiscard]] QWidget *hexField() const { return m_hexField; }
    [[nodiscard]] QLineEdit *field() const { return m_field; }
    [[nodiscard]] QAbstractButton *samplerButton() const { return m_sampler; }
    [[nodiscard]] QAbstractButton *addButton() const { return m_add; }

    // The square, the bar and accessibility change the colour through these.
    void setSaturationBrightness(double saturation, double brightness);
    void setHue(double hue);
    // Increment (+1) or decrement (-1) as accessibility does.
    void adjust(Part part, int direction);
    // A colour taken from the screen; none changes nothing.
    void sampled(std::optional<quint32> rgb);
    void setFocusPart(std::optional<Part> part);
    // Submits the field, as Return does.
    void submit();

    [[nodiscard]] QSize sizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void start();
    void hsbChanged();
    void textChanged(const QString &text);
    void updateParts();
    // The texts' colours at the fade.
    void colourTexts();

    quint32 m_initial;
    Actions m_actions;
    double m_hue = 0;
    double m_saturation = 0;
    double m_brightness = 1;
    bool m_invalid = false;
    bool m_started = false;
    qreal m_fade = 1;
    std::optional<Part> m_focus;

    QWidget *m_square;
    QWidget *m_hueBar;
    QWidget *m_hexField;
    QLabel *m_hash;
    QLineEdit *m_field;
    QAbstractButton *m_sampler;
    QAbstractButton *m_add;
};
