/*
 * Turns a plain list of entries into a popup menu that draws itself. show() builds a
 * PopupMenuView, whose constructor makes a QAction for each entry that is not a separator and
 * stores the title, key text and danger flag on it as properties. QMenu then lays the entries out
 * with the sizes MenuStyle gives, and paintEvent draws them from those properties. Sizing and
 * drawing share their font and insets, so a change to one has to be carried into the other.
 * Triggering an action calls the entry's handler.
 */
#include "ui/popupmenu.h"

#include "ui/mainthread.h"
#include "ui/theme.h"

#include <QAction>
#include <QCursor>
#include <QFontMetricsF>
#include <QKeySequence>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>

#include <cmath>

namespace {

// Dynamic properties the constructor sets on the actions and paintEvent reads back. Separators
// carry none of them.
const char *const dangerProperty = "tobrinelDanger";
const char *const titleProperty = "tobrinelTitle";
const char *const keyProperty = "tobrinelKeyText";

constexpr qreal textInset = 12;   // from the menu's edge to the title
constexpr qreal keyGap = 28;      // least room between title and key text

// Metrics of our menus; the drawing itself is PopupMenuView::paintEvent.
class MenuStyle : public QProxyStyle
{
public:
    // paintEvent relies on the margin given here: it takes PopupMenuView::margin off textInset,
    // because an entry's rectangle already starts inside that margin.
    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override
    {
        switch (metric) {
        case PM_MenuHMargin:
        case PM_MenuVMargin: return int(PopupMenuView::margin);
        case PM_MenuPanelWidth: return 1;
        case PM_MenuDesktopFrameWidth: return 0;
        default: return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }

    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *data) const override
    {
        // A disabled entry is never highlighted, so keys skip it and a click on
        // it chooses nothing.
        switch (hint) {
        case SH_Menu_AllowActiveAndDisabled: return 0;
        case SH_Menu_MouseTracking: return 1;
        case SH_Menu_KeyboardSearch: return 0;  // letters are key equivalents, not a search
        default: break;
        }
        return QProxyStyle::styleHint(hint, option, widget, data);
    }

    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget) const override
    {
        if (type != CT_MenuItem)
            return QProxyStyle::sizeFromContents(type, option, size, widget);
        const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
        if (item && item->menuItemType == QStyleOptionMenuItem::Separator)
            return QSize(1, int(PopupMenuView::separatorHeight));  // an empty size hides the entry
        // The width has to be measured in the font paintEvent uses. A title 60 wide with a key
        // text 40 wide asks for 2 * 12 + 60 + 28 + 40 = 152; without a key text it asks for 84.
        const QFontMetricsF metrics(PopupMenuView::menuFont());
        const QString text = item ? item->text : QString();
        const qsizetype tab = text.indexOf(u'\t');
        // The action's text holds doubled ampersands while the drawn title has single ones, so the
        // pairs are folded before measuring. Without a tab, indexOf gives -1 and left(-1) returns
        // the whole text.
        const QString title = QString(text.left(tab)).replace(QStringLiteral("&&"), QStringLiteral("&"));
        qreal width = 2 * textInset + metrics.horizontalAdvance(title);
        if (tab >= 0)
            width += keyGap + metrics.horizontalAdvance(text.mid(tab + 1));
        return QSize(int(std::ceil(width)), int(PopupMenuView::itemHeight));
    }
};

// Keys without a readable character of their own get a symbol or a word; the rest are upper-cased,
// so "n" becomes "N". A longer string such as "f5" skips the switch and becomes "F5".
QString keyName(const QString &key)
{
    if (key.size() == 1) {
        switch (key.at(0).unicode()) {
        case '\r':
        case '\n': return QStringLiteral("↩");
        case '\b':
        case 0x7F: return QStringLiteral("⌫");
        case '\t': return QStringLiteral("⇥");
        case 0x1B: return QStringLiteral("esc");
        case ' ': return QStringLiteral("Space");
        case 0xF700: return QStringLiteral("↑");
        case 0xF701: return QStringLiteral("↓");
        case 0xF702: return QStringLiteral("←");
        case 0xF703: return QStringLiteral("→");
        default: break;
        }
    }
    return key.toUpper();
}

