#pragma once

#include "model/marklook.h"
#include "model/reviewtoolmemory.h"
#include "review/inspector/colourpicker.h"

#include <QAbstractButton>
#include <QList>
#include <QPainterPath>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include <QMenu>
class ReviewController;

// The plus on the colour row's add button, on a 10-unit grid of the
// rectangle's width: 70 % of a square frame.
namespace PlusGlyph {
[[nodiscard]] QPainterPath path(const QRectF &rect);
}

// The row of colour swatches: the palette, the user's custom colours and the
// add button that opens the colour picker below them. A swatch applies its
// colour; while the picker is open the selected mark follows it live.
class PaintRow : public QWidget
{
public:
    // Takes a colour from the screen and answers it (none: cancelled).
    using Sampler = std::function<void(QWidget *owner, std::function<void(std::optional<quint32>)>)>;

    PaintRow(ReviewController &controller, MarkPaint selected, QList<MarkColor> palette, bool custom,
             QWidget *parent = nullptr);
    ~PaintRow() override;

    // The paint now in use; the swatches show it without being rebuilt otherwise.
    void setSelected(const MarkPaint &selected);
    [[nodiscard]] const MarkPaint &selected() const { return m_selected; }

    [[nodiscard]] const QList<MarkColor> &palette() const { return m_palette; }
    [[nodiscard]] bool custom() const { return m_custom; }
    [[nodiscard]] bool adding() const { return m_adding; }
    [[nodiscard]] ColourPicker *picker() const { return m_picker; }
    // The closed picker while it fades out; none once it is gone.
    [[nodiscard]] ColourPicker *leavingPicker() const { return m_leaving; }
    // Palette swatches, then custom ones, in order.
    [[nodiscard]] const QList<QAbstractButton *> &swatches() const { return m_swatches; }
    [[nodiscard]] QAbstractButton *addButton() const { return m_addButton; }
    [[nodiscard]] QMenu *openMenu() const { return m_menu; }

    // The add button's click.
    void toggleAdding();
    // Cancels the pick and closes the picker; nothing while it is closed.
    void closePicker();
    // The custom swatch's "Remove".
    void removeCustomColour(quint32 rgb);
    // Opens the custom swatch's context menu at a global point.
    void showRemoveMenu(quint32 rgb, const QPoint &global);

    // Where the selected paint comes from: read again whenever the selection,
    // the marks, the tool or a pending colour change. Without one the owner
    // passes it with setSelected.
    void setSelectedSource(std::function<MarkPaint()> source);

    // How colours are taken from the screen; the screen sampler by default.
    void setSampler(Sampler sampler) { m_sampler = std::move(sampler); }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;

private:
    void buildSwatches();
    void setAdding(bool adding);
    // Fades and moves the picker in (or out, then deletes it).
    void slide(ColourPicker *picker, bool in);
    void leave(ColourPicker *picker);
    [[nodiscard]] quint32 initialColour() const;
    [[nodiscard]] QList<quint32> customColours() const;

    ReviewController &m_controller;
    MarkPaint m_selected;
    QList<MarkColor> m_palette;
    bool m_custom;
    bool m_adding = false;
    QWidget *m_swatchBox;
    QList<QAbstractButton *> m_swatches;
    QAbstractButton *m_addButton = nullptr;
    QPointer<ColourPicker> m_picker;
    // The picker fading out after it closed.
    QPointer<ColourPicker> m_leaving;
    QPointer<QMenu> m_menu;
    Sampler m_sampler;
    std::function<MarkPaint()> m_source;
};
