#pragma once

#include "model/marklook.h"

#include <QAbstractButton>
#include <QHashFunctions>
#include <QList>
#include <QPointF>
#include <QWidget>

#include <functional>
#include <optional>

// The picker of where a mark's text label sits: nine places inside a small
// outline of a mark and eight around it. The current place shows an "Aa"
// chip, the others a dot. A click reports the place (`choose`); the owner
// passes the changed style back in.
class TextSpots : public QWidget
{
public:
    struct Spot
    {
        MarkTextStyle::Vertical vertical;
        MarkTextStyle::Align align;
        std::optional<MarkTextStyle::Outside> outside;

        // "top left", or "Outside, bottomRight".
        [[nodiscard]] QString label() const;
        // The place's centre in the picker's 188 × 96 area.
        [[nodiscard]] QPointF position() const;

        friend bool operator==(const Spot &, const Spot &) = default;
        friend size_t qHash(const Spot &s, size_t seed = 0) noexcept
        {
            return qHashMulti(seed, s.vertical.index(), s.align.index(), s.outside ? s.outside->index() : -1);
        }
    };

    static constexpr QSizeF areaSize{188, 96};
    static constexpr QSizeF hitSize{18, 16};

    // The 17 places: the nine inside, row by row, then the eight outside.
    [[nodiscard]] static const QList<Spot> &spots();
    // The place a style's label sits at.
    [[nodiscard]] static Spot current(const MarkTextStyle &style);

    TextSpots(const MarkTextStyle &style, std::function<void(const Spot &)> choose, QWidget *parent = nullptr);

    void setStyle(const MarkTextStyle &style);
    [[nodiscard]] Spot selected() const { return current(m_style); }
    [[nodiscard]] QAbstractButton *button(const Spot &spot) const;

    [[nodiscard]] QSize sizeHint() const override { return areaSize.toSize(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    MarkTextStyle m_style;
    std::function<void(const Spot &)> m_choose;
    QList<QAbstractButton *> m_buttons; // in the order of spots()
};
