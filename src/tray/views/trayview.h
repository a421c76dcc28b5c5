#pragma once

#include "tray/views/trayscene.h"
#include "tray/views/traylistlayout.h"

#include <QList>
#include <QMarginsF>
#include <QUuid>

#include <optional>
#include <vector>

// The tray panel's view: a scene filling the hosting view from its top-left
// corner, whose coordinates are the tray space every element reports in. It
// draws the card for the controller's layout, placed by the shadow insets
// against the docked edge or corner, and asks the controller to place the
// panel again whenever the content's shape changes. The full card (left or
// right edge) holds the header, the list, the message stack, the selection
// footer and the sheet layer. Minimised away from the top it holds the mini
// bar; at the top edge the notch tray hangs from the notch on its black
// backdrop, unfolding with the notch motion. A switch between these
// cross-fades.
class NotchTrayMotion;

class TrayView : public TrayScene
{
    Q_OBJECT
public:
    // What the view shows for a layout.
    enum class Content { notch, mini, card, strip };
    [[nodiscard]] static Content contentFor(const TrayLayout &layout);

    explicit TrayView(TrayController &controller, QWidget *parent = nullptr);

    static constexpr qreal cardRadius = 16;
    static constexpr qreal miniRadius = 14;
    static constexpr qreal headerHeight = 48;
    static constexpr qreal footerHeight = 52;
    static constexpr qreal listInset = 12;
    // Between the pill and the toast, and between them and the list's end
    // scrolled clear of them.
    static constexpr qreal messageSpacing = 8;
    // Rows built beyond the list's viewport at either end, so a short scroll
    // shows built rows at once.
    static constexpr qreal buildMargin = 240;
    // Cells come in from this scale, anchored at their top.
    static constexpr qreal cellInsertScale = 0.92;
    static inline const QString listKey = QStringLiteral("list");

    // Where the content hugs the panel: Qt's alignment flags.
    [[nodiscard]] static Qt::Alignment anchor(TrayEdge edge, std::optional<TrayCorner> corner);
    // The card of `card` size in a view of `view` size, inside the room the
    // window keeps around it (the shadow's by default).
    [[nodiscard]] static QRectF cardFrame(QSizeF view, const TrayLayout &layout, QSizeF card,
                                          const QMarginsF &room = shadowRoom());
    [[nodiscard]] static QMarginsF shadowRoom();
    // The room the panel's window keeps around the card; the card is laid
    // out inside it.
    void setRoomAroundCard(const QMarginsF &room);
    [[nodiscard]] static bool wideHeader(double extent) { return extent >= 204; }
    // "N selected" when it fits `room`, else "N".
    [[nodiscard]] static QString selectionText(int count, qreal room);

    // The list's rows as last laid out.
    [[nodiscard]] const TrayListLayout &listLayout() const { return m_list; }
    // How many rows the last pass built.
    [[nodiscard]] int builtRows() const { return m_builtRows; }
    // The notch tray's unfolding, which the notch row and its backdrop follow.
    [[nodiscard]] const NotchTrayMotion &notchMotion() const { return *m_notchMotion; }

public Q_SLOTS:
    // Something the view reads changed: the list is laid out afresh.
    void scheduleLayout() override;

protected:
    bool animatesLayout() override { return m_animate; }
    bool switchesContent() override { return m_switching; }

private:
    TrayElement build(QSizeF size);
    [[nodiscard]] TrayElement notch(const QRectF &panel);
    void addContent(TrayElement &surface, const QRectF &card, const TrayLayout &layout);
    void addCard(TrayElement &root, const QRectF &card);
    void addHeader(TrayElement &card, const QRectF &frame);
    // `covered`: how much of the list's bottom the messages over it cover.
    TrayElement list(const QRectF &frame, qreal covered);
    [[nodiscard]] std::vector<TrayElement> messages(const QRectF &listFrame);
    void addFooter(TrayElement &card, const QRectF &frame);

    void followScrollTarget();
    void followScrollSection();
    void scrollToNewest();
    // The list's viewport height as last laid out.
    qreal m_listHeight = 0;
    QMarginsF m_room = shadowRoom();

    // Laid out on every pass that follows a change, whatever the content:
    // it also tells whether the captures shown unfolded changed.
    TrayListLayout m_list;
    TrayListLayout::Cache m_listCache;
    std::optional<TrayLayoutKey> m_layoutKey;
    bool m_animate = false;
    std::optional<Content> m_content;
    bool m_switching = false;
    NotchTrayMotion *m_notchMotion = nullptr;
    // The list's layout holds until something the view reads changes;
    // scrolling alone reuses it.
    bool m_fresh = true;
    bool m_built = false;
    bool m_listShown = false;
    int m_builtRows = 0;
};