// A shortcut Qt can match for a single letter or digit; other keys are only shown.
QKeySequence shortcutFor(const QString &key, Qt::KeyboardModifiers modifiers)
{
    // Qt::Key values for A to Z and 0 to 9 equal the ASCII codes, which is what makes the cast
    // below valid: "n" becomes 0x4E, Qt::Key_N. An empty sequence leaves the action without a
    // shortcut.
    if (key.size() != 1 || !key.at(0).isLetterOrNumber() || key.at(0).unicode() > 0x7F)
        return {};
    return QKeySequence(QKeyCombination(modifiers, Qt::Key(key.at(0).toUpper().unicode())));
}

} // namespace

namespace PopupMenu {

Item Item::action(QString title, std::function<void()> handler, bool enabled, bool danger, QString key,
                  Qt::KeyboardModifiers modifiers)
{
    Item item;
    // A default Item is a separator, so without this the menu would show a line and drop the title
    // and handler.
    item.kind = Kind::action;
    item.title = std::move(title);
    item.handler = std::move(handler);
    item.enabled = enabled;
    item.danger = danger;
    item.key = std::move(key);
    item.modifiers = modifiers;
    return item;
}

QString keyEquivalentText(const QString &key, Qt::KeyboardModifiers modifiers)
{
    // Modifiers alone give no text. Otherwise the key comes last: Ctrl and Shift with "n" give
    // "Ctrl+Shift+N", however the flags were combined.
    if (key.isEmpty())
        return {};
    // This desktop's order: Ctrl, Alt, Shift, Super.
    QStringList parts;
    if (modifiers & Qt::ControlModifier)
        parts << QStringLiteral("Ctrl");
    if (modifiers & Qt::AltModifier)
        parts << QStringLiteral("Alt");
    if (modifiers & Qt::ShiftModifier)
        parts << QStringLiteral("Shift");
    if (modifiers & Qt::MetaModifier)
        parts << QStringLiteral("Super");
    parts << keyName(key);
    return parts.join(u'+');
}

QPointer<QMenu> show(const QList<Item> &items, std::optional<QPoint> at)
{
    UI_ASSERT_MAIN_THREAD();
    auto *menu = new PopupMenuView(items);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The menu is deleted after it closes, so the caller gets a guarded pointer that turns null by
    // itself instead of dangling.
    QPointer<QMenu> guard(menu);
    menu->popup(at.value_or(QCursor::pos()));
    return guard;
}

QPointer<QMenu> showUnder(const QList<Item> &items, const QWidget &button)
{
    QPointer<QMenu> menu = show(items, button.mapToGlobal(QPoint(0, button.height() + 2)));
    if (menu) {
        // Entries are tried in list order. When all of them are separators or disabled, the menu
        // opens with nothing picked.
        for (QAction *action : menu->actions()) {
            if (!action->isSeparator() && action->isEnabled()) {
                menu->setActiveAction(action);
                break;
            }
        }
    }
    return menu;
}

} // namespace PopupMenu

