/*
 * Draws a menu entry made of a picture and two lines of text, and wraps it in an action that a
 * menu can hold. The action keeps the title as its own text, plus the detail and the picture;
 * createWidget copies them into a new widget for the menu that asks. The widget measures itself in
 * sizeHint and paints with the same fonts and gaps, so the two must change together. It holds no
 * highlight state: at each paint it asks the parent menu which action is active.
 */
#include "menubar/statusheader.h"

#include <QFontMetricsF>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionMenuItem>

#include <cmath>

namespace {

constexpr int kSide = 8;   // before the thumbnail, and after the texts
constexpr int kGap = 8;    // thumbnail to texts
constexpr int kRise = 4;   // above and below
constexpr int kLineGap = 1; // title to detail

QFont headerTitleFont(const QFont &menuFont)
{
    QFont f = menuFont;
    f.setWeight(QFont::DemiBold);
    return f;
}

// A font set in pixels reports a point size of -1, so each unit has its own case; 13 pixels become
// 12.
QFont headerDetailFont(const QFont &menuFont)
{
    QFont f = menuFont;
    if (f.pointSizeF() > 0)
        f.setPointSizeF(f.pointSizeF() * 12.0 / 13.0);
    else if (f.pixelSize() > 0)
        f.setPixelSize(std::max(1, int(std::lround(f.pixelSize() * 12.0 / 13.0))));
    return f;
}

// Drawn by the menu's own style where an entry is (the highlight of the
// entry under the pointer or the keyboard), with the texts of our own. It
// leaves the pointer to the menu, which tracks and triggers it.
class StatusHeaderWidget : public QWidget
{
public:
    StatusHeaderWidget(QAction &action, QString title, QString detail, QImage thumbnail, QWidget *parent)
        : QWidget(parent), m_action(action), m_title(std::move(title)), m_detail(std::move(detail)),
          m_thumbnail(std::move(thumbnail))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        // hovered comes for the entry that becomes active, whichever it is, so this widget
        // repaints when it gains the highlight and also when a neighbour takes it.
        if (auto *menu = qobject_cast<QMenu *>(parent))
            connect(menu, &QMenu::hovered, this, [this] { update(); });
    }

    QSize sizeHint() const override
    {
        const QFontMetricsF title(headerTitleFont(font()));
        const QFontMetricsF detail(headerDetailFont(font()));
        const qreal textWidth = std::max(title.horizontalAdvance(m_title), detail.horizontalAdvance(m_detail));
        const qreal textHeight = title.height() + kLineGap + detail.height();
        // With texts lower than the picture's 30 the height is 30 + 8 = 38; the width is 68 plus
        // the wider text.
        const qreal height = std::max<qreal>(StatusMenuHeader::thumbnailHeight, textHeight) + 2 * kRise;
        return QSize(int(std::ceil(kSide + StatusMenuHeader::thumbnailWidth + kGap + textWidth + kSide)),
                     int(std::ceil(height)));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        auto *menu = qobject_cast<QMenu *>(parentWidget());
        const bool current = menu && menu->activeAction() == &m_action;
        QStyleOptionMenuItem option;
        option.initFrom(this);
        option.rect = rect();
        option.menuItemType = QStyleOptionMenuItem::Normal;
        option.state = QStyle::State_Enabled | (current ? QStyle::State_Selected : QStyle::State_None);
        if (current) // the entry's highlight, as the style draws it, without text
            style()->drawControl(QStyle::CE_MenuItem, &option, &p, this);

        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF picture(kSide, (height() - StatusMenuHeader::thumbnailHeight) / 2.0,
                             StatusMenuHeader::thumbnailWidth, StatusMenuHeader::thumbnailHeight);
        if (!m_thumbnail.isNull())
            p.drawImage(picture, m_thumbnail);

        const QFont titleFont = headerTitleFont(font());
        const QFont detailFont = headerDetailFont(font());
        const QFontMetricsF title(titleFont);
        const QFontMetricsF detail(detailFont);
        const qreal textHeight = title.height() + kLineGap + detail.height();
        // QRectF::right() is left plus width, so the texts start at 8 + 44 + 8 = 60.
        const qreal x = picture.right() + kGap;
        const qreal top = (height() - textHeight) / 2;
        const QPalette::ColorRole text = current ? QPalette::HighlightedText : QPalette::Text;
        QColor quiet = palette().color(text);
        quiet.setAlphaF(0.65f);
        p.setFont(titleFont);
        p.setPen(palette().color(text));
        // drawText at a point takes the baseline, hence the ascent added to the line's top.
        p.drawText(QPointF(x, top + title.ascent()), m_title);
        p.setFont(detailFont);
        p.setPen(quiet);
        p.drawText(QPointF(x, top + title.height() + kLineGap + detail.ascent()), m_detail);
    }

private:
    // Compared by address with the menu's active action.
    QAction &m_action;
    QString m_title;
    QString m_detail;
    QImage m_thumbnail;
};

} // namespace

StatusMenuHeader::StatusMenuHeader(const QString &title, const QString &detail, const QImage &thumbnail,
                                   QObject *parent)
    : QWidgetAction(parent), m_detail(detail), m_thumbnail(thumbnail)
{
    setText(title);
}

QWidget *StatusMenuHeader::createWidget(QWidget *parent)
{
    // The widget gets copies, so a later setText on the action does not reach one already made.
    return new StatusHeaderWidget(*this, text(), m_detail, m_thumbnail, parent);
}
