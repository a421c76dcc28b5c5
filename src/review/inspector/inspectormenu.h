#pragma once

#include <QAbstractButton>
#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QPointer>

#include <functional>
#include <optional>

#include <QMenu>
class ReviewController;

// The chevron pair of a pop-up button, on an 8 × 10 grid scaled to `frame`.
namespace UpDownGlyph {
[[nodiscard]] QPainterPath path(const QRectF &frame);
}

// A compact pop-up button of the inspector: an optional colour swatch, the
// current choice and a chevron. A click opens a menu of its entries 4 points
// below it, with check marks (several may be checked) and colour swatches.
class InspectorMenu : public QAbstractButton
{
public:
    struct Item
    {
        QString title;
        std::optional<quint32> swatch; // 0xRRGGBB
        bool checked = false;
        std::function<void()> action;
    };

    static constexpr int buttonHeight = 24;

    InspectorMenu(const QString &title, std::optional<quint32> swatch, QList<Item> items, QWidget *parent = nullptr);

    void setItems(QList<Item> items) { m_items = std::move(items); }
    [[nodiscard]] const QList<Item> &items() const { return m_items; }
    [[nodiscard]] const std::optional<quint32> &swatch() const { return m_swatch; }

    // Opens the menu (a popup: the caller's event loop goes on); nothing
    // while no window of ours is active.
    void showMenu();
    // The menu open now, if any.
    [[nodiscard]] QMenu *openMenu() const { return m_menu; }

    // A menu entry's colour: a rounded square inset by 1 point, `side` points
    // across at the device pixel ratio.
    [[nodiscard]] static QImage swatchImage(quint32 rgb, qreal side = 14, qreal devicePixelRatio = 1);

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    std::optional<quint32> m_swatch;
    QList<Item> m_items;
    QPointer<QMenu> m_menu;
};

// Keeps the inspector up while one of its popovers is open: the hold count
// goes up on opening and down (never below 0) on closing, which then asks
// for the usual delayed hide.
void holdInspector(bool open, ReviewController &controller);