PopupMenuView::PopupMenuView(const QList<PopupMenu::Item> &items, QWidget *parent)
    : QMenu(parent), m_style(new MenuStyle)
{
    UI_ASSERT_MAIN_THREAD();
    // setStyle() does not take ownership, so the menu is made the style's parent and the style is
    // deleted with it.
    m_style->setParent(this);
    setStyle(m_style);
    setFont(menuFont());
    setSeparatorsCollapsible(false);  // the list is shown as it comes, not tidied
    for (const PopupMenu::Item &item : items) {
        if (item.kind == PopupMenu::Item::Kind::separator) {
            addSeparator();
            continue;
        }
        const QString keyText = PopupMenu::keyEquivalentText(item.key, item.modifiers);
        // A single & in an action's text marks a mnemonic; doubling it keeps "Save & Close"
        // literal. The tab added below parts title from key text, and MenuStyle::sizeFromContents
        // splits at it again.
        QString text = QString(item.title).replace(u'&', QStringLiteral("&&"));
        if (!keyText.isEmpty())
            text += u'\t' + keyText;
        auto *action = new QAction(text, this);
        action->setProperty(titleProperty, item.title);
        action->setProperty(keyProperty, keyText);
        action->setProperty(dangerProperty, item.danger);
        action->setShortcut(shortcutFor(item.key, item.modifiers));
        action->setEnabled(item.enabled);
        // Calling an empty std::function throws, so an entry without a handler is left
        // unconnected. The connection keeps its own copy of the handler, so `items` need not
        // outlive the constructor.
        if (item.handler)
            connect(action, &QAction::triggered, action, item.handler);
        addAction(action);
    }
}

PopupMenuView::~PopupMenuView()
{
    // The style is a child; stop using it before it goes.
    setStyle(nullptr);
}

QFont PopupMenuView::menuFont()
{
    return Theme::font(13);
}

bool PopupMenuView::isDanger(const QAction *action)
{
    // A null action, or one without the property such as a separator, counts as not dangerous.
    return action && action->property(dangerProperty).toBool();
}

void PopupMenuView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Opaque and square: without a compositor a translucent window shows
    // garbage at rounded corners.
    p.fillRect(rect(), Theme::window());
    p.setPen(QPen(Theme::edge(), 1));
    p.setBrush(Qt::NoBrush);
    // Half a pixel inwards, the one-point pen covers exactly the outermost pixels instead of being
    // smeared over two rows or clipped at the edge.
    p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));

    const QFont font = menuFont();
    const QFontMetricsF metrics(font);
    p.setFont(font);
    for (QAction *action : actions()) {
        const QRectF r = actionGeometry(action);
        if (r.isEmpty())
            continue;
        if (action->isSeparator()) {
            // Centres the line on a pixel row so that it stays sharp: a separator from 5 to 16 has
            // its centre at 10.5, which floors to 10 and gives 10.5.
            const qreal y = std::floor(r.center().y()) + 0.5;
            p.setPen(QPen(Theme::divider(), 1));
            p.drawLine(QPointF(r.left() + 4, y), QPointF(r.right() - 4, y));
            continue;
        }
        const bool active = action == activeAction() && action->isEnabled();
        if (active) {
            p.setPen(Qt::NoPen);
            p.setBrush(Theme::edge());
            p.drawPath(continuousRoundedRect(r.adjusted(0, 1, 0, -1), 5));
        }
        QColor color = isDanger(action) ? Theme::danger() : Theme::foreground();
        // Being disabled wins over danger: a disabled dangerous entry is drawn in the tertiary
        // colour.
        if (!action->isEnabled())
            color = Theme::tertiary();
        // drawText takes the baseline, not the top. With the centre at 11, an ascent of 12 and a
        // descent of 3, the baseline is 11 + 4.5 = 15.5, which centres the text's full height.
        const qreal baseline = r.center().y() + (metrics.ascent() - metrics.descent()) / 2;
        p.setPen(color);
        p.drawText(QPointF(r.left() + textInset - margin, baseline), action->property(titleProperty).toString());
        const QString keyText = action->property(keyProperty).toString();
        if (!keyText.isEmpty()) {
            p.setPen(action->isEnabled() ? Theme::secondary() : Theme::tertiary());
            const qreal width = metrics.horizontalAdvance(keyText);
            // Right-aligned by its measured width, so key texts of different lengths end at the
            // same x.
            p.drawText(QPointF(r.right() - (textInset - margin) - width, baseline), keyText);
        }
    }
}
