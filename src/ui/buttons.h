#pragma once

#include "ui/boardicon.h"

#include <QColor>
#include <QPushButton>

#include <optional>

// What a button style resolves to for one state.
struct ButtonLook
{
    QColor text;
    QColor fill;
    qreal opacity = 1;
    qreal leadingPadding = 0;
    qreal trailingPadding = 0;

    static constexpr qreal height = 30;
    static constexpr qreal cornerRadius = 8;
    static constexpr qreal fontSize = 13;

    friend bool operator==(const ButtonLook &, const ButtonLook &) = default;
};

// The application's button style (settings, shortcut recorder, welcome).
// Primary wins over danger: a primary button is always dark text on a light fill.
struct ThemeButtonStyle
{
    bool primary = false;
    bool danger = false;

    [[nodiscard]] ButtonLook look(bool pressed) const;
};

// The tray's button style (sheets, toast, save-as): the same look with tighter
// paddings and the whole rounded rectangle as hit area.
struct BoardButtonStyle
{
    enum class Kind { normal, primary, danger };
    Kind kind = Kind::normal;
    bool hasIcon = false;

    [[nodiscard]] ButtonLook look(bool pressed) const;
};

// Paints a styled button: the rounded fill, then the optional icon and the
// label in the look's text colour, all at the look's opacity.
void paintButton(QPainter &p, const QRectF &rect, const ButtonLook &look, const QString &text,
                 std::optional<BoardGlyph> icon = std::nullopt);
// The keyboard's place on a control of ours: the accent line inside the
// edge of its rounded rectangle.
void paintFocusRing(QPainter &p, const QRectF &rect, qreal radius);
[[nodiscard]] QSizeF buttonSize(const ButtonLook &look, const QString &text, std::optional<BoardGlyph> icon);

// Push buttons drawn in the two styles. They stay QPushButtons so that a
// dialog's default button and keyboard presses behave as everywhere else.
// Tab reaches them (a click does not take the keyboard), and they draw the
// focus ring while they hold it.
class ThemeButton : public QPushButton
{
    Q_OBJECT
public:
    explicit ThemeButton(const QString &text, ThemeButtonStyle style = {}, QWidget *parent = nullptr);

    [[nodiscard]] ThemeButtonStyle buttonStyle() const { return m_style; }
    void setButtonStyle(ThemeButtonStyle style);
    [[nodiscard]] ButtonLook currentLook() const { return m_style.look(isDown()); }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ThemeButtonStyle m_style;
};

class BoardButton : public QPushButton
{
    Q_OBJECT
public:
    explicit BoardButton(const QString &text, BoardButtonStyle::Kind kind = BoardButtonStyle::Kind::normal,
                         std::optional<BoardGlyph> icon = std::nullopt, QWidget *parent = nullptr);

    [[nodiscard]] BoardButtonStyle buttonStyle() const { return {m_kind, m_icon.has_value()}; }
    void setKind(BoardButtonStyle::Kind kind);
    void setGlyph(std::optional<BoardGlyph> icon);
    [[nodiscard]] ButtonLook currentLook() const { return buttonStyle().look(isDown()); }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    [[nodiscard]] bool hitButton(const QPoint &pos) const override;

private:
    BoardButtonStyle::Kind m_kind;
    std::optional<BoardGlyph> m_icon;
};
