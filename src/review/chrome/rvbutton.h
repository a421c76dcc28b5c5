#pragma once

#include "review/chrome/reviewicon.h"

#include <QColor>
#include <QPushButton>

#include <optional>

// The review window's button style: a label 30 points high on a rounded
// rectangle whose fill follows press and hover.
struct RVButtonStyle
{
    bool primary = false;
    bool hasIcon = false;  // narrows the leading padding only

    // What the style resolves to for one state of a button.
    struct Label
    {
        QColor text;
        QColor fill;
        qreal opacity = 1;
        qreal leadingPadding = 11;
        qreal trailingPadding = 11;

        static constexpr qreal height = 30;
        static constexpr qreal cornerRadius = 8;
        static constexpr qreal fontSize = 13;

        friend bool operator==(const Label &, const Label &) = default;
    };

    [[nodiscard]] Label label(bool pressed, bool hovering, bool enabled) const;
};

// A push button drawn in RVButtonStyle: an optional icon, the text and an
// optional hint after it (the "esc" beside Cancel), each 6 points apart. The
// rounded rectangle is its hit area; hover follows enter and leave events.
class RVButton : public QPushButton
{
    Q_OBJECT
public:
    explicit RVButton(const QString &text, RVButtonStyle style = {}, QWidget *parent = nullptr);

    [[nodiscard]] RVButtonStyle buttonStyle() const { return m_style; }
    void setButtonStyle(RVButtonStyle style);
    void setHint(const QString &hint, const QColor &color);
    void setGlyph(std::optional<ReviewIcon::Icon> icon);
    [[nodiscard]] bool isHovering() const { return m_hovering; }
    [[nodiscard]] RVButtonStyle::Label currentLabel() const { return m_style.label(isDown(), m_hovering, isEnabled()); }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    [[nodiscard]] bool hitButton(const QPoint &pos) const override;

private:
    [[nodiscard]] qreal contentWidth() const;

    RVButtonStyle m_style;
    QString m_hint;
    QColor m_hintColor;
    std::optional<ReviewIcon::Icon> m_glyph;
    bool m_hovering = false;
};
